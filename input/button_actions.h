#pragma once

// What the user has given the mouse's buttons beyond the three main ones: its side buttons,
// its wheel tilted either way, and a double click of the wheel button. Nothing is the
// default, so a mouse does what it always did until the user chooses.

enum class ButtonAction {
    Nothing,
    // Held: the mount moves while the button is down, and its release stops it, as the main
    // buttons' releases do.
    North,
    South,
    East,
    West,
    // Held: the wheel's notches go to the focuser while the button is down. A tilt (which
    // has no release) and the wheel's double click turn the focus mode on and off instead.
    Focus,
    Tracking,
    // Held LOCK_HOLD, as the wheel button is: no bump of a side button can lock or unlock.
    Lock,
};

struct ButtonActions {
    ButtonAction side = ButtonAction::Nothing;    // BTN_SIDE: the rear thumb button of most mice
    ButtonAction extra = ButtonAction::Nothing;   // BTN_EXTRA: the front thumb button
    ButtonAction forward = ButtonAction::Nothing; // BTN_FORWARD, on mice with more buttons
    ButtonAction back = ButtonAction::Nothing;    // BTN_BACK, likewise
    // REL_HWHEEL below and above 0. A tilt takes no Lock: it has no hold every mouse reports.
    ButtonAction tilt_left = ButtonAction::Nothing;
    ButtonAction tilt_right = ButtonAction::Nothing;
    // The wheel button's double click turns the focus mode on and off. The single click's
    // tracking then waits until no second click can come.
    bool focus_on_wheel_double_click = false;
};

inline bool operator==(const ButtonActions& a, const ButtonActions& b) {
    return a.side == b.side && a.extra == b.extra && a.forward == b.forward && a.back == b.back &&
           a.tilt_left == b.tilt_left && a.tilt_right == b.tilt_right &&
           a.focus_on_wheel_double_click == b.focus_on_wheel_double_click;
}
inline bool operator!=(const ButtonActions& a, const ButtonActions& b) {
    return !(a == b);
}
