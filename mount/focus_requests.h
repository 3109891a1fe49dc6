#pragma once

// What the gesture rules ask of the focuser: the wheel's notches while the user focuses, and
// whether focusing is on. Each call only hands the wish over and returns at once, as the
// mount's requests do; whoever implements it confirms and reports what the focuser did.

#include <chrono>

class FocusRequests {
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    virtual ~FocusRequests() = default;

    // One notch of the wheel while focusing: +1 for a notch turned away from the hand, -1
    // towards it, at the kernel's time of the notch (on the monotonic clock), so that a fast
    // spin can be told from a slow one however late the notches are read.
    virtual void focus_step(int step, TimePoint time) = 0;
    // Focusing begins (a button given Focus held, or the focus mode on) or ends. While it is
    // on, the wheel steps no slew rate.
    virtual void set_focusing(bool on) = 0;
};
