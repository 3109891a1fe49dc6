/*
 * Picks the park button's action and text from the mount's snapshot and `asked`, the first
 * matching case winning; without a connected link, a usable mount or a park state it returns a
 * default ParkButton.
 */
#include "ui/park_button.h"

#include "mount/motion_blocker.h"

ParkButton park_button(const MountSnapshot& snapshot, std::optional<bool> asked) {
    using Action = ParkButton::Action;
    const MountState& mount = snapshot.mount;
    if (snapshot.link != LinkStatus::Connected)
        return {};
    const MotionBlocker blocker = motion_blocker(mount);
    if (blocker == MotionBlocker::NoDevice || blocker == MotionBlocker::NotConnected ||
        blocker == MotionBlocker::NoMotionControls)
        return {};
    const ParkState park = mount.park_state();
    if (park == ParkState::NoPark)
        return {};
    // `asked` outranks the reported state: true while the mount is still Unparked already gives
    // Stop Park. Empty equals neither true nor false.
    if (asked == true || park == ParkState::Parking)
        return {Action::StopPark, QStringLiteral("Stop Park (Esc)")};
    if (asked == false || park == ParkState::Unparking)
        return {Action::Wait, QStringLiteral("Unparking...")};
    if (park == ParkState::Unparked)
        return {Action::Park, QStringLiteral("Park")};
    return {Action::Unpark, QStringLiteral("Unpark")};
}
