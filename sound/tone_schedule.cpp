#include "sound/tone_schedule.h"

#include "sound/mount_tones.h"

#include <algorithm>
#include <utility>

void ToneSchedule::post(SoundCue cue, TimePoint now) {
    if (cue.kind == SoundCue::Kind::Alarm) {
        // A stop that fails again and again is one alarm at its own steady pace.
        if (alarm_)
            return;
        // Due at once: it goes before what waits, and cuts what plays (must_cut).
        alarm_ = std::move(cue);
        next_alarm_ = now;
        return;
    }
    if (cue.is_motion()) {
        alarm_.reset();
        if (muted_)
            return;
        motion_ = std::move(cue);
        cut_ = cut_ || playing_.has_value();
        return;
    }
    if (muted_)
        return;
    const SoundCue::Kind kind = cue.kind;
    others_.erase(std::remove_if(others_.begin(), others_.end(),
                                 [kind](const SoundCue& waiting) { return waiting.kind == kind; }),
                  others_.end());
    others_.push_back(std::move(cue));
    cut_ = cut_ || playing_ == kind;
}

void ToneSchedule::set_muted(bool muted) {
    muted_ = muted;
    if (!muted)
        return;
    motion_.reset();
    others_.clear();
    cut_ = cut_ || playing_.has_value();
}

std::optional<SoundCue> ToneSchedule::take(TimePoint now) {
    playing_.reset();
    cut_ = false;
    if (muted_)
        return std::nullopt;
    std::optional<SoundCue> next;
    if (motion_) {
        next = std::exchange(motion_, std::nullopt);
    } else if (alarm_due(now)) {
        next = alarm_;
        next_alarm_ += mount_tones::ALARM_PERIOD;
        // After a stall or a muted spell: once now, not once for every beat missed.
        if (next_alarm_ <= now)
            next_alarm_ = now + mount_tones::ALARM_PERIOD;
    } else if (!others_.empty()) {
        next = std::move(others_.front());
        others_.pop_front();
    }
    if (next)
        playing_ = next->kind;
    return next;
}

std::optional<ToneSchedule::TimePoint> ToneSchedule::next_due() const {
    if (!alarm_ || muted_)
        return std::nullopt;
    return next_alarm_;
}

bool ToneSchedule::must_cut(TimePoint now) const {
    if (!playing_)
        return false;
    if (cut_ || muted_)
        return true;
    // The alarm itself never gives way to its own next beat.
    return *playing_ != SoundCue::Kind::Alarm && alarm_due(now);
}

bool ToneSchedule::alarm_due(TimePoint now) const {
    return alarm_ && now >= next_alarm_;
}
