#pragma once

// The sound device through ALSA, and the only file of the program that speaks to ALSA.
// Opened non-blocking for 48 kHz mono signed 16-bit, with a 10 ms period and a 40 ms
// buffer: a sound starts as soon as its first samples are written, and one that is cut
// gives way within the buffer. Calls return 0 (or a count) or a negative errno.

#include <QString>
#include <chrono>
#include <cstdint>
#include <memory>

struct _snd_pcm;

class AlsaPcm {
public:
    static constexpr int SAMPLE_RATE = 48000;
    static constexpr int PERIOD_MS = 10;
    static constexpr int BUFFER_MS = 40;

    AlsaPcm();
    ~AlsaPcm();
    AlsaPcm(const AlsaPcm&) = delete;
    AlsaPcm& operator=(const AlsaPcm&) = delete;

    int open(const char* device);
    void close();
    bool is_open() const { return pcm_ != nullptr; }

    // Takes what fits now: the frames taken (0 after an underrun it recovered from),
    // -EAGAIN when the buffer is full, or an error the device did not recover from.
    long write(const std::int16_t* samples, long count);
    // Waits at most `timeout` for room in the buffer.
    void wait_for_room(std::chrono::milliseconds timeout);
    // How long until the last sample written has been played.
    std::chrono::microseconds queued();
    // Ends the stream, dropping whatever has not been played; the next write starts anew.
    void stop();

    static QString error_text(int error);

private:
    struct Closer {
        void operator()(_snd_pcm* pcm) const;
    };
    std::unique_ptr<_snd_pcm, Closer> pcm_;
};
