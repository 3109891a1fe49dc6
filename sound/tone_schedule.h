#pragma once

// Which sound plays next and when the one playing must give way, apart from any device so
// that it can run on a made-up clock. The rules: the news about the mount's motion (move,
// stop, the alarm of a stop not confirmed) cuts whatever is playing and goes before
// anything waiting, so that a stop is never heard late behind a run of rate pips; any
// other sound waits its turn, and a newer one of the same kind replaces it, waiting or
// playing. So at most one sound of each kind waits. The alarm sounds at once and then
// every ALARM_PERIOD until a move or stop is confirmed. Muted, nothing plays and nothing
// waits, but the alarm is kept: unmuted before the stop is confirmed, it sounds again.

#include "sound/sound_cue.h"

#include <chrono>
#include <deque>
#include <optional>

class ToneSchedule {
public:
    using Clock = std::chrono::steady_clock;
    using TimePoint = Clock::time_point;

    void post(SoundCue cue, TimePoint now);
    void set_muted(bool muted);
    bool muted() const { return muted_; }

    // The sound to play now, taken off the schedule; nothing when none is due. From then
    // until the next call, that sound is the one playing.
    std::optional<SoundCue> take(TimePoint now);
    // When a sound falls due with nothing new posted: the next alarm.
    std::optional<TimePoint> next_due() const;
    // True when the sound playing must be cut now.
    bool must_cut(TimePoint now) const;

private:
    bool alarm_due(TimePoint now) const;

    std::optional<SoundCue> motion_;
    std::deque<SoundCue> others_;
    std::optional<SoundCue::Kind> playing_;
    bool cut_ = false;
    std::optional<SoundCue> alarm_;
    TimePoint next_alarm_{};
    bool muted_ = false;
};
