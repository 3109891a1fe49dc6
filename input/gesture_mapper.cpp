#include "input/gesture_mapper.h"

#include "mount/mount_requests.h"

#include <linux/input-event-codes.h>
#include <utility>

namespace {

constexpr int PRESS = 1;
constexpr int RELEASE = 0;
// The wheel button's place in buttons_.
constexpr std::size_t MIDDLE = 2;

} // namespace

GestureMapper::GestureMapper(MountRequests& mount, MonotonicClock clock)
    : mount_(mount)
    , clock_(std::move(clock))
    , buttons_{{{BTN_LEFT, {}, {}, {}}, {BTN_RIGHT, {}, {}, {}}, {BTN_MIDDLE, {}, {}, {}}}} {}

void GestureMapper::handle_event(int type, int code, int value, TimePoint time) {
    expire_due(time);
    if (type == EV_REL && code == REL_WHEEL) {
        // One step per event whatever its size; 0 counts as a step down.
        if (!wheel_down_)
            mount_.step_slew_rate(value > 0 ? 1 : -1);
        return;
    }
    if (type != EV_KEY || (value != PRESS && value != RELEASE))
        return;
    for (Button& button : buttons_) {
        if (button.code != code)
            continue;
        // As libinput does: another button's change first sends what this one holds back,
        // so that requests keep the order of the buttons' changes.
        for (Button& other : buttons_) {
            if (&other != &button)
                apply(other, other.debounce.flush());
        }
        apply(button, value == PRESS ? button.debounce.press(time) : button.debounce.release(time));
    }
}

void GestureMapper::handle_timers() {
    expire_due(clock_());
}

std::optional<GestureMapper::TimePoint> GestureMapper::next_timer() const {
    std::optional<TimePoint> next = lock_deadline();
    for (const Button& button : buttons_) {
        const std::optional<TimePoint> deadline = button.debounce.deadline();
        if (deadline && (!next || *deadline < *next))
            next = deadline;
    }
    return next;
}

// Earliest first, so that two buttons' held-back changes and the lock go out in the order
// they happened.
void GestureMapper::expire_due(TimePoint now) {
    for (;;) {
        Button* due = nullptr;
        for (Button& button : buttons_) {
            const std::optional<TimePoint> deadline = button.debounce.deadline();
            if (deadline && *deadline <= now && (!due || *deadline < *due->debounce.deadline()))
                due = &button;
        }
        const std::optional<TimePoint> lock = lock_deadline();
        if (lock && *lock <= now && (!due || *lock < *due->debounce.deadline())) {
            lock_if_due(now);
            continue;
        }
        if (!due)
            break;
        apply(*due, due->debounce.expire(now));
    }
    // The states whose time runs out without a change.
    for (Button& button : buttons_)
        apply(button, button.debounce.expire(now));
    lock_if_due(now);
}

std::optional<GestureMapper::TimePoint> GestureMapper::lock_deadline() const {
    if (buttons_[MIDDLE].debounce.deadline() || !wheel_pressed_at_)
        return std::nullopt;
    return *wheel_pressed_at_ + LOCK_HOLD;
}

void GestureMapper::lock_if_due(TimePoint now) {
    const std::optional<TimePoint> due = lock_deadline();
    if (!due || now < *due)
        return;
    // Its release does nothing then.
    mount_.toggle_lock(*std::exchange(wheel_pressed_at_, std::nullopt));
}

void GestureMapper::apply(Button& button, const std::optional<ButtonDebounce::Change>& change) {
    if (!change)
        return;
    if (button.code == BTN_MIDDLE) {
        wheel_down_ = change->pressed;
        if (change->pressed)
            wheel_pressed_at_ = change->time;
        else if (std::exchange(wheel_pressed_at_, std::nullopt))
            mount_.toggle_tracking(); // a click: released before the hold locked
        return;
    }
    if (change->pressed) {
        button.last_motion = motion_for_press(button, change->time);
        mount_.move(*button.last_motion);
    } else {
        button.last_release = change->time;
        mount_.stop();
    }
}

Motion GestureMapper::motion_for_press(Button& button, TimePoint time) const {
    const bool left = button.code == BTN_LEFT;
    if (!button.last_release)
        return left ? Motion::West : Motion::East;
    const auto since_release = time - *button.last_release;
    // Within the bounce time the release was a contact lost for longer than a release is
    // held back: the same press comes back, with the motion it had.
    if (since_release < ButtonDebounce::BOUNCE_TIME && button.last_motion)
        return *button.last_motion;
    const bool quick = since_release < DOUBLE_CLICK_TIMEOUT;
    if (left)
        return quick ? Motion::North : Motion::West;
    return quick ? Motion::South : Motion::East;
}
