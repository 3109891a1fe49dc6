/*
 * Turns what is known of the focuser into words, with no state of its own. focuser_line() tests
 * the link first, then whether the device is there, then whether its driver is connected, and
 * returns at the first that fails, so a position is written just when all three hold.
 * focuser_refusal_text() maps a failed check to a box's title and text, and parse_focuser_server()
 * turns the typed field into a host and port, or nothing.
 */
#include "ui/focuser_status_text.h"

#include "ui/palette.h"
#include "ui/port_number.h"

#include <cmath>

namespace {

QString steps(double value) {
    return QString::number(std::llround(value));
}

} // namespace

StatusLine focuser_line(const FocuserSnapshot& snapshot, const QString& note) {
    const QString name = QStringLiteral("Focuser: ");
    switch (snapshot.link) {
    case FocuserSnapshot::Link::None:
        return {name + QStringLiteral("none"), QUIET_LINE_STYLE};
    case FocuserSnapshot::Link::Connecting:
        return {name + QStringLiteral("connecting to %1").arg(snapshot.server), QUIET_LINE_STYLE};
    case FocuserSnapshot::Link::Down:
        return {name + QStringLiteral("no session (%1)").arg(snapshot.link_error), BAD_LINE_STYLE};
    case FocuserSnapshot::Link::Connected:
        break;
    }
    const FocuserReading& focuser = snapshot.focuser;
    if (!focuser.present)
        return {name + QStringLiteral("\"%1\" not on the server").arg(snapshot.device),
                BAD_LINE_STYLE};
    if (focuser.connected != true)
        return {name + QStringLiteral("driver not connected"), BAD_LINE_STYLE};
    // With position 1200.4 and max 5000 the text becomes "Focuser: 1200 of 5000 (at rest)";
    // without a position the max is left out too.
    QString text = name;
    if (focuser.position) {
        text += steps(*focuser.position);
        if (focuser.max)
            text += QStringLiteral(" of ") + steps(*focuser.max);
    } else {
        text += QStringLiteral("position unknown");
    }
    text += focuser.moving ? QStringLiteral(" (moving)") : QStringLiteral(" (at rest)");
    // A note puts the whole line in the bad style, even for a focuser that is connected and at
    // rest.
    if (!note.isEmpty())
        return {text + QStringLiteral(" — ") + note, BAD_LINE_STYLE};
    return {text, QUIET_LINE_STYLE};
}

FocuserRefusal focuser_refusal_text(const FocuserCheck& check) {
    // Both names go in with one arg() call, which replaces in a single pass: a "%2" inside a
    // device name is left as it is.
    const QString where = QStringLiteral("\"%1\" on %2").arg(check.device, check.server);
    switch (check.outcome) {
    case FocuserCheck::Outcome::Ready:
        break;
    case FocuserCheck::Outcome::Unreachable:
        return {QStringLiteral("Focuser Server Unreachable"),
                QStringLiteral("The focuser's INDI server %1 could not be reached: %2\n"
                               "Clear the focuser field to control the mount alone.")
                    .arg(check.server, check.error)};
    case FocuserCheck::Outcome::UnknownDevice:
        return {QStringLiteral("Focuser Not Found"),
                QStringLiteral("The INDI server %1 has no device named \"%2\". Type the "
                               "focuser's name as Ekos shows it, or clear the field.")
                    .arg(check.server, check.device)};
    case FocuserCheck::Outcome::NotConnected:
        return {QStringLiteral("Focuser Not Connected"),
                QStringLiteral("The driver of %1 is not connected to the focuser: connect it "
                               "(in Ekos or the INDI control panel) and start again.")
                    .arg(where)};
    case FocuserCheck::Outcome::NotAFocuser:
        return {QStringLiteral("Not a Focuser"),
                QStringLiteral("%1 has no focuser's move properties (ABS_FOCUS_POSITION, "
                               "REL_FOCUS_POSITION or FOCUS_TIMER).")
                    .arg(where)};
    case FocuserCheck::Outcome::ServerFault:
        return {QStringLiteral("Focuser Server Fault"),
                QStringLiteral("The INDI server %1 did not answer as INDI servers do: %2")
                    .arg(check.server, check.error)};
    }
    // FocuserRoom asks for a Ready check as well, and gets an empty title and text.
    return {};
}

std::optional<FocuserServer> parse_focuser_server(const QString& text, const QString& mount_host,
                                                  int mount_port) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return FocuserServer{mount_host, mount_port};
    // The last colon splits the text, so colons within the host stay there: "::1:7624" gives host
    // "::1" and port 7624. A colon at 0 means an empty host and -1 no colon at all; both are
    // turned down.
    const int colon = trimmed.lastIndexOf(QLatin1Char(':'));
    if (colon <= 0)
        return std::nullopt;
    const std::optional<int> port = parse_port_number(trimmed.mid(colon + 1));
    if (!port || *port < 1 || *port > 65535)
        return std::nullopt;
    return FocuserServer{trimmed.left(colon).trimmed(), *port};
}
