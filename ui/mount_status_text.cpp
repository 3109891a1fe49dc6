/*
 * Puts a snapshot into words and styles for the status lines. describe_mount() gathers them: the
 * session comes first on the link line, and the mount's condition is told only with a live
 * session. Coordinates pass a plausibility check, are rounded once to whole seconds and are then
 * split into digits. The functions keep no state, so the same snapshot gives the same text.
 */
#include "ui/mount_status_text.h"

#include "mount/motion_blocker.h"
#include "ui/palette.h"

#include <QStringList>
#include <cmath>

namespace {

const QString NO_VALUE = QStringLiteral("—");

// Whole seconds of a value in units (hours or degrees), as units, minutes and seconds.
struct Sexagesimal {
    bool negative;
    long long units;
    int minutes;
    int seconds;
};

// A driver that wraps its right ascension late, or not at all, still means the place in the
// sky; beyond a turn either way the number is not one.
bool plausible_ra(double hours) {
    return std::isfinite(hours) && hours >= -24 && hours <= 48;
}

bool plausible_dec(double degrees) {
    // Both poles count as valid, and NaN or an infinity is turned away before anything is rounded.
    return std::isfinite(degrees) && std::abs(degrees) <= 90;
}

// Whole seconds of `value` units (hours or degrees), as units, minutes and seconds; with
// `wrap`, taken into 0 to `wrap` units first.
Sexagesimal sexagesimal(double value, int wrap) {
    // Rounding the whole value once lets the carry run through: 5.99999 h is 21599.964 s, so
    // 21600, shown as 6 h 0 m 0 s and never as 60 seconds. The value must have passed its
    // plausibility check, since llround() has no usable result for NaN or an infinity.
    long long total = std::llround(std::abs(value) * 3600.0);
    bool negative = value < 0;
    if (wrap > 0) {
        const long long turn = wrap * 3600LL;
        // For -1.5 h and a wrap of 24, total is 5400 and turn 86400, which gives 81000, or 22 h 30
        // m. The outer remainder is for a negative whole turn: -24 h would otherwise come out as
        // 24 h instead of 0.
        total = negative ? (turn - total % turn) % turn : total % turn;
        negative = false;
    }
    // The sign stands apart because zero units cannot carry it: -0.5 degrees has units 0 and
    // minutes 30. A value that rounds to zero loses its sign, so -0.0001 degrees is shown with a
    // plus.
    return {negative && total != 0, total / 3600, static_cast<int>(total / 60 % 60),
            static_cast<int>(total % 60)};
}

QString two_digits(long long value) {
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

StatusLine link_line(const MountSnapshot& snapshot) {
    const MountState& mount = snapshot.mount;
    // Each state but Connected returns its own line here, so what is known of the mount is not
    // looked at without a live session.
    switch (snapshot.link) {
    case LinkStatus::NoServer:
        return {QStringLiteral("Mount: ") + NO_VALUE, QUIET_LINE_STYLE};
    case LinkStatus::Connecting:
        return {QStringLiteral("Link: connecting to %1...").arg(snapshot.server), QUIET_LINE_STYLE};
    case LinkStatus::Reconnecting:
        // Both texts go in through one arg() call. Chained calls would also fill a "%2" that
        // happened to stand in the error text.
        return {QStringLiteral("Link lost (%1): reconnecting to %2...")
                    .arg(snapshot.link_error, snapshot.server),
                BAD_LINE_STYLE};
    case LinkStatus::Unreachable:
        return {QStringLiteral("Link: no answer from %1 (%2); trying again...")
                    .arg(snapshot.server, snapshot.link_error),
                BAD_LINE_STYLE};
    case LinkStatus::Connected:
        break;
    }
    switch (motion_blocker(mount)) {
    case MotionBlocker::NoDevice:
        return {QStringLiteral("Link: %1 has no such mount").arg(snapshot.server), BAD_LINE_STYLE};
    case MotionBlocker::NotConnected:
        return {QStringLiteral("Mount: driver not connected to the mount"), BAD_LINE_STYLE};
    case MotionBlocker::NoMotionControls:
        return {QStringLiteral("Mount: no motion controls"), BAD_LINE_STYLE};
    case MotionBlocker::Parked:
        return {QStringLiteral("Mount: PARKED: unpark it first"), BAD_LINE_STYLE};
    case MotionBlocker::Parking:
        return {QStringLiteral("Mount: parking... (Escape stops it)"), QUIET_LINE_STYLE};
    case MotionBlocker::Unparking:
        return {QStringLiteral("Mount: unparking..."), QUIET_LINE_STYLE};
    case MotionBlocker::Slewing:
        return {QStringLiteral("Mount: slewing to a target (goto)"), QUIET_LINE_STYLE};
    case MotionBlocker::None:
        break;
    }
    return {QStringLiteral("Mount: ready (%1)").arg(snapshot.server), GOOD_LINE_STYLE};
}

// The state of a live session as link_line() says it, the round trip beside it, and
// above both the warning while the link is poor: first, so that a long server name never
// pushes it out of the line's room.
StatusLine link_line_with_health(const MountSnapshot& snapshot) {
    StatusLine line = link_line(snapshot);
    // Without a live session the line stays as it is, with neither round trip nor warning.
    if (snapshot.link != LinkStatus::Connected)
        return line;
    line.text += QStringLiteral("   ") + round_trip_text(snapshot.round_trip);
    const QString warning = poor_link_text(snapshot.health);
    if (!warning.isEmpty()) {
        // The warning takes a line of its own and turns the style bad for the whole text, even
        // where the mount itself is ready.
        line.text = warning + QLatin1Char('\n') + line.text;
        line.style = BAD_LINE_STYLE;
    }
    return line;
}

} // namespace

QString pier_side_text(PierSide side) {
    switch (side) {
    case PierSide::East:
        return QStringLiteral("East");
    case PierSide::West:
        return QStringLiteral("West");
    case PierSide::Unknown:
        break;
    }
    return QString();
}

QString sky_position_text(const SkyPosition& position) {
    QString ra = NO_VALUE;
    if (plausible_ra(position.ra_hours)) {
        const Sexagesimal hours = sexagesimal(position.ra_hours, 24);
        ra =
            QStringLiteral("%1h %2m %3s")
                .arg(two_digits(hours.units), two_digits(hours.minutes), two_digits(hours.seconds));
    }
    QString dec = NO_VALUE;
    if (plausible_dec(position.dec_degrees)) {
        const Sexagesimal degrees = sexagesimal(position.dec_degrees, 0);
        // The sign fills %1 first; the second arg() then fills the three markers left, in order.
        // So -0.5 degrees becomes "-00° 30′ 00″".
        dec = QStringLiteral("%1%2° %3′ %4″")
                  .arg(degrees.negative ? QLatin1Char('-') : QLatin1Char('+'))
                  .arg(two_digits(degrees.units), two_digits(degrees.minutes),
                       two_digits(degrees.seconds));
    }
    return QStringLiteral("RA %1   Dec %2").arg(ra, dec);
}

QString sky_position_fault(const SkyPosition& position) {
    QStringList faults;
    // The same checks as in sky_position_text(), so the fault names exactly the values shown as a
    // dash. Seventeen significant digits tell any two doubles apart; NaN and infinities are
    // written as words.
    if (!plausible_ra(position.ra_hours))
        faults << QStringLiteral("RA %1 h").arg(position.ra_hours, 0, 'g', 17);
    if (!plausible_dec(position.dec_degrees))
        faults << QStringLiteral("Dec %1°").arg(position.dec_degrees, 0, 'g', 17);
    if (faults.isEmpty())
        return QString();
    return QStringLiteral("The mount's driver sent a position that cannot be right, shown as —: ") +
           faults.join(QStringLiteral(", "));
}

QString round_trip_text(std::optional<std::chrono::milliseconds> round_trip) {
    if (!round_trip)
        return QStringLiteral("Link: ") + NO_VALUE;
    // Whole milliseconds: a loopback's tenth of one is not nothing.
    if (round_trip->count() < 1)
        return QStringLiteral("Link: < 1 ms");
    return QStringLiteral("Link: %1 ms").arg(round_trip->count());
}

QString poor_link_text(const LinkHealthReport& health) {
    switch (health.cause) {
    case LinkHealthReport::Cause::RoundTrip:
        return QStringLiteral("Poor link: round trip %1 ms").arg(health.round_trip.count());
    case LinkHealthReport::Cause::SlowStop:
        // Dividing by 1000.0 keeps the fraction: 1540 is shown as 1.5 s, where a whole-number
        // division would give 1.
        return QStringLiteral("Poor link: the last stop took %1 s to be confirmed")
            .arg(health.stop_took.count() / 1000.0, 0, 'f', 1);
    case LinkHealthReport::Cause::None:
        break;
    }
    return QString();
}

// The presenter takes a changed text as a changed state, so the text must depend on nothing but
// `tracking`.
StatusLine tracking_line(std::optional<bool> tracking) {
    if (!tracking)
        return {QStringLiteral("Tracking: ") + NO_VALUE, TRACKING_UNKNOWN_STYLE};
    if (*tracking)
        return {QStringLiteral("Tracking: ON"), TRACKING_ON_STYLE};
    return {QStringLiteral("Tracking: OFF"), TRACKING_OFF_STYLE};
}

MountStatusText describe_mount(const MountSnapshot& snapshot) {
    const MountState& mount = snapshot.mount;
    MountStatusText text;
    text.link = link_line_with_health(snapshot);
    // Without a position both its text and its fault stay empty, and the pier side is left out as
    // well.
    if (const std::optional<SkyPosition> position = mount.position()) {
        text.position = sky_position_text(*position);
        text.position_fault = sky_position_fault(*position);
        const QString side = pier_side_text(mount.pier_side());
        if (!side.isEmpty())
            text.position += QStringLiteral("   Pier side: ") + side;
    }
    text.driver_message = mount.last_message();
    text.tracking = tracking_line(mount.tracking());
    const SlewRates rates = snapshot.rates().list;
    // A negative current has no label to ask for, so it is checked first.
    text.slew_rate = rates.current >= 0 ? rates.current_label() : NO_VALUE;
    return text;
}
