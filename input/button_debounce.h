#pragma once

// One button's contact bounce filtered out the way libinput filters it (its
// evdev-debounce.c), on the kernel's times of the changes: a press goes out at once, and a
// release is held back for a moment so that a press of the same button within it takes it
// back. A switch that chatters as it closes, or loses contact while held, so makes one held
// press, and one that chatters as it opens makes one release. Pure: its owner feeds it the
// changes and the times its timer runs out.

#include <chrono>
#include <optional>

class ButtonDebounce {
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    // libinput's two figures, which years of real mice on every Linux desktop have borne out.
    // A switch's contacts bounce for a few milliseconds as they close or open, and a worn one
    // opens for as long while held; 25 ms covers the bounce after a press, and a release held
    // back 12 ms catches a lost contact. libinput holds releases back only once a mouse has
    // shown a lost contact, and sends the first one through as a release and a press; here
    // that would be a stop and a move, so releases are held back from the start. A real
    // release so reaches the mount 12 ms late after a press held longer than 25 ms (every
    // slew), and at most 25 ms late after a shorter tap.
    static constexpr std::chrono::milliseconds BOUNCE_TIME{25};
    static constexpr std::chrono::milliseconds RELEASE_HOLD{12};

    // A change that goes out, with the kernel's time of the change it stands for.
    struct Change {
        bool pressed;
        TimePoint time;
    };

    std::optional<Change> press(TimePoint time);
    // A release of a button never seen pressed (held since before the device was opened)
    // goes out at once: a release always ends in a stop.
    std::optional<Change> release(TimePoint time);
    // What was held back, once its time has run out by `now`.
    std::optional<Change> expire(TimePoint now);
    // What is held back goes out now: another button changed, as libinput does then.
    std::optional<Change> flush();
    // When expire() next has something to send; nothing while nothing is held back.
    std::optional<TimePoint> deadline() const;

private:
    // libinput's states, with its names, less the two it needs before it holds releases back.
    enum class State {
        Up,
        Down,
        DownWaiting,        // the press went out; a release within BOUNCE_TIME is bounce
        UpDelaying,         // a bounce's release, held back until BOUNCE_TIME after it
        UpDelayingSpurious, // a release, held back RELEASE_HOLD in case the contact comes back
        UpWaiting,          // the release went out; a press within BOUNCE_TIME of it is bounce
        DownDelaying,       // a press in that bounce, held back until BOUNCE_TIME after it
    };

    // Whatever is held back goes out and each wait ends; a release held back for
    // RELEASE_HOLD leaves the button in `after_held_release`.
    std::optional<Change> settle(State after_held_release);

    State state_ = State::Up;
    TimePoint timer_{};   // when the state's time runs out, in the states that have one
    TimePoint changed_{}; // the time of the change held back, or of the last one sent
};
