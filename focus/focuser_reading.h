#pragma once

// A focuser as its driver last told it, read off the session's state of the device: which
// of the focuser interface's properties it has, where it is, how far it may go, and whether
// a move runs.

#include "indi/mount_state.h"

#include <optional>

struct FocuserReading {
    bool present = false;
    std::optional<bool> connected;
    bool absolute = false; // ABS_FOCUS_POSITION
    bool relative = false; // REL_FOCUS_POSITION with FOCUS_MOTION
    bool timed = false;    // FOCUS_TIMER with FOCUS_MOTION
    bool abortable = false;
    std::optional<double> position;
    std::optional<double> max; // FOCUS_MAX
    // A move property of the focuser's is Busy: it moves, whoever moved it.
    bool moving = false;

    // It can be moved at all: a focuser.
    bool is_focuser() const { return absolute || relative || timed; }
};

FocuserReading read_focuser(const MountState& device);
