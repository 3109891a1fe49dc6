#pragma once

// The window's one mode, and the inputs that switch on it. EkosProxyGUI::handle() holds the
// rules: what each input does in each mode.

enum class WindowMode {
    // Nothing under way: "Start Control" starts.
    Idle,
    // The link checks the mount that the start named.
    Starting,
    // The mount is there; the last capture worker is still letting the mouse go.
    WaitingForMouse,
    // The capture worker has the mouse.
    Controlling,
    // At rest with a stop the mount has not confirmed yet, mostly the one that ended
    // control mode: as long as the link owes one. To the user it is Idle; the direction
    // label tells how the stop goes.
    StopOwed,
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
    // The link's reports of a stop: under way (or not confirmed yet), and confirmed.
    StopUnderWay,
    StopConfirmed,
};
