#include "mount/motion_blocker.h"

MotionBlocker motion_blocker(const MountState& mount) {
    if (!mount.present())
        return MotionBlocker::NoDevice;
    if (mount.connected() == false)
        return MotionBlocker::NotConnected;
    if (!mount.can_move())
        return MotionBlocker::NoMotionControls;
    if (mount.parked() == true)
        return MotionBlocker::Parked;
    if (mount.slewing())
        return MotionBlocker::Slewing;
    return MotionBlocker::None;
}
