#include "input/gesture_mapper.h"

#include "mount/focus_requests.h"
#include "mount/mount_requests.h"

#include <linux/input-event-codes.h>
#include <utility>

namespace {

constexpr int PRESS = 1;
constexpr int RELEASE = 0;
constexpr std::size_t TILT_LEFT = 0;
constexpr std::size_t TILT_RIGHT = 1;

std::optional<Motion> motion_of(ButtonAction action) {
    switch (action) {
    case ButtonAction::North:
        return Motion::North;
    case ButtonAction::South:
        return Motion::South;
    case ButtonAction::East:
        return Motion::East;
    case ButtonAction::West:
        return Motion::West;
    case ButtonAction::Nothing:
    case ButtonAction::Focus:
    case ButtonAction::Tracking:
    case ButtonAction::Lock:
        break;
    }
    return std::nullopt;
}

} // namespace

GestureMapper::GestureMapper(MountRequests& mount, FocusRequests& focus, MonotonicClock clock)
    : mount_(mount)
    , focus_(focus)
    , clock_(std::move(clock))
    , buttons_{{BTN_LEFT, Role::Left},   {BTN_RIGHT, Role::Right},  {BTN_MIDDLE, Role::Wheel},
               {BTN_SIDE, Role::Mapped}, {BTN_EXTRA, Role::Mapped}, {BTN_FORWARD, Role::Mapped},
               {BTN_BACK, Role::Mapped}} {}

void GestureMapper::set_actions(const ButtonActions& actions) {
    for (Button& button : buttons_) {
        if (button.code == BTN_SIDE)
            button.action = actions.side;
        else if (button.code == BTN_EXTRA)
            button.action = actions.extra;
        else if (button.code == BTN_FORWARD)
            button.action = actions.forward;
        else if (button.code == BTN_BACK)
            button.action = actions.back;
    }
    tilts_[TILT_LEFT].action = actions.tilt_left;
    tilts_[TILT_RIGHT].action = actions.tilt_right;
    focus_on_wheel_double_click_ = actions.focus_on_wheel_double_click;
}

void GestureMapper::handle_event(int type, int code, int value, TimePoint time) {
    expire_due(time);
    if (type == EV_REL && code == REL_WHEEL) {
        last_input_ = time;
        notch(value, time);
        return;
    }
    if (type == EV_REL && code == REL_HWHEEL) {
        last_input_ = time;
        tilt(value, time);
        return;
    }
    if (type != EV_KEY || (value != PRESS && value != RELEASE))
        return;
    last_input_ = time;
    for (Button& button : buttons_) {
        if (button.code != code)
            continue;
        // As libinput does: another button's change first sends what this one holds back,
        // so that requests keep the order of the buttons' changes.
        flush_other_buttons(&button);
        apply(button, value == PRESS ? button.debounce.press(time) : button.debounce.release(time));
    }
}

void GestureMapper::handle_timers() {
    expire_due(clock_());
}

std::optional<GestureMapper::TimePoint> GestureMapper::next_timer() const {
    const std::optional<Timer> timer = earliest_timer();
    if (!timer)
        return std::nullopt;
    return timer->at;
}

void GestureMapper::input_ended() {
    focus_mode_ = false;
    focus_held_ = 0;
    update_focusing(clock_());
}

// Earliest first, so that the buttons' held-back changes, the lock and the rest go out in
// the order they happened.
void GestureMapper::expire_due(TimePoint now) {
    const auto fire_due = [&] {
        for (;;) {
            const std::optional<Timer> timer = earliest_timer();
            if (!timer || timer->at > now)
                return;
            fire(*timer, now);
        }
    };
    fire_due();
    // The states whose time runs out without a change.
    for (Button& button : buttons_)
        apply(button, button.debounce.expire(now));
    fire_due();
}

std::optional<GestureMapper::Timer> GestureMapper::earliest_timer() const {
    std::optional<Timer> earliest;
    const auto consider = [&](std::optional<TimePoint> at, TimerKind kind, std::size_t index) {
        if (at && (!earliest || *at < earliest->at))
            earliest = Timer{*at, kind, index};
    };
    for (std::size_t i = 0; i < buttons_.size(); ++i) {
        consider(buttons_[i].debounce.deadline(), TimerKind::Debounce, i);
        consider(lock_deadline(buttons_[i]), TimerKind::Lock, i);
    }
    if (pending_click_)
        consider(*pending_click_ + DOUBLE_CLICK_TIMEOUT, TimerKind::Click, 0);
    for (std::size_t i = 0; i < tilts_.size(); ++i) {
        if (tilts_[i].last_seen)
            consider(*tilts_[i].last_seen + TILT_HOLD, TimerKind::Tilt, i);
    }
    if (focus_mode_)
        consider(last_input_ + FOCUS_MODE_IDLE, TimerKind::FocusMode, 0);
    return earliest;
}

void GestureMapper::fire(const Timer& timer, TimePoint now) {
    switch (timer.kind) {
    case TimerKind::Debounce: {
        Button& button = buttons_[timer.index];
        apply(button, button.debounce.expire(now));
        return;
    }
    case TimerKind::Lock:
        // Its release does nothing then.
        mount_.toggle_lock(*std::exchange(buttons_[timer.index].held_since, std::nullopt));
        return;
    case TimerKind::Click:
        // No second click came: a plain one.
        pending_click_.reset();
        mount_.toggle_tracking();
        return;
    case TimerKind::Tilt:
        release_tilt(tilts_[timer.index], timer.at);
        return;
    case TimerKind::FocusMode:
        focus_mode_ = false;
        update_focusing(timer.at);
        return;
    }
}

void GestureMapper::flush_other_buttons(const Button* changed) {
    for (Button& other : buttons_) {
        if (&other != changed)
            apply(other, other.debounce.flush());
    }
}

std::optional<GestureMapper::TimePoint> GestureMapper::lock_deadline(const Button& button) const {
    if (button.debounce.deadline() || !button.held_since)
        return std::nullopt;
    return *button.held_since + LOCK_HOLD;
}

void GestureMapper::apply(Button& button, const std::optional<ButtonDebounce::Change>& change) {
    if (!change)
        return;
    switch (button.role) {
    case Role::Wheel:
        apply_wheel_button(button, *change);
        return;
    case Role::Mapped: {
        ButtonAction action = button.action;
        if (change->pressed)
            button.pressed_as = action;
        else if (const ButtonAction pressed_as =
                     std::exchange(button.pressed_as, ButtonAction::Nothing);
                 pressed_as != ButtonAction::Nothing || !motion_of(action))
            // A release of a button given a direction is a stop, even when its press came
            // before the mouse was taken (or before the direction was given).
            action = pressed_as;
        act(action, change->pressed, false, &button, change->time);
        return;
    }
    case Role::Left:
    case Role::Right:
        break;
    }
    if (change->pressed) {
        button.last_motion = motion_for_press(button, change->time);
        mount_.move(*button.last_motion);
    } else {
        button.last_release = change->time;
        mount_.stop();
    }
}

// A click toggles tracking on its release, unless the double click turns the focus mode on
// and off: then on the release a second click can no longer follow, and the second click
// of a double one toggles the mode on its own release. A hold of LOCK_HOLD locks instead,
// whatever came before it.
void GestureMapper::apply_wheel_button(Button& button, const ButtonDebounce::Change& change) {
    wheel_down_ = change.pressed;
    if (change.pressed) {
        button.held_since = change.time;
        // A click waiting past its time has been settled by now, as a plain one.
        button.second_click = pending_click_.has_value();
        pending_click_.reset();
        return;
    }
    const bool second_click = std::exchange(button.second_click, false);
    if (!std::exchange(button.held_since, std::nullopt))
        return; // the hold has locked
    if (second_click)
        toggle_focus_mode(change.time);
    else if (focus_on_wheel_double_click_)
        pending_click_ = change.time;
    else
        mount_.toggle_tracking();
}

Motion GestureMapper::motion_for_press(Button& button, TimePoint time) const {
    const bool left = button.role == Role::Left;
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

void GestureMapper::act(ButtonAction action, bool pressed, bool is_tilt, Button* button,
                        TimePoint time) {
    if (const std::optional<Motion> motion = motion_of(action)) {
        // As the main buttons: held, and every release a stop.
        if (pressed)
            mount_.move(*motion);
        else
            mount_.stop();
        return;
    }
    switch (action) {
    case ButtonAction::Focus:
        if (is_tilt) {
            if (pressed)
                toggle_focus_mode(time);
            return;
        }
        focus_held_ += pressed ? 1 : -1;
        update_focusing(time);
        return;
    case ButtonAction::Tracking:
        if (pressed)
            mount_.toggle_tracking();
        return;
    case ButtonAction::Lock:
        // A tilt has no hold every mouse reports, and a lock that a bump can undo is none.
        if (!is_tilt && button)
            button->held_since = pressed ? std::optional<TimePoint>(time) : std::nullopt;
        return;
    case ButtonAction::Nothing:
    case ButtonAction::North:
    case ButtonAction::South:
    case ButtonAction::East:
    case ButtonAction::West:
        return;
    }
}

void GestureMapper::tilt(int value, TimePoint time) {
    if (value == 0)
        return;
    flush_other_buttons(nullptr);
    Tilt& tilted = tilts_[value > 0 ? TILT_RIGHT : TILT_LEFT];
    Tilt& other = tilts_[value > 0 ? TILT_LEFT : TILT_RIGHT];
    // Tilted the other way at once: that tilt has ended.
    if (other.last_seen)
        release_tilt(other, time);
    // A repeat while held.
    if (std::exchange(tilted.last_seen, time))
        return;
    // Nothing to hold, and no timer to wake the loop for.
    if (tilted.action == ButtonAction::Nothing) {
        tilted.last_seen.reset();
        return;
    }
    tilted.pressed_as = tilted.action;
    act(tilted.pressed_as, true, true, nullptr, time);
}

void GestureMapper::release_tilt(Tilt& tilt, TimePoint time) {
    tilt.last_seen.reset();
    act(tilt.pressed_as, false, true, nullptr, time);
}

void GestureMapper::notch(int value, TimePoint time) {
    const bool spinning = last_notch_ && time - *last_notch_ < WHEEL_REST;
    last_notch_ = time;
    // The wheel turns still, but steps nothing.
    if (wheel_down_)
        return;
    if (dropping_spin_) {
        if (spinning)
            return;
        dropping_spin_ = false;
    }
    // One step per event whatever its size; 0 counts as a step down.
    const int step = value > 0 ? 1 : -1;
    if (focusing_)
        focus_.focus_step(step, time);
    else
        mount_.step_slew_rate(step);
}

void GestureMapper::toggle_focus_mode(TimePoint time) {
    focus_mode_ = !focus_mode_;
    update_focusing(time);
}

void GestureMapper::update_focusing(TimePoint time) {
    const bool focusing = focus_mode_ || focus_held_ > 0;
    if (focusing == focusing_)
        return;
    focusing_ = focusing;
    if (last_notch_ && time - *last_notch_ < WHEEL_REST)
        dropping_spin_ = true;
    focus_.set_focusing(focusing);
}
