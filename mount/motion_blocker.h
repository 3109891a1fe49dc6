#pragma once

// Whether the mount may be moved by hand now, decided in one place for everyone who asks:
// the link before each move, the start's check of the mount, and the window's mount line.

#include "indi/mount_state.h"

enum class MotionBlocker {
    None,             // it may move
    NoDevice,         // nothing of the device has come from the server
    NotConnected,     // its driver is not connected to the mount
    NoMotionControls, // the device has no motion properties: not a mount
    Parked,
    Parking,   // on the way to the park position
    Unparking, // the driver's unpark under way
    Slewing,   // another client's goto, or the way to the park position: a hand move would fight it
};

// The first thing that stands in the way, in the order above.
MotionBlocker motion_blocker(const MountState& mount);
