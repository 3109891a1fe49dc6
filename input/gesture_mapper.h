#pragma once

// The rules that turn the dedicated mouse's buttons and wheel into requests to the mount,
// apart from any device so they can run on made-up events and a made-up clock. Every
// decision is made on the times the kernel stamped on the events, so a reader held up
// changes nothing; the clock serves only the debounce's timers. What the mount then gets
// is the mount link's to tell.

#include "indi/motion.h"
#include "input/button_debounce.h"
#include "input/monotonic_clock.h"

#include <array>
#include <optional>

class MountRequests;

class GestureMapper {
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    // A press that follows the same button's release by less than this is a quick one.
    static constexpr std::chrono::milliseconds DOUBLE_CLICK_TIMEOUT{350};
    // The wheel button held this long locks or unlocks; released sooner, it was a click,
    // which toggles tracking on its release. The one button that never moves the mount, sunk
    // between the others: no bump holds it down this long, and the gesture moves nothing.
    // While it is down the wheel steps no rate: many wheels turn a notch as they are pressed.
    static constexpr std::chrono::milliseconds LOCK_HOLD{2000};

    explicit GestureMapper(MountRequests& mount, MonotonicClock clock = steady_now);

    // One input event (the kernel's type, code and value) at the kernel's time of it, on the
    // monotonic clock. What the debounce held back and whose time ran out by then is
    // settled first, so events read late in one batch are taken as they happened.
    void handle_event(int type, int code, int value, TimePoint time);
    // Settles what the debounce holds back and whose time has run out by the clock. The
    // capture loop calls it once it has read everything pending.
    void handle_timers();
    // When handle_timers() next has something to send; nothing while nothing is held back
    // and the wheel button is not on its way to the lock.
    std::optional<TimePoint> next_timer() const;

private:
    struct Button {
        int code;
        ButtonDebounce debounce;
        // No release seen yet counts as long ago: the first press is always a plain press.
        std::optional<TimePoint> last_release;
        std::optional<Motion> last_motion;
    };

    void expire_due(TimePoint now);
    void apply(Button& button, const std::optional<ButtonDebounce::Change>& change);
    Motion motion_for_press(Button& button, TimePoint time) const;
    // When the wheel button's hold locks, once nothing of it is held back: a release held
    // back may still prove the click ended sooner.
    std::optional<TimePoint> lock_deadline() const;
    void lock_if_due(TimePoint now);

    MountRequests& mount_;
    MonotonicClock clock_;
    std::array<Button, 3> buttons_;
    // The wheel button's press, until its release or the lock.
    std::optional<TimePoint> wheel_pressed_at_;
    // From the wheel button's press until its release, the lock's time included.
    bool wheel_down_ = false;
};
