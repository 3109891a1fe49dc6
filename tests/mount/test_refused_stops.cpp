// A stop that the mount's driver answers with Alert. INDI's telescope base class writes the
// client's request (every switch Off) into the switches before it asks the mount, so every
// switch Off on an Alert vector is our stop echoed: on an axis that moved it is the stop
// refused (iOptronV3 refuses every stop in its simulation), and never a confirmation; on an
// axis that did not move it holds nothing up (PMC8 answers a stop of an axis at rest so).
// On the live session, on the fallback's read-back beside a stalled session, and for the
// read-back on its own connection alone, against FakeMountServer playing either driver.

#include "indi/ekos_mount_proxy.h"
#include "mount/mount_link.h"
#include "tests/mount/link_signal_log.h"
#include "tests/support/indi/diagnostics_capture.h"
#include "tests/support/indi/fake_mount_server.h"

#include <QtTest>
#include <algorithm>

using StopAnswer = TelescopeModel::StopAnswer;
using MotionState = MountAnswer::Kind;
// What keeps the session from confirming the stop: it stalled before the stop, which then
// goes out on connections of its own and is read back on another; or the driver's answers
// come later than the stop waits for them, so that the stop goes out twice.
enum class Fault { None, Stalled, SlowAnswers };
Q_DECLARE_METATYPE(StopAnswer)
Q_DECLARE_METATYPE(MotionState)
Q_DECLARE_METATYPE(Fault)

namespace {

const QString MOUNT = QStringLiteral("Mount One");
const QString READY = QStringLiteral("mount_checked(ready)");
const QString MOTION_NS = QStringLiteral("TELESCOPE_MOTION_NS");
const QString MOTION_WE = QStringLiteral("TELESCOPE_MOTION_WE");
constexpr int LIMIT_MS = 10000;

// "NS", "WE", "NS WE" or "".
MotionAxes axes_of(const QString& names) {
    MotionAxes axes;
    if (names.contains(QLatin1String("NS")))
        axes.insert(MotionAxis::NorthSouth);
    if (names.contains(QLatin1String("WE")))
        axes.insert(MotionAxis::WestEast);
    return axes;
}

// How many commands the server read for `property` with a member on (`on`) or with every
// member Off: a move or an abort, or a stop.
int commands_read(const FakeMountServer& server, const QString& property, bool on) {
    const QList<FakeMountServer::Received> received = server.received();
    return static_cast<int>(std::count_if(received.begin(), received.end(), [&](const auto& each) {
        const bool any_on =
            std::any_of(each.members.begin(), each.members.end(),
                        [](const FakeMountServer::Member& member) { return member.on(); });
        return each.kind == QLatin1String("newSwitchVector") && each.name == property &&
               any_on == on;
    }));
}

} // namespace

class RefusedStopsTest : public QObject {
    Q_OBJECT

private slots:
    void read_back_counts_only_the_axes_that_moved_data();
    void read_back_counts_only_the_axes_that_moved();
    void stop_is_confirmed_only_by_the_mount_data();
    void stop_is_confirmed_only_by_the_mount();
    void a_move_the_driver_refused_leaves_nothing_to_confirm();
};

void RefusedStopsTest::read_back_counts_only_the_axes_that_moved_data() {
    QTest::addColumn<StopAnswer>("answer");
    QTest::addColumn<bool>("stopped"); // both axes asked to stop after a move west
    QTest::addColumn<QString>("moved");
    QTest::addColumn<MotionState>("expected");

    QTest::newRow("iOptronV3: the moved axis's Alert is the stop refused")
        << StopAnswer::RefusesEvery << true << "WE" << MotionState::Refused;
    QTest::newRow("iOptronV3: Alerts on axes that did not move")
        << StopAnswer::RefusesEvery << true << "" << MotionState::Confirmed;
    QTest::newRow("PMC8: the moved axis stopped, Alert on the other")
        << StopAnswer::AlertAtRest << true << "WE" << MotionState::Confirmed;
    QTest::newRow("PMC8: the same Alert on an axis that may have moved")
        << StopAnswer::AlertAtRest << true << "NS WE" << MotionState::Refused;
    QTest::newRow("a move still on, on any axis")
        << StopAnswer::Simulator << false << "" << MotionState::Moving;
}

void RefusedStopsTest::read_back_counts_only_the_axes_that_moved() {
    QFETCH(StopAnswer, answer);
    QFETCH(bool, stopped);
    QFETCH(QString, moved);
    QFETCH(MotionState, expected);

    FakeMountServer server(MOUNT);
    server.set_stop_answer(answer);
    // Another client's move and stop: what the read-back finds is the driver's answer.
    server.set_motion(MOTION_WE, QStringLiteral("MOTION_WEST"));
    if (stopped) {
        server.set_motion(MOTION_NS, QString());
        server.set_motion(MOTION_WE, QString());
    }
    EkosMountProxy proxy(QStringLiteral("127.0.0.1"), server.port(), MOUNT);
    QCOMPARE(proxy.read_motion_state(axes_of(moved)).kind, expected);
}

void RefusedStopsTest::stop_is_confirmed_only_by_the_mount_data() {
    QTest::addColumn<StopAnswer>("answer");
    QTest::addColumn<QString>("motion"); // "west", "north" or "" (nothing moved)
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<bool>("confirmed");

    QTest::newRow("iOptronV3 on the session: refused, never confirmed")
        << StopAnswer::RefusesEvery << "west" << Fault::None << false;
    QTest::newRow("iOptronV3 on the fallback's read-back: refused, never confirmed")
        << StopAnswer::RefusesEvery << "west" << Fault::Stalled << false;
    QTest::newRow("iOptronV3, nothing moved: its Alerts answer stops of axes at rest")
        << StopAnswer::RefusesEvery << "" << Fault::None << true;
    QTest::newRow("PMC8 on the session: west stops, the Alert on north holds nothing up")
        << StopAnswer::AlertAtRest << "west" << Fault::None << true;
    QTest::newRow("PMC8 on the session: north stops, the Alert on west holds nothing up")
        << StopAnswer::AlertAtRest << "north" << Fault::None << true;
    QTest::newRow("PMC8 on the fallback's read-back")
        << StopAnswer::AlertAtRest << "west" << Fault::Stalled << true;
    // The second stop finds west at rest and gets an Alert: the Idle of the first counts.
    QTest::newRow("PMC8, the stop sent twice")
        << StopAnswer::AlertAtRest << "west" << Fault::SlowAnswers << true;
    QTest::newRow("PMC8, nothing moved: both Alerts answer the stop")
        << StopAnswer::AlertAtRest << "" << Fault::None << true;
}

void RefusedStopsTest::stop_is_confirmed_only_by_the_mount() {
    QFETCH(StopAnswer, answer);
    QFETCH(QString, motion);
    QFETCH(Fault, fault);
    QFETCH(bool, confirmed);

    FakeMountServer server(MOUNT);
    server.set_stop_answer(answer);
    MountLink link;
    LinkSignalLog log(link);
    link.check_mount(QStringLiteral("127.0.0.1"), server.port(), MOUNT);
    QTRY_COMPARE_WITH_TIMEOUT(log.entries, QStringList{READY}, LIMIT_MS);
    DiagnosticsCapture diagnostics;

    QStringList entries{READY};
    if (!motion.isEmpty()) {
        link.move(motion == QLatin1String("west") ? Motion::West : Motion::North);
        entries << (motion == QLatin1String("west") ? "direction_changed(WEST / LEFT)"
                                                    : "direction_changed(NORTH / UP)");
        QTRY_COMPARE_WITH_TIMEOUT(log.entries, entries, LIMIT_MS);
        QVERIFY(server.moving());
    }
    if (fault == Fault::Stalled)
        server.stall_existing_connections();
    if (fault == Fault::SlowAnswers)
        server.delay_replies(static_cast<int>(RoundTripEstimate::MAX_STOP_LIMIT.count()) + 300);
    link.stop();
    entries << "stop_under_way";

    if (confirmed) {
        QTRY_COMPARE_WITH_TIMEOUT(log.entries, entries + QStringList{"stop_confirmed"}, LIMIT_MS);
        QVERIFY(!server.moving());
        QVERIFY(!link.stop_pending());
        // On the session the driver's answers alone confirm it: no connection of the stop's
        // own, no read-back.
        if (fault == Fault::None)
            QCOMPARE(server.closed_in_order(), 0);
        if (fault == Fault::SlowAnswers)
            QCOMPARE(commands_read(server, MOTION_WE, false), 2);
        diagnostics.finish();
        return;
    }
    // The stop once more, then the abort, both refused too; each try a second after the
    // last, and the window told each time that the stop is not confirmed.
    const QString abort = QStringLiteral("TELESCOPE_ABORT_MOTION");
    QTRY_VERIFY_WITH_TIMEOUT(log.entries.contains(QStringLiteral("stop_confirmed")) ||
                                 commands_read(server, abort, true) > 0,
                             LIMIT_MS);
    QTRY_VERIFY_WITH_TIMEOUT(log.entries.contains(QStringLiteral("stop_confirmed")) ||
                                 log.entries.count(QStringLiteral("stop_unconfirmed")) >= 3,
                             LIMIT_MS);
    QVERIFY2(!log.entries.contains(QStringLiteral("stop_confirmed")),
             qPrintable(log.entries.join(", ")));
    QCOMPARE(log.entries.mid(0, entries.size()), entries);
    for (const QString& entry : log.entries.mid(entries.size()))
        QCOMPARE(entry, QStringLiteral("stop_unconfirmed"));
    QVERIFY(link.stop_pending());
    QVERIFY(server.moving());
    // Not as fast as the link goes: two tries of the stop before the abort, and then an
    // abort a second, each on the session and on connections of its own.
    const int stops = commands_read(server, MOTION_WE, false);
    QVERIFY2(stops <= 4, qPrintable(QString::number(stops)));
    QTest::qWait(1500);
    const int aborts = commands_read(server, abort, true);
    QVERIFY2(aborts <= 6, qPrintable(QString::number(aborts)));
    const QStringList printed = diagnostics.finish();
    if (fault == Fault::None)
        QVERIFY2(printed.contains(QStringLiteral(
                     "The mount refused the stop: [ERROR] Error stopping W/E motion.")),
                 qPrintable(printed.join('\n')));
}

// Temma's simulation refuses every move, stop and abort with an Alert, the switches left as
// written: the refused move moved nothing, so the stop's own refusal holds nothing up; a move
// the driver took, on a mount that refuses stops, still leaves the stop unconfirmed.
void RefusedStopsTest::a_move_the_driver_refused_leaves_nothing_to_confirm() {
    FakeMountServer server(MOUNT);
    server.set_stop_answer(StopAnswer::RefusesEveryCommand);
    MountLink link;
    LinkSignalLog log(link);
    link.check_mount(QStringLiteral("127.0.0.1"), server.port(), MOUNT);
    QTRY_COMPARE_WITH_TIMEOUT(log.entries, QStringList{READY}, LIMIT_MS);
    DiagnosticsCapture diagnostics;

    link.move(Motion::West);
    const QStringList refused = {
        READY, "move_failed(WEST / LEFT: [ERROR] Command M is unhandled in Simulation.)"};
    QTRY_COMPARE_WITH_TIMEOUT(log.entries, refused, LIMIT_MS);
    QVERIFY(!server.moving());
    link.stop();
    const QStringList stopped = refused + QStringList{"stop_under_way", "stop_confirmed"};
    QTRY_COMPARE_WITH_TIMEOUT(log.entries, stopped, LIMIT_MS);
    QVERIFY(!link.stop_pending());
    diagnostics.finish();
}

QTEST_GUILESS_MAIN(RefusedStopsTest)
#include "test_refused_stops.moc"
