#include "tests/support/indi/driver_pointing.h"

#include <QMap>
#include <QStringList>
#include <cmath>

namespace {

constexpr int ATTEMPTS = 3;
// The least change that tells a way, in seconds of arc: well above a reading's jitter,
// far below what a second of any hand rate moves.
constexpr double MIN_CHANGE_ARCSEC = 20;
// The sky's turn, in seconds of arc of right ascension a second.
constexpr double SIDEREAL_ARCSEC_PER_S = 15.041;
// A change of right ascension this large between two readings is a crossing of the pole.
constexpr double POLE_JUMP_HOURS = 6;

QMap<QString, QString> read_until_answered(const IndiSimulator& server,
                                           const QStringList& elements) {
    for (int attempt = 0; attempt < ATTEMPTS; ++attempt) {
        QMap<QString, QString> values = server.get_all(elements);
        if (values.size() == elements.size())
            return values;
    }
    return {};
}

} // namespace

std::optional<DriverPointing> read_pointing(const IndiSimulator& server,
                                            const SimulatedDriver& driver) {
    QStringList elements = {QStringLiteral("EQUATORIAL_EOD_COORD.RA"),
                            QStringLiteral("EQUATORIAL_EOD_COORD.DEC")};
    if (driver.has_pier_side)
        elements << QStringLiteral("TELESCOPE_PIER_SIDE.PIER_EAST")
                 << QStringLiteral("TELESCOPE_PIER_SIDE.PIER_WEST");
    if (driver.has_tracking)
        elements << QStringLiteral("TELESCOPE_TRACK_STATE.TRACK_ON");
    const auto at = std::chrono::steady_clock::now();
    const QMap<QString, QString> values = read_until_answered(server, elements);
    if (values.isEmpty())
        return std::nullopt;
    DriverPointing pointing;
    bool ra_ok = false;
    bool dec_ok = false;
    pointing.ra_hours = values.value(elements[0]).toDouble(&ra_ok);
    pointing.dec_degrees = values.value(elements[1]).toDouble(&dec_ok);
    if (!ra_ok || !dec_ok)
        return std::nullopt;
    if (values.value(QStringLiteral("TELESCOPE_PIER_SIDE.PIER_EAST")) == QLatin1String("On"))
        pointing.pier_side = QStringLiteral("EAST");
    else if (values.value(QStringLiteral("TELESCOPE_PIER_SIDE.PIER_WEST")) == QLatin1String("On"))
        pointing.pier_side = QStringLiteral("WEST");
    if (driver.has_tracking)
        pointing.tracking =
            values.value(QStringLiteral("TELESCOPE_TRACK_STATE.TRACK_ON")) == QLatin1String("On");
    pointing.at = at;
    return pointing;
}

std::optional<DriverMotion> read_motion(const IndiSimulator& server) {
    const QString we = QStringLiteral("TELESCOPE_MOTION_WE.");
    const QString ns = QStringLiteral("TELESCOPE_MOTION_NS.");
    const QMap<QString, QString> values =
        read_until_answered(server, {we + "MOTION_WEST", we + "MOTION_EAST", we + "_STATE",
                                     ns + "MOTION_NORTH", ns + "MOTION_SOUTH", ns + "_STATE"});
    if (values.isEmpty())
        return std::nullopt;
    const auto on = [&values](const QString& element) {
        return values.value(element) == QLatin1String("On");
    };
    DriverMotion motion;
    motion.west = on(we + "MOTION_WEST");
    motion.east = on(we + "MOTION_EAST");
    motion.north = on(ns + "MOTION_NORTH");
    motion.south = on(ns + "MOTION_SOUTH");
    motion.west_east_state = values.value(we + "_STATE");
    motion.north_south_state = values.value(ns + "_STATE");
    return motion;
}

QString way_went(const DriverPointing& before, const DriverPointing& after, bool east_west) {
    if (before.pier_side != after.pier_side)
        return {};
    double ra_change_hours = after.ra_hours - before.ra_hours;
    ra_change_hours -= 24 * std::round(ra_change_hours / 24); // the short way round 0 h
    if (std::abs(ra_change_hours) > POLE_JUMP_HOURS)
        return {};
    if (!east_west) {
        const double change_arcsec = (after.dec_degrees - before.dec_degrees) * 3600;
        if (std::abs(change_arcsec) < MIN_CHANGE_ARCSEC)
            return {};
        return change_arcsec > 0 ? QStringLiteral("north") : QStringLiteral("south");
    }
    const double ra_change_arcsec = ra_change_hours * 15 * 3600;
    const bool tracked = before.tracking == true && after.tracking == true;
    if (tracked) {
        // Right ascension stays while the mount tracks: any change is the move's.
        if (std::abs(ra_change_arcsec) < MIN_CHANGE_ARCSEC)
            return {};
        return ra_change_arcsec < 0 ? QStringLiteral("west") : QStringLiteral("east");
    }
    // Without tracking right ascension rises with the sky's turn, or stands still in a
    // reading the driver has not renewed: only a fall, or a rise of more than twice the
    // sky's turn, is a move's for certain.
    const double seconds = std::chrono::duration<double>(after.at - before.at).count();
    const double sky_arcsec = SIDEREAL_ARCSEC_PER_S * seconds;
    if (ra_change_arcsec < -MIN_CHANGE_ARCSEC)
        return QStringLiteral("west");
    if (ra_change_arcsec > 2 * sky_arcsec + MIN_CHANGE_ARCSEC)
        return QStringLiteral("east");
    return {};
}
