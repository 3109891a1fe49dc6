/*
 * Builds the cues that stand for the mount's and focuser's news, each as a kind and a list of
 * tones given as frequency, length and the silence after. Nothing is stored or played here:
 * callers get a fresh SoundCue, and its kind later tells ToneSchedule what it may replace or cut.
 */
#include "sound/mount_tones.h"

#include <cstddef>
#include <utility>

namespace mount_tones {

namespace {

constexpr int LOW = 523;
constexpr int HIGH = 784;
constexpr int ALARM_HIGH = 1047;
constexpr int ALARM_LOW = 698;
// Four notes of 70 + 20 ms make a beat of 360 ms, which leaves 640 ms of silence in each
// ALARM_PERIOD.
constexpr int ALARM_NOTE_MS = 70;
constexpr int ALARM_PAUSE_MS = 20;

} // namespace

SoundCue move_confirmed() {
    return {SoundCue::Kind::Move, {{1320, 50, 30}}};
}

SoundCue stop_confirmed() {
    return {SoundCue::Kind::Stop, {{440, 90, 30}}};
}

SoundCue stop_alarm() {
    return {SoundCue::Kind::Alarm,
            {{ALARM_HIGH, ALARM_NOTE_MS, ALARM_PAUSE_MS},
             {ALARM_LOW, ALARM_NOTE_MS, ALARM_PAUSE_MS},
             {ALARM_HIGH, ALARM_NOTE_MS, ALARM_PAUSE_MS},
             {ALARM_LOW, ALARM_NOTE_MS, ALARM_PAUSE_MS}}};
}

SoundCue refusal() {
    return {SoundCue::Kind::Refusal, {{330, 220, 80}, {330, 220, 30}}};
}

SoundCue tracking(bool is_tracking) {
    const int first = is_tracking ? LOW : HIGH;
    const int second = is_tracking ? HIGH : LOW;
    return {SoundCue::Kind::Tracking, {{first, 80, 40}, {second, 80, 30}}};
}

SoundCue rate(int index) {
    SoundCue cue{SoundCue::Kind::Rate, {}};
    // Index 2 gives three pips. A negative index gives an empty plan, tested before the cast
    // because an unsigned -2 would ask for a huge count.
    cue.plan.assign(index < 0 ? 0 : std::size_t(index) + 1, Tone{880, 40, 80});
    return cue;
}

SoundCue lock(bool locked) {
    TonePlan plan = {{988, 60, 30}, {659, 60, 30}, {440, 140, 30}};
    // Swaps the pitches alone, so the long last tone stays last: 440x60, 659x60, 988x140.
    if (!locked)
        std::swap(plan.front().frequency_hz, plan.back().frequency_hz);
    return {SoundCue::Kind::Lock, plan};
}

SoundCue refused_while_locked() {
    return {SoundCue::Kind::Refusal, {{330, 60, 30}}};
}

SoundCue wrong_direction() {
    return {SoundCue::Kind::WrongDirection, {{659, 100, 40}, {988, 100, 40}, {659, 100, 30}}};
}

SoundCue link_poor() {
    return {SoundCue::Kind::LinkHealth, {{988, 110, 40}, {740, 110, 40}, {494, 220, 30}}};
}

SoundCue link_good_again() {
    return {SoundCue::Kind::LinkHealth, {{494, 50, 40}, {740, 50, 30}}};
}

SoundCue focus_moved(bool outward) {
    return {SoundCue::Kind::Focus, {{outward ? 1175 : 587, 25, 30}}};
}

SoundCue focus_refused() {
    return {SoundCue::Kind::Focus, {{392, 120, 40}, {330, 160, 30}}};
}

SoundCue focus_at_limit() {
    return {SoundCue::Kind::Focus, {{659, 40, 30}, {659, 40, 30}, {659, 40, 30}}};
}

} // namespace mount_tones
