/*
 * Requests and choices move one time stamp forward, and the lock's own coming is worked out from
 * it on demand, so the owner must call lock_if_due for it to happen.
 */
#include "mount/input_lock.h"

#include <algorithm>

bool InputLock::toggle(TimePoint now, TimePoint began) {
    // Lock came at 10.2 s: a gesture begun at 10.0 s leaves it on, one begun at 10.5 s turns it
    // off.
    const bool came_during_gesture = locked_ && came_by_itself_at_ && *came_by_itself_at_ >= began;
    locked_ = came_during_gesture || !locked_;
    came_by_itself_at_.reset();
    // Locking ends what was held (the link stops it); unlocking starts the wait afresh.
    move_held_ = false;
    // A time older than the last request must not shorten the wait.
    last_request_ = std::max(last_request_, now);
    return locked_;
}

bool InputLock::admit_move(TimePoint now) {
    if (!admit(now))
        return false;
    move_held_ = true;
    return true;
}

bool InputLock::admit(TimePoint now) {
    if (locked_)
        return false;
    last_request_ = std::max(last_request_, now);
    return true;
}

void InputLock::stopped(TimePoint now) {
    move_held_ = false;
    last_request_ = std::max(last_request_, now);
}

void InputLock::set_auto_lock_after(std::chrono::milliseconds after, TimePoint now) {
    if (after == auto_lock_after_)
        return;
    auto_lock_after_ = after;
    last_request_ = std::max(last_request_, now);
}

std::optional<InputLock::TimePoint> InputLock::auto_lock_due() const {
    if (locked_ || move_held_ || auto_lock_after_.count() <= 0)
        return std::nullopt;
    return last_request_ + auto_lock_after_;
}

bool InputLock::lock_if_due(TimePoint now) {
    const std::optional<TimePoint> due = auto_lock_due();
    if (!due || now < *due)
        return false;
    locked_ = true;
    // Kept so that toggle can compare it with the gesture's beginning.
    came_by_itself_at_ = now;
    return true;
}
