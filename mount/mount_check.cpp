// The check of a start of control mode: whether the server and the mount are there, and the
// mount may be moved by hand, by what the session hears within the check's limit.

#include "mount/mount_check.h"

#include "indi/mount_client.h"
#include "mount/motion_blocker.h"

#include <algorithm>

namespace {

using Clock = MountClient::Clock;
using Answer = MountAnswer::Kind;

// What a start finds of a mount that the server has.
MountCheck::Outcome check_outcome(const MountState& mount) {
    switch (motion_blocker(mount)) {
    case MotionBlocker::NoDevice:
        return MountCheck::Outcome::UnknownDevice;
    case MotionBlocker::NotConnected:
        return MountCheck::Outcome::NotConnected;
    case MotionBlocker::NoMotionControls:
        return MountCheck::Outcome::NotAMount;
    case MotionBlocker::Parked:
    case MotionBlocker::Parking:
    case MotionBlocker::Unparking:
    case MotionBlocker::Slewing:
        // Control may begin: each move is refused while these hold, and says why.
    case MotionBlocker::None:
        break;
    }
    return MountCheck::Outcome::Ready;
}

// For a start against a server that took the connection and has sent nothing since.
QString answered_nothing(Clock::time_point since) {
    const auto waited = std::chrono::duration_cast<std::chrono::seconds>(
        Clock::now() - since + std::chrono::milliseconds(500));
    return QStringLiteral("the server answered nothing within %1 s").arg(waited.count());
}

// For a check that has heard nothing of the mount: lists the server's devices into `check`
// and, where the mount is among them, waits a while longer for its definitions. False when
// broken off.
bool look_for_device(MountClient& client, MountCheck& check, Clock::time_point deadline) {
    const MountState& mount = client.mount();
    // Nothing of the device has come. The server's list tells whether it has one of that
    // name that was only slow to answer, or none at all.
    const EkosMountProxy::DeviceList list = client.list_devices();
    if (list.result.was_interrupted())
        return false;
    check.devices = list.devices;
    check.device_count = list.device_count;
    check.devices_error = list.result.error;
    if (list.devices.contains(check.device)) {
        if (client.wait_until([&] { return mount.present(); }, deadline).is(Answer::Interrupted))
            return false;
        // Its first definitions come together: a moment for the rest of them.
        client.wait_until([] { return false; },
                          std::min(deadline, Clock::now() + IndiSession::QUIET_LIMIT));
    }
    return true;
}

} // namespace

std::optional<MountCheck> check_mount(MountClient& client, std::chrono::milliseconds limit) {
    const IndiSession& session = client.session();
    MountCheck check;
    check.server = session.target()->server();
    check.device = session.target()->device;
    const auto check_started = Clock::now();
    const auto deadline = check_started + limit;
    if (session.phase() == IndiSession::Phase::Down) {
        const SocketResult opened = client.open();
        if (opened.was_interrupted())
            return std::nullopt;
        if (!opened.done()) {
            check.error = opened.error;
            return check;
        }
    }
    const MountState& mount = client.mount();
    const MountAnswer answer = client.wait_until([&] { return client.ready(); }, deadline);
    if (answer.is(Answer::Interrupted))
        return std::nullopt;
    if (answer.is(Answer::Failed) || !client.ready()) {
        // Connected, so the server is there: what it sent (or did not) is the cause.
        check.outcome = MountCheck::Outcome::ServerFault;
        if (answer.is(Answer::Failed))
            check.error = session.last_error();
        if (check.error.isEmpty())
            check.error = answered_nothing(check_started);
        return check;
    }
    if (!mount.present() && !look_for_device(client, check, deadline))
        return std::nullopt;
    if (!mount.present() && check.devices.isEmpty() && check.devices_error.isEmpty() &&
        !session.heard_since_open()) {
        // Not a server without devices: one that took the connection and said nothing.
        check.outcome = MountCheck::Outcome::ServerFault;
        check.error = answered_nothing(check_started);
    } else
        check.outcome = check_outcome(mount);
    return check;
}
