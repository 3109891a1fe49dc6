#pragma once

// A sound of the program: what kind of news it tells, and the tones that make it up.

#include <vector>

// One tone of a sound and the silence after it.
struct Tone {
    int frequency_hz = 0;
    int duration_ms = 0;
    int gap_ms = 0;
};

using TonePlan = std::vector<Tone>;

struct SoundCue {
    enum class Kind {
        // What the mount's motion is now: a newer one makes the one before stale.
        Move,
        Stop,
        Alarm, // repeats until a Move or Stop
        // The rest: each is made stale only by a newer one of its own kind.
        Refusal,
        Rate,
        Tracking,
        Lock, // the lock against bumps on or off
        WrongDirection,
        LinkHealth, // the link turned poor, or good again
        Focus,      // the focuser moved, was refused, or is at its end
    };
    Kind kind = Kind::Move;
    TonePlan plan;

    bool is_motion() const {
        return kind == Kind::Move || kind == Kind::Stop || kind == Kind::Alarm;
    }
};
