#pragma once

// The rules that turn the dedicated mouse's buttons and wheel into requests to the mount and
// the focuser, apart from any device so they can run on made-up events and a made-up clock.
// Every decision is made on the times the kernel stamped on the events, so a reader held up
// changes nothing; the clock serves only the timers (the debounce's, the lock's hold, the
// click that waits for a second one, a tilt's end, the focus mode's end). What the mount
// then gets is the mount link's to tell.

#include "indi/motion.h"
#include "input/button_actions.h"
#include "input/button_debounce.h"
#include "input/monotonic_clock.h"

#include <array>
#include <optional>
#include <vector>

class FocusRequests;
class MountRequests;

class GestureMapper {
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    // A press that follows the same button's release by less than this is a quick one; a
    // wheel click that follows a click so soon is a double click.
    static constexpr std::chrono::milliseconds DOUBLE_CLICK_TIMEOUT{350};
    // The wheel button held this long locks or unlocks; released sooner, it was a click,
    // which toggles tracking on its release. The one button that never moves the mount, sunk
    // between the others: no bump holds it down this long, and the gesture moves nothing.
    // While it is down the wheel steps no rate: many wheels turn a notch as they are pressed.
    // A side button given the lock takes the same hold.
    static constexpr std::chrono::milliseconds LOCK_HOLD{2000};
    // The focus mode (the wheel's double click, or a tilt given Focus) ends by itself this
    // long after the mouse's last button change, notch or tilt: long enough to look at a star
    // between turns, short enough that a wheel picked up later steps rates again as the
    // direction line, "FOCUS" no more, then says.
    static constexpr std::chrono::seconds FOCUS_MODE_IDLE{15};
    // A tilted wheel has no release: some mice repeat the tilt's event while it is held,
    // others send one per tilt. A tilt counts as held from its first event until this long
    // after its last: longer than the pause between the repeats of a held tilt, and short
    // enough that a single tilt given a direction is a nudge. Its end is a release, a stop
    // for a direction: the move ends by the rules' own timer and never waits for an event
    // that may not come.
    static constexpr std::chrono::milliseconds TILT_HOLD{300};
    // When focusing begins or ends while the wheel still turns (a spin, or a free-running
    // wheel coasting), the rest of that spin goes nowhere: it began for the rate or for the
    // focuser, and never carries over to the other. A notch this long after the last one
    // begins anew.
    static constexpr std::chrono::milliseconds WHEEL_REST{200};

    GestureMapper(MountRequests& mount, FocusRequests& focus, MonotonicClock clock = steady_now);

    // From the next event on. A button held keeps what its press did until its release: a
    // move still ends with its stop, a focus hold still ends.
    void set_actions(const ButtonActions& actions);

    // One input event (the kernel's type, code and value) at the kernel's time of it, on the
    // monotonic clock. What the timers hold and whose time ran out by then is settled first,
    // so events read late in one batch are taken as they happened.
    void handle_event(int type, int code, int value, TimePoint time);
    // Settles what the timers hold and whose time has run out by the clock. The capture loop
    // calls it once it has read everything pending.
    void handle_timers();
    // When handle_timers() next has something to do; nothing while no timer runs.
    std::optional<TimePoint> next_timer() const;
    // The mouse is let go: focusing ends with it. The stop is whoever ends the input's.
    void input_ended();

private:
    enum class Role { Left, Right, Wheel, Mapped };
    struct Button {
        int code;
        Role role;
        ButtonAction action = ButtonAction::Nothing; // Mapped: the user's choice now
        ButtonDebounce debounce = {};
        // No release seen yet counts as long ago: the first press is always a plain press.
        std::optional<TimePoint> last_release = {};
        std::optional<Motion> last_motion = {};
        // What its press did, which its release ends, whatever the actions are by then.
        ButtonAction pressed_as = ButtonAction::Nothing;
        // From the press of a button whose hold locks until its release or the lock.
        std::optional<TimePoint> held_since = {};
        // The wheel button: this press follows a click within DOUBLE_CLICK_TIMEOUT.
        bool second_click = false;
    };
    struct Tilt {
        ButtonAction action = ButtonAction::Nothing;
        ButtonAction pressed_as = ButtonAction::Nothing;
        // While held: the time of its last event.
        std::optional<TimePoint> last_seen = {};
    };
    enum class TimerKind { Debounce, Lock, Click, Tilt, FocusMode };
    struct Timer {
        TimePoint at;
        TimerKind kind;
        std::size_t index; // of the button or tilt
    };

    void expire_due(TimePoint now);
    std::optional<Timer> earliest_timer() const;
    void fire(const Timer& timer, TimePoint now);
    void flush_other_buttons(const Button* changed);
    void apply(Button& button, const std::optional<ButtonDebounce::Change>& change);
    void apply_wheel_button(Button& button, const ButtonDebounce::Change& change);
    Motion motion_for_press(Button& button, TimePoint time) const;
    // A button given `action` (or a tilt, which has no hold of its own) goes down or up.
    void act(ButtonAction action, bool pressed, bool is_tilt, Button* button, TimePoint time);
    void tilt(int value, TimePoint time);
    void release_tilt(Tilt& tilt, TimePoint time);
    // When the button's hold locks, once nothing of it is held back: a release held back
    // may still prove the hold ended sooner.
    std::optional<TimePoint> lock_deadline(const Button& button) const;
    void notch(int value, TimePoint time);
    void toggle_focus_mode(TimePoint time);
    // Tells the focuser when focusing begins or ends, at `time`.
    void update_focusing(TimePoint time);

    MountRequests& mount_;
    FocusRequests& focus_;
    MonotonicClock clock_;
    std::vector<Button> buttons_;
    std::array<Tilt, 2> tilts_; // left, right
    bool focus_on_wheel_double_click_ = false;
    // From the wheel button's press until its release, the lock's time included.
    bool wheel_down_ = false;
    // A wheel click's release, while a second click may still make it a double one.
    std::optional<TimePoint> pending_click_;
    // The focus mode, and the buttons given Focus that are held.
    bool focus_mode_ = false;
    int focus_held_ = 0;
    // As the focuser was last told.
    bool focusing_ = false;
    // The last button change, notch or tilt: the focus mode ends FOCUS_MODE_IDLE after it.
    TimePoint last_input_{};
    std::optional<TimePoint> last_notch_;
    // The spin under way when focusing began or ended: its notches go nowhere.
    bool dropping_spin_ = false;
};
