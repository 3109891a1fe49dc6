// The window thread never waits on the network: starting against servers that stay silent,
// never accept or are gone, and leaving control mode against a dead server or a stalled
// session, the event loop keeps turning. A timer on the window thread measures its longest
// stall; a wait on any socket time-out would show as a second or more.

#include "control_fixture.h"
#include "gui_test_support.h"
#include "tests/support/indi/recording_indi_server.h"

#include <QElapsedTimer>
#include <QtTest>

namespace {

// A wait on the network is a socket's one-second time-out or more; ordinary load (builds
// beside the suite) stalls the event loop by tens of milliseconds (60 ms seen). The limit
// sits an order of magnitude above that and below the fault; how short the stalls are is
// measured in bench/window_stall_bench.cpp, against its own goal.
constexpr qint64 STALL_LIMIT_MS = 600;

// The longest gap between two turns of the window thread's event loop while it lives.
class StallMeter : public QObject {
public:
    StallMeter() {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(1);
        connect(&timer_, &QTimer::timeout, this, [this] { turn(); });
        since_last_.start();
        timer_.start();
    }
    void turn() { longest_ms_ = std::max(longest_ms_, since_last_.restart()); }
    // Also counts the stall of a call made straight from the test.
    template <typename Action> void around(Action action) {
        turn();
        action();
        turn();
    }
    qint64 longest_ms() const { return longest_ms_; }

private:
    QTimer timer_;
    QElapsedTimer since_last_;
    qint64 longest_ms_ = 0;
};

// Silent: a mount's server that accepts the session and takes in everything, but whose
// driver's answers are held back far longer than a start waits.
enum class Server { Silent, NeverAccepts, Gone };

enum class Leaving { Escape, Button, Close };

// Where the stop of leaving control mode goes.
enum class StopPath {
    DeadServer,     // a server that never accepts: each try waits out its connect time-out
    StalledSession, // the session takes the stop in and never answers: it waits out its limit
};

} // namespace

Q_DECLARE_METATYPE(Server)
Q_DECLARE_METATYPE(Leaving)
Q_DECLARE_METATYPE(StopPath)

class WindowResponsiveTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }
    void start_and_its_cancel_data();
    void start_and_its_cancel();
    void leaving_against_a_server_that_fails_data();
    void leaving_against_a_server_that_fails();
};

void WindowResponsiveTest::start_and_its_cancel_data() {
    QTest::addColumn<Server>("server");
    QTest::addColumn<bool>("cancel_by_escape");
    QTest::newRow("silent server, Escape cancels") << Server::Silent << true;
    QTest::newRow("silent server, the button cancels") << Server::Silent << false;
    QTest::newRow("server that never accepts") << Server::NeverAccepts << true;
    QTest::newRow("no server at all") << Server::Gone << false;
}

void WindowResponsiveTest::start_and_its_cancel() {
    QFETCH(Server, server);
    QFETCH(bool, cancel_by_escape);

    ControlFixture fixture;
    fixture.server.delay_replies(600 * 1000);
    RecordingIndiServer never_accepts(RecordingIndiServer::Mode::NeverAccept);
    RefusingPort gone;
    const int port = server == Server::Silent         ? fixture.server.port()
                     : server == Server::NeverAccepts ? never_accepts.port()
                                                      : gone.port();
    widget<QLineEdit>(*fixture.window, "txt_port").setText(QString::number(port));
    EkosProxyGUI& window = *fixture.window;
    // The window's first paint (fonts loaded, text laid out) is its start-up, not a wait.
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTest::qWait(100);

    StallMeter meter;
    meter.around([&] { fixture.click_toggle(); });
    QVERIFY(window.is_starting());
    QCOMPARE(widget<QPushButton>(window, "btn_toggle").text(),
             QStringLiteral("Starting... (click or ESC to cancel)"));
    qint64 longest_stall = meter.longest_ms();
    if (server == Server::Gone) {
        // Refused at once: the box says so, and the window is idle again. Nothing is waited
        // for on the network here; the box is the window's own work, and not measured.
        QTRY_COMPARE(fixture.catcher.boxes.size(), 1);
        QCOMPARE(fixture.catcher.boxes.first().title, QStringLiteral("No INDI Server"));
        QVERIFY(!window.is_starting());
    } else {
        if (server == Server::Silent) {
            // The link is in the check: the session is open and has asked for the mount.
            // Waited for with the event loop turning, as the window's own waits are.
            const auto asked = [&fixture] {
                const QList<FakeMountServer::Received> received = fixture.server.received();
                return std::any_of(received.begin(), received.end(), [](const auto& element) {
                    return element.kind == QLatin1String("getProperties");
                });
            };
            QTRY_VERIFY_WITH_TIMEOUT(asked(), ControlFixture::RECEIVE_LIMIT_MS);
        }
        QTest::qWait(300);
        QVERIFY(window.is_starting());
        meter.around([&] {
            if (cancel_by_escape)
                QTest::keyClick(&window, Qt::Key_Escape);
            else
                fixture.click_toggle();
        });
        QVERIFY(!window.is_starting());
        QCOMPARE(widget<QPushButton>(window, "btn_toggle").text(), QStringLiteral("Start Control"));
        QVERIFY(widget<QLineEdit>(window, "txt_port").isEnabled());
        QTest::qWait(1200); // the link breaks the check off meanwhile
        longest_stall = meter.longest_ms();
    }
    if (server != Server::Gone) {
        // The cancelled start ends in nothing: neither control mode nor the box that the
        // check would have shown at its end.
        QTest::qWait(int(MountLink::CHECK_LIMIT.count()));
        QVERIFY(fixture.catcher.boxes.isEmpty());
    }
    QVERIFY(!window.in_control_mode());
    QCOMPARE(fixture.workers.captures_created, 0);
    qInfo("longest stall: %lld ms", longest_stall);
    QVERIFY2(longest_stall < STALL_LIMIT_MS, qPrintable(QString::number(longest_stall)));
}

void WindowResponsiveTest::leaving_against_a_server_that_fails_data() {
    QTest::addColumn<Leaving>("leaving");
    QTest::addColumn<StopPath>("stop_path");
    QTest::addColumn<QString>("direction"); // at the end; empty for a closed window
    const QString unconfirmed = QStringLiteral(
        "Direction: STOP NOT CONFIRMED\nThe mount may still be moving. Still trying...");
    QTest::newRow("Escape, dead server") << Leaving::Escape << StopPath::DeadServer << unconfirmed;
    QTest::newRow("stop button, dead server")
        << Leaving::Button << StopPath::DeadServer << unconfirmed;
    QTest::newRow("closing the window, dead server")
        << Leaving::Close << StopPath::DeadServer << QString();
    QTest::newRow("Escape, stalled session")
        << Leaving::Escape << StopPath::StalledSession << QStringLiteral("Direction: STOPPED");
    QTest::newRow("closing the window, stalled session")
        << Leaving::Close << StopPath::StalledSession << QString();
}

// The mount answers the start and the move; then the stop meets a server that fails, and
// whatever the link waits for, it waits for on its own thread.
void WindowResponsiveTest::leaving_against_a_server_that_fails() {
    QFETCH(Leaving, leaving);
    QFETCH(StopPath, stop_path);
    QFETCH(QString, direction);

    ControlFixture fixture;
    fixture.start_and_move_west();
    if (QTest::currentTestFailed())
        return;
    EkosProxyGUI& window = *fixture.window;
    RecordingIndiServer dead(RecordingIndiServer::Mode::NeverAccept);
    if (stop_path == StopPath::DeadServer) {
        // Pointed at the dead server as a new start would: the stop that follows goes there.
        window.mount_link().check_mount(QStringLiteral("127.0.0.1"), dead.port(),
                                        ControlFixture::MOUNT);
        QTest::qWait(1500); // the check's connect times out
    } else {
        fixture.server.stall_existing_connections();
    }

    StallMeter meter;
    meter.around([&] {
        switch (leaving) {
        case Leaving::Escape:
            QTest::keyClick(&window, Qt::Key_Escape);
            break;
        case Leaving::Button:
            fixture.click_toggle();
            break;
        case Leaving::Close:
            window.close();
            break;
        }
    });
    QVERIFY(!window.in_control_mode());
    if (!direction.isEmpty())
        QTRY_COMPARE_WITH_TIMEOUT(widget<QLabel>(window, "lbl_direction").text(), direction, 5000);
    else
        QTest::qWait(2500);
    if (stop_path == StopPath::StalledSession)
        QTRY_VERIFY(!fixture.server.moving());
    qInfo("longest stall: %lld ms", meter.longest_ms());
    QVERIFY2(meter.longest_ms() < STALL_LIMIT_MS, qPrintable(QString::number(meter.longest_ms())));
}

QTEST_MAIN(WindowResponsiveTest)
#include "test_window_responsive.moc"
