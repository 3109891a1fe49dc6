#pragma once

#include <chrono>
#include <functional>

// Gesture timing is measured on a clock that never jumps, so that a clock correction
// mid-session cannot turn a plain press into a quick one.
using MonotonicClock = std::function<std::chrono::steady_clock::time_point()>;

inline std::chrono::steady_clock::time_point steady_now() {
    return std::chrono::steady_clock::now();
}
