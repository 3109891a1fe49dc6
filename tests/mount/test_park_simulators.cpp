// Parking and unparking through the mount link against Debian's INDI server with real
// drivers: the telescope simulator, whose park slews to its park position and is aborted on
// its way, then parks where it stands and is unparked; and EQMod in its simulation mode, a
// driver for real mounts. Moves are refused while the mount reports itself parked and go
// out once it reports itself unparked.
// Skipped when a server or driver is not installed, unless CORVALEN_REQUIRE_ALL=1.

#include "mount/mount_link.h"
#include "tests/mount/link_signal_log.h"
#include "tests/support/indi/indi_simulator.h"
#include "tests/support/indi/simulated_drivers.h"

#include <QtTest>
#include <memory>

namespace {

const QString WEST = QStringLiteral("direction_changed(WEST / LEFT)");
const QString REFUSED_PARKED = QStringLiteral("move_failed(WEST / LEFT: parked: unpark it first)");
// A driver's park or unpark, and its server's start, on a busy machine.
constexpr int LIMIT_MS = 30000;

void skip_or_fail(const QString& missing) {
    if (qEnvironmentVariableIntValue("CORVALEN_REQUIRE_ALL") == 1)
        QFAIL(qPrintable(missing));
    QSKIP(qPrintable(missing));
}

// The link's reports from the first after `from`, once `count` have come.
QStringList reports_after(const LinkSignalLog& log, int from, int count) {
    static_cast<void>(
        QTest::qWaitFor([&] { return log.entries.size() >= from + count; }, LIMIT_MS));
    return log.entries.mid(from);
}

} // namespace

class ParkSimulatorsTest : public QObject {
    Q_OBJECT

private slots:
    void simulator_park_is_aborted_then_parks_and_unparks();
    void eqmod_parks_and_unparks();

private:
    // Moves refused while parked, the unpark, and a move and its stop after it.
    void unpark_then_move(MountLink& link, LinkSignalLog& log);
};

void ParkSimulatorsTest::unpark_then_move(MountLink& link, LinkSignalLog& log) {
    int seen = log.entries.size();
    link.move(Motion::West);
    QCOMPARE(reports_after(log, seen, 1), QStringList{REFUSED_PARKED});
    seen = log.entries.size();
    link.park(false);
    QCOMPARE(reports_after(log, seen, 1), QStringList{"park_done(false)"});
    QCOMPARE(link.snapshot().mount.park_state(), ParkState::Unparked);
    seen = log.entries.size();
    link.move(Motion::West);
    QCOMPARE(reports_after(log, seen, 1), QStringList{WEST});
    seen = log.entries.size();
    link.stop();
    QCOMPARE(reports_after(log, seen, 2), (QStringList{"stop_under_way", "stop_confirmed"}));
}

void ParkSimulatorsTest::simulator_park_is_aborted_then_parks_and_unparks() {
    if (const QString missing = IndiSimulator::missing_tools(); !missing.isEmpty())
        return skip_or_fail(missing);
    IndiSimulator simulator;
    QString error;
    QVERIFY2(simulator.start(&error), qPrintable(error));
    MountLink link;
    LinkSignalLog log(link);
    link.check_mount(QStringLiteral("127.0.0.1"), simulator.port(),
                     QLatin1String(IndiSimulator::DEVICE));
    QTRY_COMPARE_WITH_TIMEOUT(log.entries, QStringList{"mount_checked(ready)"}, LIMIT_MS);

    // From the pole, where it starts, to its park position on the equator: a slew of many
    // seconds, broken off.
    link.park(true);
    QCOMPARE(reports_after(log, 1, 1), QStringList{"park_under_way(true)"});
    QCOMPARE(simulator.get(QStringLiteral("TELESCOPE_PARK.PARK")), QStringLiteral("On"));
    link.abort_park();
    QCOMPARE(reports_after(log, 2, 1), QStringList{"park_aborted"});
    QCOMPARE(link.snapshot().mount.park_state(), ParkState::Unparked);
    QCOMPARE(simulator.get(QStringLiteral("TELESCOPE_PARK.PARK")), QStringLiteral("Off"));

    // Parked where it stands, so that the park needs no slew.
    QVERIFY(simulator.set(QStringLiteral("TELESCOPE_PARK_OPTION.PARK_CURRENT=On")));
    link.park(true);
    QTRY_COMPARE_WITH_TIMEOUT(log.entries.mid(3).contains(QStringLiteral("park_done(true)")), true,
                              LIMIT_MS);
    QCOMPARE(link.snapshot().mount.park_state(), ParkState::Parked);
    unpark_then_move(link, log);
}

void ParkSimulatorsTest::eqmod_parks_and_unparks() {
    const SimulatedDriver* eqmod = simulated_driver(QStringLiteral("EQMod Mount"));
    QVERIFY(eqmod);
    if (const QString missing = missing_for(*eqmod); !missing.isEmpty())
        return skip_or_fail(missing);
    IndiSimulator server(eqmod->driver);
    QString error;
    QVERIFY2(start_simulated(server, *eqmod, &error), qPrintable(error));
    MountLink link;
    LinkSignalLog log(link);
    link.check_mount(QStringLiteral("127.0.0.1"), server.port(), eqmod->driver.device);
    QTRY_COMPARE_WITH_TIMEOUT(log.entries, QStringList{"mount_checked(ready)"}, LIMIT_MS);

    link.park(true);
    QTRY_COMPARE_WITH_TIMEOUT(log.entries.mid(1).contains(QStringLiteral("park_done(true)")), true,
                              LIMIT_MS);
    QCOMPARE(link.snapshot().mount.park_state(), ParkState::Parked);
    unpark_then_move(link, log);
}

QTEST_GUILESS_MAIN(ParkSimulatorsTest)
#include "test_park_simulators.moc"
