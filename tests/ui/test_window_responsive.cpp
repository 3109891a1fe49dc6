// The window thread never waits on the network: starting against servers that stay silent,
// never accept or are gone, and leaving control mode against a dead one, the event loop
// keeps turning. A timer on the window thread measures its longest stall; a wait on any
// socket time-out would show as a second or more.

#include "control_fixture.h"
#include "gui_test_support.h"
#include "tests/support/indi/recording_indi_server.h"

#include <QElapsedTimer>
#include <QtTest>

namespace {

constexpr qint64 STALL_LIMIT_MS = 50;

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

enum class Server { Silent, NeverAccepts, Gone };

std::unique_ptr<RecordingIndiServer> make_server(Server kind) {
    switch (kind) {
    case Server::Silent: {
        auto server = std::make_unique<RecordingIndiServer>();
        server->reply_with({}); // reads, answers nothing, closes only when the client does
        return server;
    }
    case Server::NeverAccepts:
        return std::make_unique<RecordingIndiServer>(RecordingIndiServer::Mode::NeverAccept);
    case Server::Gone:
        break;
    }
    return nullptr;
}

enum class Leaving { Escape, Button, Close };

} // namespace

Q_DECLARE_METATYPE(Server)
Q_DECLARE_METATYPE(Leaving)

class WindowResponsiveTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }
    void start_and_its_cancel_data();
    void start_and_its_cancel();
    void leaving_against_a_dead_server_data();
    void leaving_against_a_dead_server();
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
    const std::unique_ptr<RecordingIndiServer> peer = make_server(server);
    RefusingPort gone;
    fixture.window->txt_port->setText(QString::number(peer ? peer->port() : gone.port()));
    EkosProxyGUI& window = *fixture.window;

    StallMeter meter;
    meter.around([&] { fixture.click_toggle(); });
    QVERIFY(window.is_starting() || window.in_control_mode());
    QTest::qWait(300); // the discovery is under way on the link's thread
    if (window.is_starting()) {
        meter.around([&] {
            if (cancel_by_escape)
                QTest::keyClick(&window, Qt::Key_Escape);
            else
                fixture.click_toggle();
        });
        QVERIFY(!window.is_starting());
        QCOMPARE(window.btn_toggle->text(), QStringLiteral("Start Control"));
        QVERIFY(window.txt_port->isEnabled());
        // The cancelled start never turns into control mode.
        QTest::qWait(1200);
        QVERIFY(!window.in_control_mode());
        QCOMPARE(fixture.workers.captures_created, 0);
    } else {
        // Refused at once: control mode with the default rates, and out again.
        meter.around([&] { fixture.click_toggle(); });
    }
    qInfo("longest stall: %lld ms", meter.longest_ms());
    QVERIFY2(meter.longest_ms() < STALL_LIMIT_MS, qPrintable(QString::number(meter.longest_ms())));
}

void WindowResponsiveTest::leaving_against_a_dead_server_data() {
    QTest::addColumn<Leaving>("leaving");
    QTest::newRow("Escape") << Leaving::Escape;
    QTest::newRow("stop button") << Leaving::Button;
    QTest::newRow("closing the window") << Leaving::Close;
}

// The server answers the start and the move, then stops accepting anything: every try of
// the stop waits out its connect time-out on the link's thread, never on the window's.
void WindowResponsiveTest::leaving_against_a_dead_server() {
    QFETCH(Leaving, leaving);

    ControlFixture fixture;
    fixture.start_and_move_west();
    EkosProxyGUI& window = *fixture.window;
    RecordingIndiServer dead(RecordingIndiServer::Mode::NeverAccept);
    // Pointed at the dead server as a new start would: the stop that follows goes there.
    fixture.window->mount_link->check_mount(QStringLiteral("127.0.0.1"), dead.port(),
                                            ControlFixture::MOUNT);
    QTest::qWait(1500); // the check's connect times out; then the link is idle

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
    if (leaving != Leaving::Close) {
        QTRY_COMPARE_WITH_TIMEOUT(window.lbl_direction->text(),
                                  QStringLiteral("Direction: STOP NOT CONFIRMED\nThe mount may "
                                                 "still be moving. Still trying..."),
                                  5000);
    } else {
        QTest::qWait(2500);
    }
    qInfo("longest stall: %lld ms", meter.longest_ms());
    QVERIFY2(meter.longest_ms() < STALL_LIMIT_MS, qPrintable(QString::number(meter.longest_ms())));
}

QTEST_MAIN(WindowResponsiveTest)
#include "test_window_responsive.moc"
