#include "ui/mount_status_text.h"

#include <cmath>

const QString TRACKING_ON_STYLE =
    QStringLiteral("font-size: 13px; font-weight: bold; color: #a6e3a1;");
const QString TRACKING_OFF_STYLE =
    QStringLiteral("font-size: 13px; font-weight: bold; color: #f38ba8;");

namespace {

const QString GOOD_STYLE = QStringLiteral("color: #a6e3a1; font-size: 11px;");
const QString BAD_STYLE = QStringLiteral("color: #f38ba8; font-size: 11px;");
const QString QUIET_STYLE = QStringLiteral("color: #a6adc8; font-size: 11px;");
const QString NO_VALUE = QStringLiteral("—");

// Whole seconds of a value in units (hours or degrees), as units, minutes and seconds.
struct Sexagesimal {
    bool negative;
    long long units;
    int minutes;
    int seconds;
};

Sexagesimal sexagesimal(double value, double wrap) {
    long long total = std::llround(std::abs(value) * 3600.0);
    if (wrap > 0)
        total %= static_cast<long long>(wrap * 3600.0);
    return {value < 0 && total != 0, total / 3600, static_cast<int>(total / 60 % 60),
            static_cast<int>(total % 60)};
}

StatusLine link_line(const MountSnapshot& snapshot) {
    const MountState& mount = snapshot.mount;
    switch (snapshot.link) {
    case LinkStatus::NoServer:
        return {QString(), QUIET_STYLE};
    case LinkStatus::Connecting:
        return {QStringLiteral("Link: connecting to %1...").arg(snapshot.server), QUIET_STYLE};
    case LinkStatus::Reconnecting:
        return {QStringLiteral("Link lost (%1): reconnecting to %2...")
                    .arg(snapshot.link_error, snapshot.server),
                BAD_STYLE};
    case LinkStatus::Unreachable:
        return {QStringLiteral("Link: no answer from %1 (%2); trying again...")
                    .arg(snapshot.server, snapshot.link_error),
                BAD_STYLE};
    case LinkStatus::Connected:
        break;
    }
    if (!mount.present())
        return {QStringLiteral("Link: %1 has no such mount").arg(snapshot.server), BAD_STYLE};
    if (mount.connected() == false)
        return {QStringLiteral("Mount: driver not connected to the mount"), BAD_STYLE};
    if (!mount.can_move())
        return {QStringLiteral("Mount: no motion controls"), BAD_STYLE};
    if (mount.parked() == true)
        return {QStringLiteral("Mount: PARKED: unpark it first"), BAD_STYLE};
    if (mount.slewing())
        return {QStringLiteral("Mount: slewing to a target (goto)"), QUIET_STYLE};
    return {QStringLiteral("Mount: ready (%1)").arg(snapshot.server), GOOD_STYLE};
}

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

} // namespace

QString sky_position_text(const SkyPosition& position) {
    const Sexagesimal ra = sexagesimal(position.ra_hours, 24);
    const Sexagesimal dec = sexagesimal(position.dec_degrees, 0);
    return QStringLiteral("RA %1h %2m %3s   Dec %4%5° %6′ %7″")
        .arg(ra.units, 2, 10, QLatin1Char('0'))
        .arg(ra.minutes, 2, 10, QLatin1Char('0'))
        .arg(ra.seconds, 2, 10, QLatin1Char('0'))
        .arg(dec.negative ? QLatin1Char('-') : QLatin1Char('+'))
        .arg(dec.units, 2, 10, QLatin1Char('0'))
        .arg(dec.minutes, 2, 10, QLatin1Char('0'))
        .arg(dec.seconds, 2, 10, QLatin1Char('0'));
}

DirectionLine direction_after_stop(const MountState& mount, bool in_control_mode) {
    QStringList moving;
    for (const MotionAxis axis : {MotionAxis::NorthSouth, MotionAxis::WestEast}) {
        if (const std::optional<Motion> motion = mount.moving(axis))
            moving << motion_text(*motion);
    }
    if (!moving.isEmpty()) {
        return {QStringLiteral("MOVING ") + moving.join(QStringLiteral(" + ")) +
                    QStringLiteral("\nReported by the mount, not sent from here."),
                true};
    }
    // A release during control mode says "(Stop)" as the worker's reports always did.
    return {in_control_mode ? QStringLiteral("STOPPED (Stop)") : QStringLiteral("STOPPED"), false};
}

StatusLine tracking_line(std::optional<bool> tracking) {
    if (!tracking)
        return {QStringLiteral("Tracking: ") + NO_VALUE, TRACKING_OFF_STYLE};
    if (*tracking)
        return {QStringLiteral("Tracking: ON"), TRACKING_ON_STYLE};
    return {QStringLiteral("Tracking: OFF"), TRACKING_OFF_STYLE};
}

MountStatusText describe_mount(const MountSnapshot& snapshot) {
    const MountState& mount = snapshot.mount;
    MountStatusText text;
    text.link = link_line(snapshot);
    if (const std::optional<SkyPosition> position = mount.position()) {
        text.position = sky_position_text(*position);
        const QString side = pier_side_text(mount.pier_side());
        if (!side.isEmpty())
            text.position += QStringLiteral("   Pier side: ") + side;
    }
    text.driver_message = mount.last_message();
    text.tracking = tracking_line(mount.tracking());
    const SlewRates rates = snapshot.rates().list;
    text.slew_rate = rates.current >= 0 ? rates.current_label() : NO_VALUE;
    return text;
}
