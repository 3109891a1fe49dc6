#pragma once

// What the gesture rules ask of the mount. Each call only hands the wish over and returns
// at once; the mount link carries it out in order and reports what the mount got.

#include "indi/motion.h"

#include <chrono>

class MountRequests {
public:
    virtual ~MountRequests() = default;

    virtual void move(Motion motion) = 0;
    // Both axes off, confirmed from the mount's own state; goes before anything queued.
    virtual void stop() = 0;
    virtual void toggle_tracking() = 0;
    // One wheel step: +1 to the next faster rate, -1 to the next slower one.
    virtual void step_slew_rate(int step) = 0;
    // The lock gesture, begun at `began` (the wheel button's press, on the monotonic clock):
    // the lock against bumps the other way from how it was then, so that a lock that came
    // by itself meanwhile stays on.
    virtual void toggle_lock(std::chrono::steady_clock::time_point began) = 0;
};
