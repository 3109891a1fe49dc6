#pragma once

// The rules that turn the dedicated mouse's buttons and wheel into requests to the mount,
// apart from any device so they can run on made-up events and a made-up clock. What the
// mount then gets is the mount link's to tell.

#include "input/monotonic_clock.h"

#include <optional>

class MountRequests;

class GestureMapper {
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    static constexpr std::chrono::milliseconds DOUBLE_CLICK_TIMEOUT{350};

    explicit GestureMapper(MountRequests& mount, MonotonicClock clock = steady_now);

    // One input event (the kernel's type, code and value).
    void handle_event(int type, int code, int value);

    // No release seen yet counts as long ago: the first press is always a plain press.
    std::optional<TimePoint> last_left_release;
    std::optional<TimePoint> last_right_release;

private:
    bool is_quick_press(const std::optional<TimePoint>& last_release, TimePoint now) const;

    MountRequests& mount_;
    MonotonicClock clock_;
};
