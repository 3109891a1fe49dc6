// The focus link against Debian's INDI server and its focuser drivers, each in simulation on
// a server of its own: the start's check, notches in and out moving by the step, a fast spin
// moving by more but never more than the limit at once, a move past FOCUS_MAX refused before
// it is sent, the lock's refusal, and a move under way aborted when control ends.
// Skipped when the server or a driver is not installed, unless CORVALEN_REQUIRE_ALL=1.

#include "focus/focus_link.h"
#include "mount/focus_input_gate.h"
#include "tests/support/indi/indi_simulator.h"

#include <QFileInfo>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QtTest>

namespace {

constexpr int LIMIT_MS = 10000;
const QString POSITION = QStringLiteral("ABS_FOCUS_POSITION.FOCUS_ABSOLUTE_POSITION");

// The lock, open or shut, counting what it was asked.
struct TestGate : FocusInputGate {
    bool admit_focus_input() override {
        ++asked;
        return open;
    }
    std::atomic<bool> open{true};
    std::atomic<int> asked{0};
};

IndiDriver driver_named(const QString& device) {
    if (device == QLatin1String("RoboFocus"))
        return {QStringLiteral("indi_robo_focus"), device, true};
    return {QStringLiteral("indi_simulator_focus"), device, false};
}

int moved_steps(const QSignalSpy& moved) {
    int sum = 0;
    for (const QList<QVariant>& arguments : moved)
        sum += arguments.at(0).toInt();
    return sum;
}

} // namespace

class TestFocusLinkDrivers : public QObject {
    Q_OBJECT

private slots:
    void notches_move_the_focuser_data();
    void notches_move_the_focuser();
    void a_move_under_way_is_aborted_when_control_ends();

private:
    // The server with `device`'s driver up and the link's check passed, or a skip.
    bool start(IndiSimulator& server, FocusLink& link);
};

bool TestFocusLinkDrivers::start(IndiSimulator& server, FocusLink& link) {
    QString missing = IndiSimulator::missing_tools();
    if (missing.isEmpty() && QStandardPaths::findExecutable(server.driver().program).isEmpty())
        missing = server.driver().program + QStringLiteral(" is not installed (indi-bin)");
    if (!missing.isEmpty()) {
        if (qgetenv("CORVALEN_REQUIRE_ALL") == "1")
            qFatal("%s", qPrintable(missing));
        return false;
    }
    QString error;
    if (!server.start(&error))
        qFatal("%s", qPrintable(error));
    QSignalSpy checked(&link, &FocusLink::focuser_checked);
    link.check_focuser(QStringLiteral("127.0.0.1"), server.port(), server.driver().device);
    if (!checked.wait(LIMIT_MS))
        qFatal("no check of the focuser");
    const auto check = checked.takeFirst().at(0).value<FocuserCheck>();
    if (check.outcome != FocuserCheck::Outcome::Ready)
        qFatal("the focuser was not found ready: %d %s", int(check.outcome),
               qPrintable(check.error));
    return true;
}

void TestFocusLinkDrivers::notches_move_the_focuser_data() {
    QTest::addColumn<QString>("device");
    // RoboFocus in simulation never reports a move done: its simulated serial line answers
    // no position, and the move stays Busy (the abort's test below takes it for that).
    QTest::newRow("Focuser Simulator") << QStringLiteral("Focuser Simulator");
}

void TestFocusLinkDrivers::notches_move_the_focuser() {
    QFETCH(QString, device);
    IndiSimulator server(driver_named(device));
    TestGate gate;
    FocusLink link(gate);
    if (!start(server, link))
        QSKIP("the INDI server or the focuser's driver is not installed");
    link.set_options({10, 50});
    QSignalSpy moved(&link, &FocusLink::focus_moved);
    QSignalSpy failed(&link, &FocusLink::focus_step_failed);
    QSignalSpy at_limit(&link, &FocusLink::focus_at_limit);
    const auto position = [&] {
        return server.get(POSITION).toDouble();
    };
    QTRY_VERIFY_WITH_TIMEOUT(link.snapshot().focuser.position.has_value(), LIMIT_MS);
    const double start = position();
    auto time = std::chrono::steady_clock::now();

    // A slow notch out, then one in: the step each way.
    link.focus_step(1, time);
    QTRY_COMPARE_WITH_TIMEOUT(moved.size(), 1, LIMIT_MS);
    QCOMPARE(moved.at(0).at(0).toInt(), 10);
    QTRY_COMPARE_WITH_TIMEOUT(position(), start + 10, LIMIT_MS);
    time += std::chrono::milliseconds(500);
    link.focus_step(-1, time);
    QTRY_COMPARE_WITH_TIMEOUT(moved.size(), 2, LIMIT_MS);
    QTRY_COMPARE_WITH_TIMEOUT(position(), start, LIMIT_MS);

    // A fast spin out: more than a step each, never more than the limit at once.
    moved.clear();
    for (int notch = 0; notch < 8; ++notch) {
        time += std::chrono::milliseconds(notch == 0 ? 500 : 5);
        link.focus_step(1, time);
    }
    QTRY_VERIFY_WITH_TIMEOUT(!moved.isEmpty() && position() == start + moved_steps(moved) &&
                                 link.snapshot().focuser.position == start + moved_steps(moved),
                             LIMIT_MS);
    QTest::qWait(300); // what still waited goes out
    QTRY_COMPARE_WITH_TIMEOUT(position(), start + moved_steps(moved), LIMIT_MS);
    // Eight notches within 40 ms: far more than a step, in moves of at most the limit.
    QVERIFY2(moved_steps(moved) > 10, qPrintable(QString::number(moved_steps(moved))));
    for (const QList<QVariant>& arguments : moved)
        QVERIFY(arguments.at(0).toInt() <= 50);
    QVERIFY(failed.isEmpty());

    // Near FOCUS_MAX: a move past it is refused here, and the focuser stays where it is.
    const double max = server.get(QStringLiteral("FOCUS_MAX.FOCUS_MAX_VALUE")).toDouble();
    QVERIFY(max > 0);
    QVERIFY(server.set(POSITION + QStringLiteral("=%1").arg(max - 5)));
    QTRY_COMPARE_WITH_TIMEOUT(link.snapshot().focuser.position, std::optional<double>(max - 5),
                              LIMIT_MS);
    moved.clear();
    time += std::chrono::milliseconds(500);
    link.focus_step(1, time);
    QTRY_COMPARE_WITH_TIMEOUT(at_limit.size(), 1, LIMIT_MS);
    QTest::qWait(200);
    QVERIFY(moved.isEmpty());
    QCOMPARE(position(), max - 5);

    // While the lock is on, nothing goes.
    gate.open = false;
    time += std::chrono::milliseconds(500);
    link.focus_step(-1, time);
    QTest::qWait(200);
    QVERIFY(moved.isEmpty());
    QCOMPARE(position(), max - 5);
}

void TestFocusLinkDrivers::a_move_under_way_is_aborted_when_control_ends() {
    // RoboFocus reports a move Busy until its poll reads the focuser's position.
    IndiSimulator server(driver_named(QStringLiteral("RoboFocus")));
    TestGate gate;
    FocusLink link(gate);
    if (!start(server, link))
        QSKIP("the INDI server or RoboFocus is not installed");
    link.set_options({2000, 2000});
    QSignalSpy aborted(&link, &FocusLink::focus_aborted);
    QSignalSpy abort_failed(&link, &FocusLink::focus_abort_failed);
    QTRY_VERIFY_WITH_TIMEOUT(link.snapshot().focuser.position.has_value(), LIMIT_MS);
    link.focus_step(-1, std::chrono::steady_clock::now());
    QTRY_VERIFY_WITH_TIMEOUT(link.snapshot().focuser.moving, LIMIT_MS);
    link.end_control();
    // The abort went out and the driver answered it: in simulation RoboFocus has no serial
    // line to write its abort to, and says so (Alert): the link reports that as it is.
    QTRY_COMPARE_WITH_TIMEOUT(aborted.size() + abort_failed.size(), 1, LIMIT_MS);
    if (!abort_failed.isEmpty())
        qInfo("RoboFocus answered the abort: %s", qPrintable(abort_failed.at(0).at(0).toString()));
    QVERIFY(link.finish(std::chrono::milliseconds(LIMIT_MS)));
}

QTEST_GUILESS_MAIN(TestFocusLinkDrivers)
#include "test_focus_link_drivers.moc"
