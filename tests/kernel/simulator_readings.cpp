#include "tests/kernel/simulator_readings.h"

#include "tests/support/indi/indi_simulator.h"

#include <QMap>
#include <QStringList>
#include <QTest>
#include <QtNumeric>
#include <cmath>

namespace {

constexpr int ATTEMPTS = 20;
// As SimulatorWindow::LIMIT_MS: the guest runs under emulation on a machine that may be busy.
constexpr int SIDE_LIMIT_MS = 15000;

} // namespace

QString read_until_answered(const IndiSimulator& simulator, const QString& element) {
    for (int attempt = 0; attempt < ATTEMPTS; ++attempt) {
        const QString value = simulator.get(element);
        if (!value.isEmpty())
            return value;
    }
    return {};
}

bool simulator_still(const IndiSimulator& simulator) {
    for (int attempt = 0; attempt < ATTEMPTS; ++attempt) {
        const QMap<QString, QString> motion =
            simulator.get_all({QStringLiteral("TELESCOPE_MOTION_WE.MOTION_WEST"),
                               QStringLiteral("TELESCOPE_MOTION_WE.MOTION_EAST"),
                               QStringLiteral("TELESCOPE_MOTION_NS.MOTION_NORTH"),
                               QStringLiteral("TELESCOPE_MOTION_NS.MOTION_SOUTH")});
        // Four switches were asked for, so three answers could hide one that is still on.
        if (motion.size() < 4)
            continue; // lost on the way: ask again
        for (const QString& value : motion) {
            if (value != QLatin1String("Off"))
                return false;
        }
        return true;
    }
    // No complete reading in 20 attempts also gives false: stillness has to be shown, not assumed.
    return false;
}

double primary_axis(const IndiSimulator& simulator) {
    bool ok = false;
    const double degrees =
        read_until_answered(simulator, QStringLiteral("MOUNT_AXES.PRIMARY")).toDouble(&ok);
    // An empty or non-numeric answer leaves ok false. NaN fails every ordered comparison, so a
    // lost reading can't pass for a position of 0 degrees.
    return ok ? degrees : qQNaN();
}

bool put_on_pier_side(const IndiSimulator& simulator, const QString& side) {
    const QString on_side = QStringLiteral("TELESCOPE_PIER_SIDE.PIER_") + side;
    const auto on = [&] {
        return read_until_answered(simulator, on_side) == QLatin1String("On");
    };
    if (on())
        return true;
    // Twelve hours of right ascension away is the other side of the meridian, where a
    // German mount points from its other pier side. Until its first update after the
    // connection the simulator reports 0 h, not where it points (the local sidereal time, at
    // the pole it starts at): that reading would put it anywhere, so it is read again.
    for (int attempt = 0; attempt < 3; ++attempt) {
        double ra = 0;
        const bool updated = QTest::qWaitFor(
            [&] {
                bool ok = false;
                ra = read_until_answered(simulator, QStringLiteral("EQUATORIAL_EOD_COORD.RA"))
                         .toDouble(&ok);
                return ok && ra != 0;
            },
            SIDE_LIMIT_MS);
        if (!updated)
            return false;
        const double across = std::fmod(ra + 12.0, 24.0);
        if (simulator.set(QStringLiteral("ON_COORD_SET.SYNC=On")) &&
            simulator.set(
                QStringLiteral("EQUATORIAL_EOD_COORD.RA;DEC=%1;30").arg(across, 0, 'f', 6)) &&
            QTest::qWaitFor(on, SIDE_LIMIT_MS / 3))
            return true;
    }
    return false;
}
