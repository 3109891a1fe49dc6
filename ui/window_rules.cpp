#include "ui/window_rules.h"

WindowStep window_step(WindowMode mode, WindowInput input) {
    using M = WindowMode;
    using S = WindowStep;
    const bool starting = mode == M::Starting || mode == M::WaitingForMouse;
    switch (input) {
    case WindowInput::Toggle:
        if (starting)
            return S::CancelStart;
        return mode == M::Controlling ? S::LeaveControlMode : S::StartControlMode;
    case WindowInput::Escape:
    case WindowInput::Close:
        if (starting)
            return S::CancelStart;
        return mode == M::Controlling ? S::LeaveControlMode : S::None;
    case WindowInput::CaptureEnded:
        // The worker has already asked for the stop; leaving first means the window is
        // idle, and honest about it, while the box waits for the user. A worker stopped
        // before its report came has been left already.
        return mode == M::Controlling ? S::LeaveControlMode : S::None;
    case WindowInput::MountReady:
        return mode == M::Starting ? S::TakeMouse : S::None; // else the start was broken off
    case WindowInput::MountRefused:
        return mode == M::Starting ? S::RefuseStart : S::None;
    case WindowInput::MouseFreed:
        return mode == M::WaitingForMouse ? S::LaunchCaptureWorker : S::None;
    case WindowInput::RefusalRead:
        return mode == M::Refused ? S::ComeToRest : S::None;
    }
    return S::None;
}
