/*
 * Writes the title and text of the box shown when a start is refused for the mount, one pair for
 * each way the check can fail. The device name is quoted and shortened first, since several of the
 * texts use it. When the device is unknown, listed_devices() adds what the server does have, so
 * that the user can compare the names. Nothing is kept between calls, and a Ready check gives an
 * empty pair.
 */
#include "ui/mount_check_text.h"

#include "indi/display_text.h"

#include <algorithm>

namespace {

// A device name as the box shows it: the user's or a server's, of any length.
constexpr int MAX_NAME_CHARS = 40;
// The names the box lists, one a line, so that it fits a small screen (800x480) whatever
// the server has.
constexpr int MAX_NAMES_SHOWN = 8;

QString quoted(const QString& name) {
    return QLatin1Char('"') + shorten_for_display(name, MAX_NAME_CHARS) + QLatin1Char('"');
}

QString listed_devices(const MountCheck& check) {
    // The error is told just when there is nothing to list: names that did arrive are shown, and
    // an error beside them is not mentioned.
    if (!check.devices_error.isEmpty() && check.devices.isEmpty())
        return QStringLiteral("Its devices could not be listed (%1).").arg(check.devices_error);
    if (check.devices.isEmpty())
        return QStringLiteral("It has no devices at all: is the mount's driver running?");
    QStringList lines{QStringLiteral("Devices on this server:")};
    for (const QString& device : check.devices.mid(0, MAX_NAMES_SHOWN))
        lines << quoted(device);
    // The heading is one of the lines, hence the 1 taken off. With a device_count of 30 and 20
    // names received, 8 are shown and 22 are left out. Taking the larger of the two counts keeps
    // the result from going negative when device_count is below the list's size.
    const int left_out =
        std::max(check.device_count, int(check.devices.size())) - (lines.size() - 1);
    if (left_out > 0)
        lines << QStringLiteral("and %1 more.").arg(left_out);
    return lines.join(QLatin1Char('\n'));
}

} // namespace

CheckBoxText refused_start_text(const MountCheck& check) {
    const QString device = quoted(check.device);
    switch (check.outcome) {
    case MountCheck::Outcome::Unreachable:
        return {QStringLiteral("No INDI Server"),
                QStringLiteral("Could not reach the INDI server at %1: %2.\n\n"
                               "Start the INDI server (Ekos starts it with a profile) and check "
                               "the address and port, then start again.")
                    .arg(check.server, check.error)};
    case MountCheck::Outcome::UnknownDevice:
        // All three go in with one arg() call, so a "%1" in a device's name is not taken for a
        // place to fill.
        return {QStringLiteral("Unknown Mount"),
                QStringLiteral("The INDI server at %1 has no device named %2.\n\n%3\n\n"
                               "Type the mount's name as Ekos shows it, then start again.")
                    .arg(check.server, device, listed_devices(check))};
    case MountCheck::Outcome::NotConnected:
        return {QStringLiteral("Mount Not Connected"),
                QStringLiteral("The driver of %1 on %2 is not connected to the mount.\n\n"
                               "Connect it in Ekos (or in INDI's control panel), then start "
                               "again.")
                    .arg(device, check.server)};
    case MountCheck::Outcome::NotAMount:
        return {QStringLiteral("Not a Mount"),
                QStringLiteral("The device %1 on %2 has no motion controls "
                               "(TELESCOPE_MOTION_NS and TELESCOPE_MOTION_WE), so it cannot be "
                               "moved by hand. Is it the mount?")
                    .arg(device, check.server)};
    case MountCheck::Outcome::ServerFault:
        return {QStringLiteral("INDI Server Problem"),
                QStringLiteral("The INDI server at %1 was reached, but %2.\n\n"
                               "Check that the address and port are the INDI server's and that "
                               "the mount's driver runs, then start again.")
                    .arg(check.server, check.error)};
    case MountCheck::Outcome::Ready:
        break;
    }
    return {};
}
