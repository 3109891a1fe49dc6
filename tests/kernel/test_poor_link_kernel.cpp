// The link's health by eye and by ear, with the whole window against Debian's INDI server and
// its telescope simulator in the test guest: the link line shows the measured round trip
// while the mount is idle and the simulator reports its position on its own; with netem's
// 300 ms delay on the guest's loopback the poor-link warning appears, with its tone, once;
// back at no delay it goes, with the quieter tone, and "Link: N ms" follows throughout.

#include "sound/mount_sounds.h"
#include "tests/kernel/netem_link.h"
#include "tests/kernel/simulator_window.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QtTest>

namespace {

const QString MOUNT = QLatin1String(IndiSimulator::DEVICE);
const QString DELAYED = QStringLiteral("delay 300ms");
const QString WARNING = QStringLiteral("Poor link: round trip ");
// The smoothed round trip takes several samples, one every two seconds, to follow a change
// of the link: generous, for an emulated guest on a busy machine.
constexpr int HEALTH_LIMIT_MS = 120000;

// The round trip on the window's link line, or -1 where it shows none.
int round_trip_shown(const EkosProxyGUI& window) {
    static const QRegularExpression shown(QStringLiteral("Link: (\\d+) ms$"));
    const QRegularExpressionMatch match =
        shown.match(widget<QLabel>(window, "lbl_mount").text().section(QLatin1Char('\n'), -1));
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

bool warns(const EkosProxyGUI& window) {
    return widget<QLabel>(window, "lbl_mount").text().startsWith(WARNING);
}

// The link's reports of its health and the window's tones for them, as the window's thread
// hears them.
class HealthHeard : public QObject {
public:
    explicit HealthHeard(EkosProxyGUI& window) {
        connect(&window.mount_link(), &MountLink::link_health_changed, this,
                [this](const LinkHealthReport& report) { changes << report.poor(); });
        connect(&window.mount_sounds(), &MountSounds::cue_posted, this,
                [this](SoundCue::Kind kind) {
                    if (kind == SoundCue::Kind::LinkHealth)
                        ++tones;
                });
    }
    QList<bool> changes;
    int tones = 0;
};

} // namespace

class TestPoorLinkKernel : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void warning_follows_the_delay();

private:
    SimulatorWindow fixture_;
};

void TestPoorLinkKernel::initTestCase() {
    QApplication::setQuitOnLastWindowClosed(false);
    REQUIRE_UINPUT();
    REQUIRE_INDI_SIMULATOR();
    QString error;
    QVERIFY2(fixture_.set_up(&error), qPrintable(error));
    QVERIFY2(set_netem_link(DELAYED), "tc cannot add netem to lo");
    clear_netem_link();
}

void TestPoorLinkKernel::cleanupTestCase() {
    clear_netem_link();
    fixture_.close_window();
    fixture_.simulator.stop();
}

void TestPoorLinkKernel::warning_follows_the_delay() {
    fixture_.open_window(MOUNT);
    EkosProxyGUI& window = *fixture_.window;
    HealthHeard heard(window);
    QVERIFY(fixture_.start_control());
    // Measured while nothing moves.
    QTRY_VERIFY_WITH_TIMEOUT(round_trip_shown(window) >= 0, SimulatorWindow::LIMIT_MS);
    QVERIFY2(round_trip_shown(window) < 240, qPrintable(link_state_text(window)));
    QVERIFY(!warns(window));

    QElapsedTimer since_change;
    since_change.start();
    QVERIFY(set_netem_link(DELAYED));
    QTRY_VERIFY_WITH_TIMEOUT(warns(window), HEALTH_LIMIT_MS);
    qInfo("warning %lld ms after the delay began, at %d ms", since_change.elapsed(),
          round_trip_shown(window));
    // Each packet waits 300 ms, and a round trip has two.
    QVERIFY2(round_trip_shown(window) > 300, qPrintable(link_state_text(window)));
    QCOMPARE(widget<QLabel>(window, "lbl_mount").text().section(QLatin1Char('\n'), 0, 0),
             WARNING + QString::number(round_trip_shown(window)) + QStringLiteral(" ms"));
    QTRY_COMPARE(heard.changes, QList<bool>{true});
    QCOMPARE(heard.tones, 1);
    // The warning follows the round trip as it grows, without another report or tone.
    const int first = round_trip_shown(window);
    QTRY_VERIFY_WITH_TIMEOUT(round_trip_shown(window) > first, HEALTH_LIMIT_MS);
    QVERIFY(warns(window));
    QCOMPARE(heard.changes, QList<bool>{true});
    QCOMPARE(heard.tones, 1);

    since_change.restart();
    clear_netem_link();
    QTRY_VERIFY_WITH_TIMEOUT(!warns(window), HEALTH_LIMIT_MS);
    qInfo("warning gone %lld ms after the delay ended, at %d ms", since_change.elapsed(),
          round_trip_shown(window));
    QVERIFY2(round_trip_shown(window) <= 240, qPrintable(link_state_text(window)));
    QTRY_COMPARE(heard.changes, (QList<bool>{true, false}));
    QCOMPARE(heard.tones, 2);
    // Down to what the loopback takes, still shown.
    QTRY_VERIFY_WITH_TIMEOUT(round_trip_shown(window) < 100, HEALTH_LIMIT_MS);
    QVERIFY(window.in_control_mode());
}

QTEST_MAIN(TestPoorLinkKernel)
#include "test_poor_link_kernel.moc"
