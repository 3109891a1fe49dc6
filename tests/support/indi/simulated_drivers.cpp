#include "tests/support/indi/simulated_drivers.h"

#include <QStandardPaths>

namespace {

// EQMod and AZ-GTi start at latitude 0, where the pole they point at lies on the horizon:
// their horizon limit then ends tracking as soon as it starts. A site in the north puts the
// pole up in the sky, as a user's planetarium does at the connection.
const QStringList NORTHERN_SITE = {QStringLiteral("GEOGRAPHIC_COORD.LAT;LONG;ELEV=50;10;100")};

SimulatedDriver make(const char* program, const char* device, const char* package, bool pier_side,
                     bool tracking, bool slew_rates, QStringList set_up = {}) {
    return {{QLatin1String(program), QLatin1String(device), true},
            QLatin1String(package),
            pier_side,
            tracking,
            slew_rates,
            std::move(set_up)};
}

} // namespace

const QVector<SimulatedDriver>& simulated_drivers() {
    static const QVector<SimulatedDriver> drivers = {
        make("indi_eqmod_telescope", "EQMod Mount", "indi-eqmod", true, true, true, NORTHERN_SITE),
        make("indi_lx200generic", "Standard LX200", "indi-bin", false, false, true),
        make("indi_celestron_gps", "Celestron GPS", "indi-bin", true, true, true),
        make("indi_ioptronv3_telescope", "iOptronV3", "indi-bin", true, true, true),
        make("indi_lx200_OnStep", "LX200 OnStep", "indi-bin", false, true, true),
        make("indi_azgti_telescope", "AZ-GTi", "indi-eqmod", true, true, true, NORTHERN_SITE),
        make("indi_pmc8_telescope", "PMC8", "indi-bin", false, true, true),
        make("indi_temma_telescope", "Temma Takahashi", "indi-bin", true, true, false),
    };
    return drivers;
}

const SimulatedDriver* simulated_driver(const QString& device) {
    for (const SimulatedDriver& driver : simulated_drivers()) {
        if (driver.driver.device == device)
            return &driver;
    }
    return nullptr;
}

QString missing_for(const SimulatedDriver& driver) {
    if (const QString tools = IndiSimulator::missing_tools(); !tools.isEmpty())
        return tools;
    if (QStandardPaths::findExecutable(driver.driver.program).isEmpty())
        return QStringLiteral("%1 not installed (Debian package %2)")
            .arg(driver.driver.program, driver.package);
    return {};
}

bool start_simulated(IndiSimulator& server, const SimulatedDriver& driver, QString* error) {
    if (!server.start(error))
        return false;
    for (const QString& assignment : driver.set_up) {
        if (!server.set(assignment)) {
            *error = QStringLiteral("%1 did not take %2").arg(driver.driver.device, assignment);
            return false;
        }
    }
    return true;
}
