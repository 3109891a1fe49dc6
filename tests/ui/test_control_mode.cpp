// Control mode from the window's side: the refused starts, the start itself, the status
// labels, and every way out of it, each ending with the mount stopped.

#include "control_fixture.h"
#include "gui_test_support.h"
#include "tests/support/indi/recording_indi_server.h"
#include "ui/termination_signal_watcher.h"

#include <QLineEdit>
#include <QPushButton>
#include <QtTest>
#include <csignal>
#include <memory>

namespace {

const QString MOUSE = ControlFixture::SAVED_MOUSE;
const QString MOUNT = ControlFixture::MOUNT;

void verify_idle(const EkosProxyGUI& window) {
    QVERIFY(!window.in_control_mode());
    QCOMPARE(window.btn_toggle->text(), QStringLiteral("Start Control"));
    QVERIFY(window.btn_detect_mouse->isEnabled());
    QVERIFY(window.txt_device_name->isEnabled());
    QVERIFY(window.txt_host->isEnabled());
    QVERIFY(window.txt_port->isEnabled());
}

void verify_control_mode(const EkosProxyGUI& window) {
    QVERIFY(window.in_control_mode());
    QCOMPARE(window.btn_toggle->text(), QStringLiteral("Stop Control (Press ESC!)"));
    QVERIFY(!window.btn_detect_mouse->isEnabled());
    QVERIFY(!window.txt_device_name->isEnabled());
    QVERIFY(!window.txt_host->isEnabled());
    QVERIFY(!window.txt_port->isEnabled());
}

} // namespace

class ControlModeTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }
    void refused_start_data();
    void refused_start();
    void start_without_indi_server_uses_default_rates();
    void start_takes_rates_from_the_server();
    void start_shows_that_it_is_starting();
    void status_labels_follow_what_the_mount_got();
    void leaving_control_mode_data();
    void leaving_control_mode();
    void escape_while_idle_changes_nothing();
    void capture_error_stops_mount_before_the_box();
    void wrong_device_is_refused_with_a_warning();
    void missing_mouse_reported_by_the_real_worker();
    void second_start_keeps_the_tracking_belief();
    void failed_tracking_change_is_shown_and_keeps_the_belief();
    void closing_during_capture_stops_mount_after_the_worker();
    void closing_while_idle_sends_nothing();
    void termination_signal_restores_the_handler();
    void termination_signal_closes_an_open_box();
};

void ControlModeTest::refused_start_data() {
    QTest::addColumn<bool>("evdev_available");
    QTest::addColumn<QByteArray>("config_before");
    QTest::addColumn<QString>("name_field");
    QTest::addColumn<QString>("port_field");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("config_after");

    const QByteArray saved = config_text(QStringLiteral("Old Mount"), MOUSE);
    const QByteArray typed = config_text(QStringLiteral("New Mount"), MOUSE);
    const QString bad_name = QStringLiteral("Please enter a valid INDI mount name!");
    const QString bad_port = QStringLiteral("Invalid Port number!");

    // Each row breaks its own test and every later one, so the order of the tests shows.
    QTest::newRow("no input support, before all else")
        << false << QByteArray() << ""
        << "x"
        << "Error"
        << "The 'evdev' library is not available!" << QByteArray();
    QTest::newRow("no mouse, before the name") << true << QByteArray() << ""
                                               << "x"
                                               << "No Mouse Selected"
                                               << "First use the 'Select External Mouse' button to "
                                                  "choose which mouse you want to dedicate to "
                                                  "controlling the telescope!"
                                               << QByteArray();
    QTest::newRow("name of spaces, before the port, nothing saved")
        << true << saved << "   "
        << "x"
        << "Warning" << bad_name << saved;
    QTest::newRow("empty port, name already saved") << true << saved << " New Mount "
                                                    << ""
                                                    << "Warning" << bad_port << typed;
    QTest::newRow("port with letters") << true << saved << "New Mount"
                                       << "76a4"
                                       << "Warning" << bad_port << typed;
    QTest::newRow("port with a space inside") << true << saved << "New Mount"
                                              << "76 24"
                                              << "Warning" << bad_port << typed;
    QTest::newRow("port with two signs") << true << saved << "New Mount"
                                         << "+-7624"
                                         << "Warning" << bad_port << typed;
}

void ControlModeTest::refused_start() {
    QFETCH(bool, evdev_available);
    QFETCH(QByteArray, config_before);
    QFETCH(QString, name_field);
    QFETCH(QString, port_field);
    QFETCH(QString, title);
    QFETCH(QString, text);
    QFETCH(QByteArray, config_after);

    ScratchWorkingDirectory directory;
    if (!config_before.isNull())
        directory.write_config_file(config_before);
    RecordingIndiServer server;
    FakeWorkers workers;
    ModalBoxCatcher catcher;
    EkosProxyGUI window(PlatformFacts{evdev_available, true}, workers.factory());
    catcher.boxes.clear(); // the start-up box
    window.txt_device_name->setText(name_field);
    window.txt_host->setText(QStringLiteral(" localhost "));
    window.txt_port->setText(port_field);

    window.toggle_proxy();

    QCOMPARE(catcher.boxes.size(), 1);
    QCOMPARE(catcher.boxes.first().icon, QMessageBox::Warning);
    QCOMPARE(catcher.boxes.first().title, title);
    QCOMPARE(catcher.boxes.first().text, text);
    window.wait_for_saved_settings();
    QCOMPARE(directory.config_file(), config_after);
    QVERIFY(!window.is_starting());
    QTest::qWait(100);
    QCOMPARE(workers.captures_created, 0);
    verify_idle(window);
    QCOMPARE(window.lbl_slew_name->text(), QStringLiteral("—"));
    if (text == QLatin1String("Invalid Port number!")) {
        // The steps before the port stay done: a mouse selected now is saved with this name.
        QCOMPARE(window.mount_device_name(), QStringLiteral("New Mount"));
    }
}

void ControlModeTest::start_without_indi_server_uses_default_rates() {
    ScratchWorkingDirectory directory;
    directory.write_config_file(config_text(QStringLiteral("Old Mount"), MOUSE));
    RefusingPort nothing_listens;
    FakeWorkers workers;
    ModalBoxCatcher catcher;
    EkosProxyGUI window(quiet_facts(), workers.factory());
    window.exit_stop_limit = std::chrono::milliseconds(100);
    window.txt_device_name->setText(QStringLiteral("  Mount Two "));
    window.txt_port->setText(QStringLiteral("+%1").arg(nothing_listens.port()));

    window.toggle_proxy();

    QTRY_VERIFY(window.in_control_mode());
    QVERIFY(catcher.boxes.isEmpty());
    verify_control_mode(window);
    QCOMPARE(window.lbl_slew_name->text(), QStringLiteral("2x (Centering)"));
    QCOMPARE(window.mount_device_name(), QStringLiteral("Mount Two"));
    window.wait_for_saved_settings();
    QCOMPARE(directory.config_file(), config_text(QStringLiteral("Mount Two"), MOUSE));
    QCOMPARE(workers.last_capture->target_device_path, MOUSE);

    // Nothing confirms the stop: the window says so, in red, instead of "STOPPED".
    window.toggle_proxy();
    verify_idle(window);
    QTRY_COMPARE(window.lbl_direction->text(),
                 QStringLiteral("Direction: STOP NOT CONFIRMED\nThe mount may still be moving. "
                                "Still trying..."));
    QCOMPARE(window.lbl_direction->styleSheet(),
             QStringLiteral("font-size: 16px; font-weight: bold; color: #f38ba8;"));
}

void ControlModeTest::start_takes_rates_from_the_server() {
    ControlFixture fixture;
    fixture.start();

    verify_control_mode(*fixture.window);
    QCOMPARE(fixture.window->lbl_slew_name->text(), QStringLiteral("Medium"));
    QCOMPARE(fixture.received(1), QStringList{SLEW_RATE_QUERY});
    QCOMPARE(devices_of(fixture.server.messages()), QStringList{MOUNT});
    QCOMPARE(fixture.workers.captures_created, 1);
    QVERIFY(fixture.workers.last_capture->isRunning());
}

void ControlModeTest::start_shows_that_it_is_starting() {
    ControlFixture fixture;
    fixture.server.reply_with({}); // the slew rates never come: discovery waits its 3 s
    fixture.click_toggle();

    EkosProxyGUI& window = *fixture.window;
    QVERIFY(window.is_starting());
    QVERIFY(!window.in_control_mode());
    QCOMPARE(window.btn_toggle->text(), QStringLiteral("Starting... (click or ESC to cancel)"));
    QVERIFY(!window.btn_detect_mouse->isEnabled());
    QVERIFY(!window.txt_port->isEnabled());
    QCOMPARE(fixture.workers.captures_created, 0);

    QTRY_VERIFY_WITH_TIMEOUT(window.in_control_mode(), 6000);
    QVERIFY(!window.is_starting());
    verify_control_mode(window);
    QCOMPARE(window.lbl_slew_name->text(), QStringLiteral("2x (Centering)"));
}

void ControlModeTest::status_labels_follow_what_the_mount_got() {
    ControlFixture fixture;
    fixture.start();
    EkosProxyGUI& window = *fixture.window;
    fixture.workers.last_capture->perform([](FakeCaptureThread&, MountRequests& mount) {
        mount.move(Motion::North);
        mount.step_slew_rate(1);
        mount.toggle_tracking();
    });
    QTRY_COMPARE(window.lbl_tracking->text(), QStringLiteral("Tracking: ON"));
    QCOMPARE(window.lbl_direction->text(), QStringLiteral("Direction: NORTH / UP"));
    QCOMPARE(window.lbl_slew_name->text(), QStringLiteral("Fast"));
    QCOMPARE(window.lbl_tracking->styleSheet(),
             QStringLiteral("font-size: 13px; font-weight: bold; color: #a6e3a1;"));

    fixture.workers.last_capture->perform(
        [](FakeCaptureThread&, MountRequests& mount) { mount.toggle_tracking(); });
    QTRY_COMPARE(window.lbl_tracking->text(), QStringLiteral("Tracking: OFF"));
    fixture.workers.last_capture->perform(
        [](FakeCaptureThread&, MountRequests& mount) { mount.stop(); });
    // "STOPPED" once the mount itself reports no motion.
    QTRY_COMPARE(window.lbl_direction->text(), QStringLiteral("Direction: STOPPED (Stop)"));
    QCOMPARE(fixture.server.motion_queries(), 1);
    QCOMPARE(window.lbl_tracking->styleSheet(),
             QStringLiteral("font-size: 13px; font-weight: bold; color: #f38ba8;"));
    verify_control_mode(window);
    QCOMPARE(
        fixture.received(8),
        (QStringList{
            SLEW_RATE_QUERY, QStringLiteral("TELESCOPE_MOTION_NS MOTION_NORTH=On MOTION_SOUTH=Off"),
            QStringLiteral("TELESCOPE_SLEW_RATE RATE_SLOW=Off RATE_MEDIUM=Off RATE_FAST=On"),
            QStringLiteral("TELESCOPE_TRACK_STATE TRACK_ON=On TRACK_OFF=Off"),
            QStringLiteral("TELESCOPE_TRACK_STATE TRACK_ON=Off TRACK_OFF=On"), STOP_NS, STOP_WE,
            MOTION_QUERY}));
}

void ControlModeTest::leaving_control_mode_data() {
    QTest::addColumn<bool>("by_escape");
    QTest::newRow("Escape key") << true;
    QTest::newRow("stop button") << false;
}

void ControlModeTest::leaving_control_mode() {
    QFETCH(bool, by_escape);
    ControlFixture fixture;
    fixture.start_and_move_west();
    EkosProxyGUI& window = *fixture.window;
    fixture.workers.last_capture->perform([](FakeCaptureThread&, MountRequests& mount) {
        mount.step_slew_rate(1);
        mount.toggle_tracking();
    });
    QTRY_COMPARE(window.lbl_tracking->text(), QStringLiteral("Tracking: ON"));
    const FakeCaptureThread* worker = fixture.workers.last_capture;

    if (by_escape) {
        // Other keys leave control mode alone; Escape reaches the window from the focused button.
        QTest::keyClick(window.btn_toggle, Qt::Key_A);
        verify_control_mode(window);
        QTest::keyClick(window.btn_toggle, Qt::Key_Escape);
    } else {
        fixture.click_toggle();
    }

    QVERIFY(worker->stop_requested());
    verify_idle(window);
    QTRY_COMPARE(window.lbl_direction->text(), QStringLiteral("Direction: STOPPED"));
    QCOMPARE(fixture.received(7),
             (QStringList{
                 SLEW_RATE_QUERY, MOVE_WEST,
                 QStringLiteral("TELESCOPE_SLEW_RATE RATE_SLOW=Off RATE_MEDIUM=Off RATE_FAST=On"),
                 QStringLiteral("TELESCOPE_TRACK_STATE TRACK_ON=On TRACK_OFF=Off"), STOP_NS,
                 STOP_WE, MOTION_QUERY}));
    QCOMPARE(window.lbl_tracking->text(), QStringLiteral("Tracking: ON"));
    QCOMPARE(window.lbl_slew_name->text(), QStringLiteral("Fast"));
    QVERIFY(fixture.catcher.boxes.isEmpty());
}

void ControlModeTest::escape_while_idle_changes_nothing() {
    ControlFixture fixture;
    QTest::keyClick(fixture.window.get(), Qt::Key_Escape);
    QTest::qWait(200);

    QCOMPARE(fixture.server.accepted_count(), 0);
    QCOMPARE(fixture.window->lbl_direction->text(), QStringLiteral("Direction: STOPPED (Stop)"));
    verify_idle(*fixture.window);
    QVERIFY(fixture.catcher.boxes.isEmpty());
}

void ControlModeTest::capture_error_stops_mount_before_the_box() {
    QStringList heard_while_box_open;
    QString button_while_box_open;
    std::unique_ptr<ControlFixture> fixture;
    fixture = std::make_unique<ControlFixture>([&](QMessageBox&) {
        heard_while_box_open = fixture->received(5);
        button_while_box_open = fixture->window->btn_toggle->text();
        return true;
    });
    fixture->start_and_move_west();
    fixture->workers.last_capture->fail(QStringLiteral("evdev error: No such device"));

    QTRY_COMPARE(fixture->catcher.boxes.size(), 1);
    const SeenBox& box = fixture->catcher.boxes.first();
    QCOMPARE(box.icon, QMessageBox::Critical);
    QCOMPARE(box.title, QStringLiteral("Error"));
    QCOMPARE(box.text, QStringLiteral("evdev error: No such device"));
    QCOMPARE(box.parent, fixture->window.get());
    // The worker asked for the stop before it reported; the window's own request joined it.
    QCOMPARE(heard_while_box_open,
             (QStringList{SLEW_RATE_QUERY, MOVE_WEST, STOP_NS, STOP_WE, MOTION_QUERY}));
    QCOMPARE(button_while_box_open, QStringLiteral("Start Control"));

    verify_idle(*fixture->window);
    QTRY_COMPARE(fixture->window->lbl_direction->text(), QStringLiteral("Direction: STOPPED"));
    QTest::qWait(100);
    QCOMPARE(fixture->server.messages().size(), 5); // one stop, not two
}

void ControlModeTest::wrong_device_is_refused_with_a_warning() {
    ControlFixture fixture;
    fixture.start();
    fixture.workers.last_capture->perform([](FakeCaptureThread& worker, MountRequests& mount) {
        mount.stop();
        emit worker.not_a_mouse(QStringLiteral("AT Translated Set 2 keyboard"));
        worker.end();
    });

    QTRY_COMPARE(fixture.catcher.boxes.size(), 1);
    const SeenBox& box = fixture.catcher.boxes.first();
    QCOMPARE(box.icon, QMessageBox::Warning);
    QCOMPARE(box.title, QStringLiteral("Not a Mouse"));
    QCOMPARE(box.text,
             QStringLiteral("The saved device /dev/input/event5 (\"AT Translated Set 2 keyboard\") "
                            "has no left button, so it was not taken.\nDevice numbers can change "
                            "when the computer starts: use the 'Select External Mouse' button to "
                            "choose the mouse again."));
    verify_idle(*fixture.window);
}

void ControlModeTest::missing_mouse_reported_by_the_real_worker() {
    ControlFixture fixture({}, [](FakeWorkers&) { return WorkerFactory::real(); });
    fixture.window->mouse_path = QStringLiteral("/dev/input/no-such-event99");
    fixture.click_toggle();

    QTRY_COMPARE(fixture.catcher.boxes.size(), 1);
    QCOMPARE(fixture.catcher.boxes.first().title, QStringLiteral("Error"));
    QCOMPARE(fixture.catcher.boxes.first().text,
             QStringLiteral(
                 "Selected mouse not found (/dev/input/event* error).\nCheck the connection!"));
    verify_idle(*fixture.window);
    // Nothing is known of the mount at the first start: the stop goes out and is read back.
    QCOMPARE(fixture.received(4), (QStringList{SLEW_RATE_QUERY, STOP_NS, STOP_WE, MOTION_QUERY}));
    QTRY_COMPARE(fixture.window->lbl_direction->text(), QStringLiteral("Direction: STOPPED"));
}

void ControlModeTest::second_start_keeps_the_tracking_belief() {
    ControlFixture fixture;
    const auto toggle_tracking = [](FakeCaptureThread&, MountRequests& mount) {
        mount.toggle_tracking();
    };
    fixture.start();
    fixture.workers.last_capture->perform(toggle_tracking);
    QTRY_COMPARE(fixture.window->lbl_tracking->text(), QStringLiteral("Tracking: ON"));
    fixture.click_toggle();

    fixture.start();
    QCOMPARE(fixture.workers.captures_created, 2);
    QCOMPARE(fixture.window->lbl_tracking->text(), QStringLiteral("Tracking: ON"));
    fixture.workers.last_capture->perform(toggle_tracking);
    QTRY_COMPARE(fixture.window->lbl_tracking->text(), QStringLiteral("Tracking: OFF"));

    // Every start asks for the rates again; the second middle click switches tracking off.
    QCOMPARE(fixture.received(7),
             (QStringList{SLEW_RATE_QUERY,
                          QStringLiteral("TELESCOPE_TRACK_STATE TRACK_ON=On TRACK_OFF=Off"),
                          STOP_NS, STOP_WE, MOTION_QUERY, SLEW_RATE_QUERY,
                          QStringLiteral("TELESCOPE_TRACK_STATE TRACK_ON=Off TRACK_OFF=On")}));
}

void ControlModeTest::failed_tracking_change_is_shown_and_keeps_the_belief() {
    ControlFixture fixture;
    fixture.start();
    EkosProxyGUI& window = *fixture.window;
    const auto toggle_tracking = [](FakeCaptureThread&, MountRequests& mount) {
        mount.toggle_tracking();
    };
    // The server now takes every command in but never says it has it.
    fixture.server.swallow_connections(true);
    fixture.workers.last_capture->perform(toggle_tracking);
    QTRY_COMPARE_WITH_TIMEOUT(window.lbl_tracking->text(),
                              QStringLiteral("Tracking: OFF (change failed)"), 5000);
    QCOMPARE(window.lbl_tracking->styleSheet(),
             QStringLiteral("font-size: 13px; font-weight: bold; color: #f38ba8;"));

    // The belief is still "off": the next click asks for tracking on again.
    fixture.server.swallow_connections(false);
    fixture.workers.last_capture->perform(toggle_tracking);
    QTRY_COMPARE(window.lbl_tracking->text(), QStringLiteral("Tracking: ON"));
    QCOMPARE(summarize(fixture.server.messages()).last(),
             QStringLiteral("TELESCOPE_TRACK_STATE TRACK_ON=On TRACK_OFF=Off"));
}

void ControlModeTest::closing_during_capture_stops_mount_after_the_worker() {
    ControlFixture fixture;
    fixture.start_and_move_west();
    // A request the worker still makes while it is being stopped.
    fixture.workers.last_capture->on_stop(
        [](FakeCaptureThread&, MountRequests& mount) { mount.move(Motion::North); });
    const FakeCaptureThread* worker = fixture.workers.last_capture;

    QVERIFY(fixture.window->close());

    QVERIFY(worker->stop_requested());
    // The stop comes last and the mount confirms it; the late move never overtakes it. (The
    // server keeps a connection once the client has closed it: the read-back's comes last.)
    const auto last_three = [&fixture] {
        const QStringList heard = summarize(fixture.server.messages());
        return heard.mid(heard.size() - 3);
    };
    QTRY_COMPARE(last_three(), (QStringList{STOP_NS, STOP_WE, MOTION_QUERY}));
    QCOMPARE(fixture.server.motion_queries(), 1);
    QVERIFY(!fixture.server.mount_moving());
}

void ControlModeTest::closing_while_idle_sends_nothing() {
    ControlFixture fixture;
    fixture.start_and_move_west();
    fixture.click_toggle();
    QCOMPARE(fixture.received(5).size(), 5);
    QTRY_COMPARE(fixture.window->lbl_direction->text(), QStringLiteral("Direction: STOPPED"));

    QVERIFY(fixture.window->close());
    fixture.window.reset(); // the program's end, with its last effort for a stop
    QCOMPARE(fixture.server.accepted_count(), 5);
}

void ControlModeTest::termination_signal_restores_the_handler() {
    ControlFixture fixture;
    struct sigaction before = {};
    sigaction(SIGTERM, nullptr, &before);
    {
        TerminationSignalWatcher watcher(*fixture.window);
        struct sigaction installed = {};
        sigaction(SIGTERM, nullptr, &installed);
        QVERIFY(installed.sa_handler != before.sa_handler);
    }
    // The watcher gives the signal back to its previous handler.
    struct sigaction now = {};
    sigaction(SIGTERM, nullptr, &now);
    QVERIFY(now.sa_handler == before.sa_handler);
}

void ControlModeTest::termination_signal_closes_an_open_box() {
    ControlFixture fixture([](QMessageBox&) {
        raise(SIGTERM);
        return false; // left for the signal to close
    });
    TerminationSignalWatcher watcher(*fixture.window);
    fixture.start_and_move_west();
    fixture.workers.last_capture->fail(QStringLiteral("evdev error: No such device"));

    QTRY_VERIFY(!fixture.window->isVisible());
    QTRY_VERIFY(!QApplication::activeModalWidget());
    QCOMPARE(fixture.catcher.boxes.size(), 1);
    QCOMPARE(fixture.received(5),
             (QStringList{SLEW_RATE_QUERY, MOVE_WEST, STOP_NS, STOP_WE, MOTION_QUERY}));
    QCOMPARE(fixture.window->btn_toggle->text(), QStringLiteral("Start Control"));
}

QTEST_MAIN(ControlModeTest)
#include "test_control_mode.moc"
