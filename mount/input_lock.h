#pragma once

// The lock against bumps: while it is on, the mouse's presses and wheel reach the mount no
// more, and a stop always still does. The user's gesture turns it on and off; where chosen,
// a while without any request from the mouse turns it on by itself, never while a move is
// held. Pure: the mount link, its one owner, hands it each request with its time.

#include <chrono>
#include <optional>

class InputLock {
public:
    using Clock = std::chrono::steady_clock;
    using TimePoint = Clock::time_point;

    // The wait for the lock that comes by itself counts from `now` until the first request.
    explicit InputLock(TimePoint now)
        : last_request_(now) {}

    bool locked() const { return locked_; }
    // The user's gesture, begun at `began`: the other way from how it was then, so on when
    // it came by itself during the gesture. Returns whether it is on now.
    bool toggle(TimePoint now, TimePoint began);
    // A move: false while locked, when it must not go out. Once it goes, it is held until a
    // stop, and the lock never comes by itself meanwhile.
    bool admit_move(TimePoint now);
    // A tracking change or a rate step: false while locked, when it must not go out.
    bool admit(TimePoint now);
    // A stop goes whatever the lock: it ends the held move, and the wait counts from it.
    void stopped(TimePoint now);

    // After this long without a request from the mouse the lock comes on by itself; zero:
    // never. A new choice counts from `now`; the same one again changes nothing.
    void set_auto_lock_after(std::chrono::milliseconds after, TimePoint now);
    // When the lock comes on by itself; nothing while it will not from here (none chosen, on
    // already, or a move held).
    std::optional<TimePoint> auto_lock_due() const;
    // Turns the lock on once it is due by `now`. True when it did.
    bool lock_if_due(TimePoint now);

private:
    bool locked_ = false;
    // When it last came on by itself; nothing once the gesture has changed it since.
    std::optional<TimePoint> came_by_itself_at_;
    bool move_held_ = false;
    TimePoint last_request_;
    std::chrono::milliseconds auto_lock_after_{0};
};
