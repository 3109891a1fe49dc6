/*
 * Repeats simulator queries that come back empty or incomplete, up to a fixed number of attempts,
 * and turns the text into the answer a test needs.
 */
#include "tests/kernel/simulator_readings.h"

#include "tests/support/indi/indi_simulator.h"

#include <QMap>
#include <QStringList>
#include <QtNumeric>

namespace {

constexpr int ATTEMPTS = 20;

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
