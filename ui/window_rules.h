#pragma once

// The window's rules: its one mode, the inputs that switch on it, and for each input in each
// mode the step the window takes. No widget in it: EkosProxyGUI takes the steps.

enum class WindowMode {
    // Nothing under way: "Start Control" starts. A stop the mount has not confirmed yet,
    // mostly the one that ended control mode, changes nothing here: the link owns it and
    // the direction line tells how it goes.
    Idle,
    // The link checks the mount that the start named.
    Starting,
    // The mount is there; the last capture worker is still letting the mouse go.
    WaitingForMouse,
    // The capture worker has the mouse.
    Controlling,
    // The link found no mount to move; the box that says why is open.
    Refused,
};

enum class WindowInput {
    Toggle, // the button
    Escape,
    Close, // the user's, or a termination signal's
    // The capture worker reported an error, or a device that is no mouse, and has ended.
    CaptureEnded,
    MountReady,   // the link's check found the mount
    MountRefused, // it did not
    MouseFreed,   // the last capture worker has ended, with the mouse let go
    RefusalRead,  // the refusal's box is closed
};

// What an input makes the window do; each step ends in the mode it names.
enum class WindowStep {
    None, // the input does nothing in this mode
    // Checks the fields and asks the link for the mount: Starting (or stays, with a box
    // saying which field is wrong).
    StartControlMode,
    CancelStart,         // the check is called off: Idle
    TakeMouse,           // WaitingForMouse while the last worker ends, else as LaunchCaptureWorker
    LaunchCaptureWorker, // Controlling
    RefuseStart,         // Refused
    LeaveControlMode,    // the worker ends and the mount is stopped: Idle
    ComeToRest,          // Idle
};

// The step `input` takes in `mode`.
WindowStep window_step(WindowMode mode, WindowInput input);
