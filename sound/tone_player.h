#pragma once

// Plays the program's sounds on a thread of its own, the only one that touches the sound
// device. Whoever posts a sound takes a lock the thread holds only for a moment, never
// while it waits on the device, so the window thread never waits. The device is ALSA's
// "default", through which PipeWire and PulseAudio serve ALSA programs. Without it, or once
// it has failed, the player says so once on standard error, drops what it was to play and
// opens it again no sooner than RETRY_AFTER, when something happens.

#include "sound/alsa_pcm.h"
#include "sound/tone_schedule.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

class TonePlayer {
public:
    static constexpr const char* DEVICE = "default";
    static constexpr std::chrono::seconds RETRY_AFTER{30};
    // A device that takes no sample for this long counts as failed.
    static constexpr std::chrono::seconds STALL_LIMIT{2};

    // Opens the device at once unless muted. `volume` from 0 to 100.
    TonePlayer(bool muted, int volume);
    // Ends within about a period, dropping whatever is still to play.
    ~TonePlayer();
    TonePlayer(const TonePlayer&) = delete;
    TonePlayer& operator=(const TonePlayer&) = delete;

    // Each returns at once.
    void post(SoundCue cue);
    void set_muted(bool muted);
    // Applies from the next sound.
    void set_volume(int volume);

private:
    using Clock = ToneSchedule::Clock;

    void run();
    void open_device();
    // Plays `cue` to its end or until it must give way; on the thread, without the lock.
    void play(const SoundCue& cue, int volume);
    // Writes all of `count` samples; false when the device failed or the player is ending.
    bool write_all(const std::int16_t* samples, int count);
    void lose_device(const QString& why);
    bool quitting();

    std::mutex mutex_;
    std::condition_variable changed_;
    ToneSchedule schedule_;
    int volume_;
    bool quit_ = false;

    // The thread's own.
    AlsaPcm pcm_;
    Clock::time_point retry_at_{};
    bool said_no_sound_ = false;
    // From the first sample written until the stream is stopped after the last one played.
    bool stream_live_ = false;
    Clock::time_point played_out_at_{};

    std::thread thread_;
};
