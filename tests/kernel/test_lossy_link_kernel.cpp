// The whole window with the real capture worker on a uinput mouse, driving Debian's INDI
// server and its telescope simulator inside the test guest, over a loopback that delays
// and loses packets the way a Wi-Fi link to the mount's computer does (netem). After every
// release the simulator itself reports the mount still, and the window says "STOPPED" only
// once the simulator does; when the link is cut the window says the stop is not confirmed
// and the mount is stopped soon after the link comes back; the program's end on SIGTERM
// sees the stop through while the link allows and is bounded when it does not.
// CORVALEN_LOSSY_ROUNDS sets the rounds of the two gesture tests (default 20).

#include "tests/kernel/netem_link.h"
#include "tests/kernel/simulator_readings.h"
#include "tests/kernel/simulator_window.h"
#include "ui/termination_signal_watcher.h"

#include <QElapsedTimer>
#include <QtTest>
#include <algorithm>
#include <csignal>
#include <memory>
#include <unistd.h>

namespace {

const QString MOUNT = QLatin1String(IndiSimulator::DEVICE);
const QString LOSSY = QStringLiteral("delay 20ms loss 10%");
const QString CUT = QStringLiteral("loss 100%");
const QString STOPPED = QStringLiteral("Direction: STOPPED (Stop)");
const QString UNCONFIRMED =
    QStringLiteral("Direction: STOP NOT CONFIRMED\nThe mount may still be moving. Still trying...");
// How long a release may take to be confirmed at 10% loss and 20 ms delay: each step of a
// try is bounded at 1 s and a failed try is repeated a second after it began, so a few
// unlucky tries in a row stay well inside this.
constexpr int STOP_BOUND_MS = 15000;

int rounds() {
    const int asked = qEnvironmentVariableIntValue("CORVALEN_LOSSY_ROUNDS");
    return asked > 0 ? asked : 20;
}

// Counts the mount link's confirmed stops as the window hears of them: queued onto the
// test's thread (a QSignalSpy would count on the link's own thread, unguarded).
class ConfirmationCount : public QObject {
public:
    explicit ConfirmationCount(MountLink& link) {
        connect(&link, &MountLink::stop_confirmed, this, [this] { ++count; });
    }
    int count = 0;
};

void report(const char* what, QVector<qint64> milliseconds) {
    if (milliseconds.isEmpty())
        return;
    std::sort(milliseconds.begin(), milliseconds.end());
    qInfo("%s: n=%d p50 %lld ms, p90 %lld ms, max %lld ms", what, int(milliseconds.size()),
          milliseconds[milliseconds.size() / 2], milliseconds[milliseconds.size() * 9 / 10],
          milliseconds.last());
}

} // namespace

class TestLossyLinkKernel : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();
    void hold_and_release_under_loss();
    void quick_clicks_under_loss();
    void link_cut_while_held();
    void termination_signal_while_moving_data();
    void termination_signal_while_moving();

private:
    void release_and_expect_the_confirmed_stop(QVector<qint64>* timings);

    SimulatorWindow fixture_;
};

void TestLossyLinkKernel::initTestCase() {
    QApplication::setQuitOnLastWindowClosed(false);
    REQUIRE_UINPUT();
    REQUIRE_INDI_SIMULATOR();
    QString error;
    QVERIFY2(fixture_.set_up(&error), qPrintable(error));
    // The lossy link must work at all, or every check below would only time out.
    QVERIFY2(set_netem_link(LOSSY), "tc cannot add netem to lo");
    clear_netem_link();
}

void TestLossyLinkKernel::init() {
    fixture_.open_window(MOUNT);
}

void TestLossyLinkKernel::cleanup() {
    clear_netem_link();
    fixture_.close_window();
    // Whatever a failed test left moving is stopped before the next one looks.
    fixture_.simulator.set(QStringLiteral("TELESCOPE_ABORT_MOTION.ABORT=On"));
}

void TestLossyLinkKernel::cleanupTestCase() {
    clear_netem_link();
    fixture_.simulator.stop();
}

// The release, the mount link's confirmation of this very stop within the bound, the
// window's "STOPPED", and the simulator's agreement at that moment; records how long the
// confirmation took. (The label alone may still say "STOPPED" from the round before.)
void TestLossyLinkKernel::release_and_expect_the_confirmed_stop(QVector<qint64>* timings) {
    ConfirmationCount confirmed(fixture_.window->mount_link());
    QElapsedTimer since_release;
    since_release.start();
    QVERIFY(fixture_.mouse->release(BTN_LEFT));
    QTRY_VERIFY_WITH_TIMEOUT(confirmed.count > 0, STOP_BOUND_MS);
    timings->append(since_release.elapsed());
    QCOMPARE(widget<QLabel>(*fixture_.window, "lbl_direction").text(), STOPPED);
    QVERIFY(simulator_still(fixture_.simulator));
}

void TestLossyLinkKernel::hold_and_release_under_loss() {
    QVERIFY(fixture_.start_control());
    QVERIFY(set_netem_link(LOSSY));
    QVector<qint64> confirmed_after;
    int moves_shown = 0;
    for (int round = 0; round < rounds(); ++round) {
        QVERIFY(fixture_.mouse->press(BTN_LEFT));
        QTest::qWait(1500);
        moves_shown += widget<QLabel>(*fixture_.window, "lbl_direction").text() ==
                       QLatin1String("Direction: WEST / LEFT");
        release_and_expect_the_confirmed_stop(&confirmed_after);
        if (QTest::currentTestFailed())
            return;
        QTest::qWait(400); // the next press is a plain one, not a quick second press
    }
    report("hold and release, release to confirmed stop", confirmed_after);
    qInfo("moves the mount had acknowledged after 1.5 s: %d of %d", moves_shown, rounds());
}

void TestLossyLinkKernel::quick_clicks_under_loss() {
    QVERIFY(fixture_.start_control());
    QVERIFY(set_netem_link(LOSSY));
    QVector<qint64> confirmed_after;
    for (int round = 0; round < rounds(); ++round) {
        QVERIFY(fixture_.mouse->press(BTN_LEFT));
        QTest::qWait(100);
        release_and_expect_the_confirmed_stop(&confirmed_after);
        if (QTest::currentTestFailed())
            return;
        QTest::qWait(400);
    }
    report("quick clicks, release to confirmed stop", confirmed_after);
}

void TestLossyLinkKernel::link_cut_while_held() {
    QVERIFY(fixture_.start_control());
    QVERIFY(fixture_.mouse->press(BTN_LEFT));
    QTRY_COMPARE_WITH_TIMEOUT(widget<QLabel>(*fixture_.window, "lbl_direction").text(),
                              QStringLiteral("Direction: WEST / LEFT"), 5000);

    // Cut: the release cannot reach the mount, and the window says so.
    QVERIFY(set_netem_link(CUT));
    QVERIFY(fixture_.mouse->release(BTN_LEFT));
    QTRY_COMPARE_WITH_TIMEOUT(widget<QLabel>(*fixture_.window, "lbl_direction").text(), UNCONFIRMED,
                              5000);
    QTest::qWait(5000);
    QCOMPARE(widget<QLabel>(*fixture_.window, "lbl_direction").text(), UNCONFIRMED);

    // Back, lossy: the stop goes through soon and the mount confirms it.
    ConfirmationCount confirmed(fixture_.window->mount_link());
    QElapsedTimer since_back;
    since_back.start();
    QVERIFY(set_netem_link(LOSSY));
    QTRY_VERIFY_WITH_TIMEOUT(confirmed.count > 0, STOP_BOUND_MS);
    QCOMPARE(widget<QLabel>(*fixture_.window, "lbl_direction").text(), STOPPED);
    qInfo("link back to confirmed stop: %lld ms", since_back.elapsed());
    QVERIFY(simulator_still(fixture_.simulator));

    // Nothing moves afterwards: two readings a few of the driver's polls apart agree.
    clear_netem_link();
    QTest::qWait(1500); // the driver's last poll after the stop
    const double stopped_at = primary_axis(fixture_.simulator);
    QVERIFY(!qIsNaN(stopped_at));
    QTest::qWait(3000);
    QCOMPARE(primary_axis(fixture_.simulator), stopped_at);
}

void TestLossyLinkKernel::termination_signal_while_moving_data() {
    QTest::addColumn<QString>("link");
    QTest::addColumn<bool>("link_allows");
    QTest::newRow("lossy link: the stop confirmed before the end") << LOSSY << true;
    QTest::newRow("cut link: the end comes all the same, bounded") << CUT << false;
}

void TestLossyLinkKernel::termination_signal_while_moving() {
    QFETCH(QString, link);
    QFETCH(bool, link_allows);

    TerminationSignalWatcher watcher(*fixture_.window);
    QVERIFY(fixture_.start_control());
    QVERIFY(fixture_.mouse->press(BTN_LEFT));
    QTRY_COMPARE_WITH_TIMEOUT(widget<QLabel>(*fixture_.window, "lbl_direction").text(),
                              QStringLiteral("Direction: WEST / LEFT"), 5000);
    QVERIFY(set_netem_link(link));

    ::kill(::getpid(), SIGTERM);
    QTRY_VERIFY(!fixture_.window->isVisible());
    // As main() does after its event loop: the window goes, with its last effort for the
    // stop, which is bounded by the window's exit limit.
    QElapsedTimer ending;
    ending.start();
    fixture_.window.reset();
    const qint64 ended_after = ending.elapsed();
    qInfo("from the closed window to the end: %lld ms", ended_after);
    QVERIFY2(ended_after < MountLink::EXIT_STOP_LIMIT.count() + 1500,
             qPrintable(QString::number(ended_after)));

    clear_netem_link();
    if (link_allows)
        QVERIFY(simulator_still(fixture_.simulator));
}

QTEST_MAIN(TestLossyLinkKernel)
#include "test_lossy_link_kernel.moc"
