/*
 * Checks the mount state in a fixed order and returns at the first hindrance, so later ones stay
 * unreported.
 */
#include "mount/motion_blocker.h"

MotionBlocker motion_blocker(const MountState& mount) {
    if (!mount.present())
        return MotionBlocker::NoDevice;
    if (mount.connected() == false)
        return MotionBlocker::NotConnected;
    if (!mount.can_move())
        return MotionBlocker::NoMotionControls;
    switch (mount.park_state()) {
    case ParkState::Parked:
        return MotionBlocker::Parked;
    case ParkState::Parking:
        return MotionBlocker::Parking;
    case ParkState::Unparking:
        return MotionBlocker::Unparking;
    // An unknown park state does not block a move.
    case ParkState::NoPark:
    case ParkState::Unparked:
    case ParkState::Unknown:
        break;
    }
    // A mount slewing while it parks has already returned Parking above.
    if (mount.slewing())
        return MotionBlocker::Slewing;
    return MotionBlocker::None;
}
