// Control mode from the window's side: the refused starts, the start itself, the status
// labels as the mount reports them, and every way out of it, each ending with the mount
// stopped.

#include "control_fixture.h"
#include "gui_test_support.h"
#include "tests/support/indi/diagnostics_capture.h"
#include "ui/elided_label.h"
#include "ui/termination_signal_watcher.h"

#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QtTest>
#include <csignal>
#include <memory>

namespace {

const QString MOUSE = ControlFixture::SAVED_MOUSE;
const QString MOUNT = ControlFixture::MOUNT;
// Commands as summarize() writes them, compared as whole strings: the order of the members and
// both their values count.
const QString TRACKING_ON = QStringLiteral("TELESCOPE_TRACK_STATE TRACK_ON=On TRACK_OFF=Off");
const QString TRACKING_OFF = QStringLiteral("TELESCOPE_TRACK_STATE TRACK_ON=Off TRACK_OFF=On");
const QString MOVE_NORTH = QStringLiteral("TELESCOPE_MOTION_NS MOTION_NORTH=On MOTION_SOUTH=Off");
const QString TRACKING_ON_STYLE =
    QStringLiteral("font-size: 13px; font-weight: bold; color: #a6e3a1;");
const QString TRACKING_OFF_STYLE =
    QStringLiteral("font-size: 13px; font-weight: bold; color: #f38ba8;");

// The simulator's rates, the third one on at its start.
QString rate_command(int index) {
    // Builds the whole switch vector, with one rate on: index 3 gives "TELESCOPE_SLEW_RATE 1x=Off
    // 2x=Off 3x=Off 4x=On". The index counts from 0, the member names from 1. The labels the
    // window shows for the four are Guide, Centering, Find and Max.
    QStringList parts{QStringLiteral("TELESCOPE_SLEW_RATE")};
    for (int i = 0; i < 4; ++i)
        parts << QStringLiteral("%1x=%2").arg(i + 1).arg(i == index ? QLatin1String("On")
                                                                    : QLatin1String("Off"));
    return parts.join(QLatin1Char(' '));
}

// Idle means neither in control mode nor on the way there, with the fields open for typing again.
// A failed check returns from this helper alone: the test is marked as failed, but the caller's
// next lines still run.
void verify_idle(const EkosProxyGUI& window) {
    QVERIFY(!window.in_control_mode());
    QVERIFY(!window.is_starting());
    QCOMPARE(widget<QPushButton>(window, "btn_toggle").text(), QStringLiteral("Start Control"));
    QVERIFY(widget<QPushButton>(window, "btn_detect_mouse").isEnabled());
    QVERIFY(widget<QLineEdit>(window, "txt_device_name").isEnabled());
    QVERIFY(widget<QLineEdit>(window, "txt_host").isEnabled());
    QVERIFY(widget<QLineEdit>(window, "txt_port").isEnabled());
}

// The counterpart of verify_idle(): the inputs are locked so that the mount, the server and the
// mouse cannot be changed under a running worker. The button's text differs from the one shown
// while starting, so a start that is still waiting does not pass.
void verify_control_mode(const EkosProxyGUI& window) {
    QVERIFY(window.in_control_mode());
    QCOMPARE(widget<QPushButton>(window, "btn_toggle").text(),
             QStringLiteral("Stop Control (Press ESC!)"));
    QVERIFY(!widget<QPushButton>(window, "btn_detect_mouse").isEnabled());
    QVERIFY(!widget<QLineEdit>(window, "txt_device_name").isEnabled());
    QVERIFY(!widget<QLineEdit>(window, "txt_host").isEnabled());
    QVERIFY(!widget<QLineEdit>(window, "txt_port").isEnabled());
}

// Labels whose text is read as markup, by their text.
QStringList labels_not_plain(const EkosProxyGUI& window) {
    // Returns the texts rather than a bool, so that a failed comparison with an empty list prints
    // which labels are wrong. findChildren() searches the whole tree of widgets, so labels inside
    // nested layouts and frames are covered.
    QStringList found;
    for (const QLabel* label : window.findChildren<QLabel*>()) {
        if (label->textFormat() != Qt::PlainText)
            found << label->text();
    }
    return found;
}

QString server_of(const FakeMountServer& server) {
    return QStringLiteral("127.0.0.1:%1").arg(server.port());
}

enum class Refusal { NoServer, UnknownMount, NotConnected };

} // namespace

// Lets QFETCH and addColumn carry the enum through QVariant. The macro specialises a Qt template
// and so must stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(Refusal)

class ControlModeTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }
    void refused_start_data();
    void refused_start();
    void start_refused_by_the_server_data();
    void start_refused_by_the_server();
    void corrected_name_after_an_unknown_one_starts_at_once();
    void start_shows_the_mounts_own_state();
    void start_shows_that_it_is_starting();
    void start_waits_for_the_last_worker_to_let_go();
    void status_labels_follow_what_the_mount_did();
    void another_clients_changes_show_and_commands_start_from_them();
    void a_position_that_cannot_be_right_is_shown_unknown_and_said_once();
    void server_text_is_shown_as_plain_text_data();
    void server_text_is_shown_as_plain_text();
    void leaving_control_mode_data();
    void leaving_control_mode();
    void escape_while_idle_changes_nothing();
    void capture_error_stops_mount_before_the_box();
    void wrong_device_is_refused_with_a_warning();
    void missing_mouse_reported_by_the_real_worker();
    void tracking_is_what_the_mount_says_across_starts();
    void failed_tracking_change_data();
    void failed_tracking_change();
    void parked_mount_refuses_moves();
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

    // The two possible file contents differ in the mount's name alone, so config_after tells
    // whether the typed name was saved before the start was refused.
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
    // The name is trimmed before it is tested, so spaces count as empty. The port is wrong as
    // well, yet the box is about the name, and the old settings stay in the file.
    QTest::newRow("name of spaces, before the port, nothing saved")
        << true << saved << "   "
        << "x"
        << "Warning" << bad_name << saved;
    // The name passes and is saved trimmed, as "New Mount", before the port is looked at. That is
    // why this row and the next ones expect `typed` although the start is refused.
    QTest::newRow("empty port, name already saved") << true << saved << " New Mount "
                                                    << ""
                                                    << "Warning" << bad_port << typed;
    QTest::newRow("port with letters") << true << saved << "New Mount"
                                       << "76a4"
                                       << "Warning" << bad_port << typed;
    QTest::newRow("port with a space inside") << true << saved << "New Mount"
                                              << "76 24"
                                              << "Warning" << bad_port << typed;
    // One leading sign is accepted, as the "+" before the port in start_refused_by_the_server()
    // shows; two are not.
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
    FakeWorkers workers;
    ModalBoxCatcher catcher;
    EkosProxyGUI window(PlatformFacts{evdev_available, true}, workers.factory());
    catcher.boxes.clear(); // the start-up box
    widget<QLineEdit>(window, "txt_device_name").setText(name_field);
    widget<QLineEdit>(window, "txt_host").setText(QStringLiteral(" localhost "));
    widget<QLineEdit>(window, "txt_port").setText(port_field);

    window.toggle_control_mode();

    QCOMPARE(catcher.boxes.size(), 1);
    QCOMPARE(catcher.boxes.first().icon, QMessageBox::Warning);
    QCOMPARE(catcher.boxes.first().title, title);
    QCOMPARE(catcher.boxes.first().text, text);
    QCOMPARE(catcher.boxes.first().text_format, Qt::PlainText);
    window.wait_for_saved_settings();
    QCOMPARE(directory.config_file(), config_after);
    QVERIFY(!window.is_starting());
    QTest::qWait(100);
    QCOMPARE(workers.captures_created, 0);
    verify_idle(window);
    QCOMPARE(widget<QLabel>(window, "lbl_slew_name").text(), QStringLiteral("—"));
    if (text == QLatin1String("Invalid Port number!")) {
        // The steps before the port stay done: a mouse selected now is saved with this name.
        QCOMPARE(window.mount_device_name(), QStringLiteral("New Mount"));
    }
}

void ControlModeTest::start_refused_by_the_server_data() {
    QTest::addColumn<Refusal>("refusal");
    QTest::addColumn<QString>("typed_name");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text"); // %1: the server's address

    QTest::newRow("no INDI server")
        << Refusal::NoServer << "  Mount Two "
        << "No INDI Server"
        << "Could not reach the INDI server at %1: Connection refused.\n\n"
           "Start the INDI server (Ekos starts it with a profile) and check the address and "
           "port, then start again.";
    // The other device's name is markup, shown as it is.
    QTest::newRow("unknown mount: the server's devices listed")
        << Refusal::UnknownMount << "Mount Two"
        << "Unknown Mount"
        << "The INDI server at %1 has no device named \"Mount Two\".\n\n"
           "Devices on this server:\n\"Mount One\"\n\"<i>CCD</i><img src=x>\"\n\n"
           "Type the mount's name as Ekos shows it, then start again.";
    QTest::newRow("driver not connected to the mount")
        << Refusal::NotConnected << "Mount One"
        << "Mount Not Connected"
        << "The driver of \"Mount One\" on %1 is not connected to the mount.\n\n"
           "Connect it in Ekos (or in INDI's control panel), then start again.";
}

// The start goes on only against a mount that is there to be moved: otherwise a box says
// why, the mouse is never taken, and the window is idle again.
void ControlModeTest::start_refused_by_the_server() {
    // Each row spoils one thing about the server or the typed fields, then makes an ordinary start
    // by a click. The mount check runs on the link's thread, so unlike in refused_start() the box
    // comes later and has to be waited for.
    QFETCH(Refusal, refusal);
    QFETCH(QString, typed_name);
    QFETCH(QString, title);
    QFETCH(QString, text);

    ControlFixture fixture;
    EkosProxyGUI& window = *fixture.window;
    RefusingPort nothing_listens;
    QString server = server_of(fixture.server);
    switch (refusal) {
    case Refusal::NoServer:
        // Replaces the port the fixture typed in. RefusingPort keeps the port bound for the whole
        // test, so no other program can start listening there and turn the refusal into something
        // else.
        widget<QLineEdit>(window, "txt_port")
            .setText(QStringLiteral("+%1").arg(nothing_listens.port()));
        server = QStringLiteral("127.0.0.1:%1").arg(nothing_listens.port());
        break;
    case Refusal::UnknownMount:
        // Added beside the fixture's own mount, so the box must list two names. One looks like
        // HTML, and the check for Qt::PlainText below is what shows that it is not rendered.
        fixture.server.add_other_device(QStringLiteral("<i>CCD</i><img src=x>"));
        break;
    case Refusal::NotConnected:
        // The driver still answers and its name matches, so the one thing wrong is the link
        // between driver and mount.
        fixture.server.set_connected(false);
        QVERIFY(!fixture.server.connected());
        break;
    }
    widget<QLineEdit>(window, "txt_device_name").setText(typed_name);

    fixture.click_toggle();
    // Holds directly after the click because the answer arrives through the event loop, which has
    // not run since.
    QVERIFY(window.is_starting());

    QTRY_COMPARE_WITH_TIMEOUT(fixture.catcher.boxes.size(), 1, ControlFixture::START_LIMIT_MS);
    const SeenBox& box = fixture.catcher.boxes.first();
    QCOMPARE(box.icon, QMessageBox::Warning);
    QCOMPARE(box.title, title);
    QCOMPARE(box.text, text.arg(server));
    QCOMPARE(box.parent, &window);
    QCOMPARE(box.text_format, Qt::PlainText);
    verify_idle(window);
    QTest::qWait(100);
    QCOMPARE(fixture.workers.captures_created, 0);
    QCOMPARE(widget<QLabel>(window, "lbl_direction").text(),
             QStringLiteral("Direction: STOPPED (Stop)"));
    // The typed name is the one saved, as with every start.
    QCOMPARE(window.mount_device_name(), typed_name.trimmed());
    window.wait_for_saved_settings();
    QCOMPARE(fixture.directory.config_file(), config_text(typed_name.trimmed(), MOUSE));
    // The server did receive the link's questions in some rows, but commands_of() keeps just the
    // "new..." elements: a refused start must ask the mount to do nothing.
    QCOMPARE(fixture.commands(), QStringList());
    QVERIFY(!fixture.server.moving());
}

void ControlModeTest::corrected_name_after_an_unknown_one_starts_at_once() {
    ControlFixture fixture;
    EkosProxyGUI& window = *fixture.window;
    widget<QLineEdit>(window, "txt_device_name").setText(QStringLiteral("Mount Two"));
    fixture.click_toggle();
    QTRY_COMPARE_WITH_TIMEOUT(fixture.catcher.boxes.size(), 1, ControlFixture::START_LIMIT_MS);
    QCOMPARE(fixture.catcher.boxes.first().title, QStringLiteral("Unknown Mount"));
    verify_idle(window);

    widget<QLineEdit>(window, "txt_device_name").setText(MOUNT);
    fixture.start();

    verify_control_mode(window);
    QCOMPARE(fixture.catcher.boxes.size(), 1);
    QCOMPARE(fixture.workers.captures_created, 1);
    QCOMPARE(link_state_text(window),
             QStringLiteral("Mount: ready (%1)").arg(server_of(fixture.server)));
    fixture.perform([](MountRequests& mount) { mount.move(Motion::West); });
    QTRY_VERIFY(fixture.server.moving());
}

// The labels show the mount as its driver tells it, not what the window last asked for.
void ControlModeTest::start_shows_the_mounts_own_state() {
    ControlFixture fixture;
    fixture.server.set_tracking(true);
    fixture.server.set_slew_rate(1);
    fixture.server.set_pier_side(FakeMountServer::PierSide::West);
    EkosProxyGUI& window = *fixture.window;
    // Nothing said of the mount before a session has told it.
    QCOMPARE(widget<QLabel>(window, "lbl_tracking").text(), QStringLiteral("Tracking: —"));
    QCOMPARE(widget<QLabel>(window, "lbl_slew_name").text(), QStringLiteral("—"));

    fixture.start();

    verify_control_mode(window);
    QCOMPARE(widget<QLabel>(window, "lbl_slew_name").text(), QStringLiteral("Centering"));
    QCOMPARE(widget<QLabel>(window, "lbl_tracking").text(), QStringLiteral("Tracking: ON"));
    QCOMPARE(widget<QLabel>(window, "lbl_tracking").styleSheet(), TRACKING_ON_STYLE);
    QCOMPARE(link_state_text(window),
             QStringLiteral("Mount: ready (%1)").arg(server_of(fixture.server)));
    QCOMPARE(widget<QLabel>(window, "lbl_position").text(),
             QStringLiteral("RA 06h 00m 00s   Dec +45° 00′ 00″   Pier side: West"));
    QCOMPARE(fixture.workers.captures_created, 1);
    QVERIFY(fixture.workers.last_capture->isRunning());
    QCOMPARE(fixture.workers.last_capture->target_device_path, MOUSE);
    // Finding out asks the mount for nothing.
    QCOMPARE(fixture.commands(), QStringList());
}

void ControlModeTest::start_shows_that_it_is_starting() {
    ControlFixture fixture;
    // One second per reply leaves a wide gap between the click and control mode in which the state
    // can be inspected, and stays far below START_LIMIT_MS.
    fixture.server.delay_replies(1000); // a slow driver: the check waits for its answers
    fixture.click_toggle();

    EkosProxyGUI& window = *fixture.window;
    QVERIFY(window.is_starting());
    QVERIFY(!window.in_control_mode());
    QCOMPARE(widget<QPushButton>(window, "btn_toggle").text(),
             QStringLiteral("Starting... (click or ESC to cancel)"));
    QVERIFY(!widget<QPushButton>(window, "btn_detect_mouse").isEnabled());
    QVERIFY(!widget<QLineEdit>(window, "txt_device_name").isEnabled());
    QVERIFY(!widget<QLineEdit>(window, "txt_host").isEnabled());
    QVERIFY(!widget<QLineEdit>(window, "txt_port").isEnabled());
    // The mouse is taken after the mount check has passed, not while it runs, so there is no
    // worker yet.
    QCOMPARE(fixture.workers.captures_created, 0);

    QTRY_VERIFY_WITH_TIMEOUT(window.in_control_mode(), ControlFixture::START_LIMIT_MS);
    QVERIFY(!window.is_starting());
    verify_control_mode(window);
    QCOMPARE(widget<QLabel>(window, "lbl_slew_name").text(), QStringLiteral("Find"));
    // The delay slows the start but is no failure: no box may appear for it.
    QVERIFY(fixture.catcher.boxes.isEmpty());
}

// The last worker lets the mouse go a little after control mode has ended, as the real one
// releases its grab: a start that has found the mount waits for that, and one broken off
// meanwhile stays broken off when it comes.
void ControlModeTest::start_waits_for_the_last_worker_to_let_go() {
    ControlFixture fixture;
    EkosProxyGUI& window = *fixture.window;
    int checks_heard = 0; // after the window, which is connected first
    QObject listener;
    // With `listener` as its context, the lambda runs in this thread through the event loop, so
    // the counter needs no lock. Receivers are called in the order they were connected, so when
    // the count rises the window has already handled the same check.
    connect(&window.mount_link(), &MountLink::mount_checked, &listener, [&] { ++checks_heard; });
    // The hold is set before the click, or the worker could end first. Stopping returns as soon as
    // the worker's loop is over, so the window is idle again while the thread lives on. The
    // QPointer turns null when the window deletes the worker.
    const auto leave_holding_the_mouse = [&fixture] {
        QPointer<FakeCaptureThread> worker = fixture.workers.last_capture;
        worker->hold_the_mouse();
        fixture.click_toggle();
        return worker;
    };
    fixture.start();

    QPointer<FakeCaptureThread> last = leave_holding_the_mouse();
    fixture.click_toggle();
    // The count was 1 after the first start, so 2 means that this start's check has arrived. The
    // window still says it is starting and no second worker exists: what it waits for is the old
    // one.
    QTRY_COMPARE_WITH_TIMEOUT(checks_heard, 2, ControlFixture::START_LIMIT_MS);
    QVERIFY(window.is_starting());
    QCOMPARE(widget<QPushButton>(window, "btn_toggle").text(),
             QStringLiteral("Starting... (click or ESC to cancel)"));
    QCOMPARE(fixture.workers.captures_created, 1);
    // Releasing the thread makes it finish, and that report is what lets the waiting start go on.
    // The old worker is deleted and the second one created.
    last->let_go();
    QTRY_VERIFY(window.in_control_mode());
    QVERIFY(!last);
    QCOMPARE(fixture.workers.captures_created, 2);
    verify_control_mode(window);

    last = leave_holding_the_mouse();
    fixture.click_toggle();
    // The same position as before, with the mount found and the worker still held, but now Escape
    // breaks the start off.
    QTRY_COMPARE_WITH_TIMEOUT(checks_heard, 3, ControlFixture::START_LIMIT_MS);
    QTest::keyClick(&window, Qt::Key_Escape);
    verify_idle(window);
    // The mouse let go just before a start that the link refuses: that end is no reason to
    // take the mouse.
    last->let_go();
    // Joins the thread without running the event loop, so its finished report stays queued and
    // meets the next start half-way. A window that took this report as leave to go on would create
    // a third worker.
    QVERIFY(last->wait(5000)); // its report is queued for the window, not yet heard
    widget<QLineEdit>(window, "txt_device_name").setText(QStringLiteral("Mount Two"));
    fixture.click_toggle();
    QTRY_COMPARE_WITH_TIMEOUT(fixture.catcher.boxes.size(), 1, ControlFixture::START_LIMIT_MS);
    QCOMPARE(fixture.catcher.boxes.first().title, QStringLiteral("Unknown Mount"));
    // The old worker is gone, so its report was heard, yet the count stays at 2.
    QVERIFY(!last);
    QCOMPARE(fixture.workers.captures_created, 2);
    verify_idle(window);
}

void ControlModeTest::status_labels_follow_what_the_mount_did() {
    ControlFixture fixture;
    fixture.start();
    EkosProxyGUI& window = *fixture.window;
    fixture.perform([](MountRequests& mount) {
        mount.move(Motion::North);
        mount.step_slew_rate(1);
        mount.toggle_tracking();
    });
    QTRY_COMPARE(widget<QLabel>(window, "lbl_tracking").text(), QStringLiteral("Tracking: ON"));
    QCOMPARE(widget<QLabel>(window, "lbl_direction").text(),
             QStringLiteral("Direction: NORTH / UP"));
    QCOMPARE(widget<QLabel>(window, "lbl_slew_name").text(), QStringLiteral("Max"));
    QCOMPARE(widget<QLabel>(window, "lbl_tracking").styleSheet(), TRACKING_ON_STYLE);
    QVERIFY(fixture.server.moving());
    QCOMPARE(fixture.server.slew_rate_index(), 3);
    QVERIFY(fixture.server.tracking());

    fixture.perform([](MountRequests& mount) { mount.toggle_tracking(); });
    QTRY_COMPARE(widget<QLabel>(window, "lbl_tracking").text(), QStringLiteral("Tracking: OFF"));
    QVERIFY(!fixture.server.tracking());
    fixture.perform([](MountRequests& mount) { mount.stop(); });
    // "STOPPED" once the mount itself reports no motion.
    QTRY_COMPARE(widget<QLabel>(window, "lbl_direction").text(),
                 QStringLiteral("Direction: STOPPED (Stop)"));
    QVERIFY(!fixture.server.moving());
    QCOMPARE(widget<QLabel>(window, "lbl_tracking").styleSheet(), TRACKING_OFF_STYLE);
    verify_control_mode(window);
    // The rate during the move: the move again after it, its axis off first, so that the
    // driver starts it anew at the new rate.
    QCOMPARE(fixture.commands(8), (QStringList{MOVE_NORTH, rate_command(3), STOP_NS, MOVE_NORTH,
                                               TRACKING_ON, TRACKING_OFF, STOP_NS, STOP_WE}));
    // All of it on the one session, the stop confirmed by the driver's answers: no stop
    // of its own, no read-back.
    QSet<int> connections;
    for (const FakeMountServer::Received& element : fixture.server.received()) {
        if (is_command(element))
            connections << element.connection;
    }
    QCOMPARE(connections.size(), 1);
}

// Another client (Ekos, a guider) changes the mount: the labels follow, and the window's
// next click and wheel step start from what the mount has now.
void ControlModeTest::another_clients_changes_show_and_commands_start_from_them() {
    ControlFixture fixture;
    fixture.start();
    EkosProxyGUI& window = *fixture.window;
    QCOMPARE(widget<QLabel>(window, "lbl_tracking").text(), QStringLiteral("Tracking: OFF"));
    QCOMPARE(widget<QLabel>(window, "lbl_slew_name").text(), QStringLiteral("Find"));

    // Set on the server directly, as if by another client, so nothing of this appears among the
    // commands compared at the end. Each change is waited for before the next, which ties every
    // label to its own change.
    fixture.server.set_tracking(true);
    QTRY_COMPARE(widget<QLabel>(window, "lbl_tracking").text(), QStringLiteral("Tracking: ON"));
    fixture.server.set_slew_rate(0);
    QTRY_COMPARE(widget<QLabel>(window, "lbl_slew_name").text(), QStringLiteral("Guide"));
    fixture.server.set_pier_side(FakeMountServer::PierSide::West);
    QTRY_VERIFY(
        widget<QLabel>(window, "lbl_position").text().endsWith(QStringLiteral("Pier side: West")));
    fixture.server.send_message(QStringLiteral("[INFO] Guiding resumed."));
    QTRY_COMPARE(widget<QLabel>(window, "lbl_mount_message").text(),
                 QStringLiteral("[INFO] Guiding resumed."));

    // A wheel click asks for the opposite of the mount's tracking; a step goes one rate on
    // from the mount's.
    fixture.perform([](MountRequests& mount) {
        mount.toggle_tracking();
        mount.step_slew_rate(1);
    });
    QTRY_COMPARE(widget<QLabel>(window, "lbl_slew_name").text(), QStringLiteral("Centering"));
    QCOMPARE(widget<QLabel>(window, "lbl_tracking").text(), QStringLiteral("Tracking: OFF"));
    QVERIFY(!fixture.server.tracking());
    QCOMPARE(fixture.server.slew_rate_index(), 1);
    // Exactly two commands: the other client's changes were shown but not answered with commands.
    QCOMPARE(fixture.commands(2), (QStringList{TRACKING_OFF, rate_command(1)}));
}

// The driver sends coordinates that cannot be right, again and again as drivers do: the
// line shows them as unknown, and standard error hears of each new value once.
void ControlModeTest::a_position_that_cannot_be_right_is_shown_unknown_and_said_once() {
    ControlFixture fixture;
    fixture.start();
    EkosProxyGUI& window = *fixture.window;
    const auto position = [&](const char* ra, const char* dec) {
        fixture.server.push_raw(
            QStringLiteral("<setNumberVector device=\"%1\" name=\"EQUATORIAL_EOD_COORD\" "
                           "state=\"Ok\"><oneNumber name=\"RA\">%2</oneNumber><oneNumber "
                           "name=\"DEC\">%3</oneNumber></setNumberVector>")
                .arg(ControlFixture::MOUNT, QLatin1String(ra), QLatin1String(dec))
                .toUtf8());
    };
    const auto shown_after = [&](const QString& marker) {
        fixture.server.send_message(marker);
        QTRY_COMPARE(widget<QLabel>(window, "lbl_mount_message").text(), marker);
    };
    DiagnosticsCapture diagnostics;
    for (int i = 0; i < 3; ++i)
        position("1e30", "45");
    shown_after(QStringLiteral("one"));
    QVERIFY2(widget<QLabel>(window, "lbl_position")
                 .text()
                 .startsWith(QStringLiteral("RA —   Dec +45° 00′ 00″")),
             qPrintable(widget<QLabel>(window, "lbl_position").text()));
    for (int i = 0; i < 3; ++i)
        position("-1.5", "-91");
    shown_after(QStringLiteral("two"));
    QVERIFY(widget<QLabel>(window, "lbl_position")
                .text()
                .startsWith(QStringLiteral("RA 22h 30m 00s   Dec —")));
    position("6", "45");
    shown_after(QStringLiteral("three"));
    QVERIFY(widget<QLabel>(window, "lbl_position")
                .text()
                .startsWith(QStringLiteral("RA 06h 00m 00s   Dec +45°")));
    const QString said =
        QStringLiteral("The mount's driver sent a position that cannot be right, shown as —: ");
    QCOMPARE(diagnostics.finish(),
             (QStringList{said + QStringLiteral("RA 1e+30 h"), said + QStringLiteral("Dec -91°")}));
}

void ControlModeTest::server_text_is_shown_as_plain_text_data() {
    QTest::addColumn<QString>("rate_label");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown_rate");
    QTest::addColumn<QString>("shown_message");

    // The message imitates the window's own direction line. Rendered as markup it would look like
    // a real status, so it has to appear with its tags as they came.
    const QString markup =
        QStringLiteral("<b style='color:green'>Direction: STOPPED</b><img src=x>");
    const QString short_markup = QStringLiteral("<b style='color:red'>Fast</b><img src=x>");
    QTest::newRow("markup") << short_markup << markup << short_markup << markup;
    // Far longer than any line of the window: the start of it, cut.
    const QString huge = QStringLiteral("<b>%1</b>").arg(QString(900 * 1024, QLatin1Char('W')));
    // The rate label is cut to 40 characters and the message to 240, with the ellipsis as the last
    // one. For the rate that is "<b>", then 36 times W, then the ellipsis.
    QTest::newRow("900 KB") << huge << huge << huge.left(39) + QChar(0x2026)
                            << huge.left(239) + QChar(0x2026);
}

// The driver's labels and messages are its own text: never markup, never a page long. What
// the line has no room for is cut off on screen, and the whole is in its tooltip, escaped.
void ControlModeTest::server_text_is_shown_as_plain_text() {
    QFETCH(QString, rate_label);
    QFETCH(QString, message);
    QFETCH(QString, shown_rate);
    QFETCH(QString, shown_message);

    ControlFixture fixture;
    fixture.server.relabel(QStringLiteral("TELESCOPE_SLEW_RATE"), QStringLiteral("3x"), rate_label);
    fixture.start();
    EkosProxyGUI& window = *fixture.window;
    fixture.server.send_message(message);

    for (const auto& [name, shown] :
         {std::pair{"lbl_mount_message", shown_message}, std::pair{"lbl_slew_name", shown_rate}}) {
        auto& line = static_cast<ElidedLabel&>(widget<QLabel>(window, name));
        QTRY_COMPARE(line.full_text(), shown);
        QVERIFY(line.toolTip().isEmpty() || tooltip_as_read(line.toolTip()) == shown);
        QVERIFY2(line.text() == shown || line.text().endsWith(QChar(0x2026)),
                 qPrintable(line.text()));
    }
    QCOMPARE(widget<QLabel>(window, "lbl_slew_name").textFormat(), Qt::PlainText);
    QCOMPARE(widget<QLabel>(window, "lbl_mount_message").textFormat(), Qt::PlainText);
    QCOMPARE(labels_not_plain(window), QStringList());
    QCOMPARE(widget<QLabel>(window, "lbl_direction").text(),
             QStringLiteral("Direction: STOPPED (Stop)"));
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
    fixture.perform([](MountRequests& mount) {
        mount.step_slew_rate(1);
        mount.toggle_tracking();
    });
    QTRY_COMPARE(widget<QLabel>(window, "lbl_tracking").text(), QStringLiteral("Tracking: ON"));
    const FakeCaptureThread* worker = fixture.workers.last_capture;

    if (by_escape) {
        // Other keys leave control mode alone; Escape reaches the window from the focused button.
        QTest::keyClick(&widget<QPushButton>(window, "btn_toggle"), Qt::Key_A);
        verify_control_mode(window);
        QTest::keyClick(&widget<QPushButton>(window, "btn_toggle"), Qt::Key_Escape);
    } else {
        fixture.click_toggle();
    }

    QVERIFY(worker->stop_requested());
    verify_idle(window);
    QTRY_COMPARE(widget<QLabel>(window, "lbl_direction").text(),
                 QStringLiteral("Direction: STOPPED"));
    QVERIFY(!fixture.server.moving());
    QCOMPARE(fixture.commands(7), (QStringList{MOVE_WEST, rate_command(3), STOP_WE, MOVE_WEST,
                                               TRACKING_ON, STOP_NS, STOP_WE}));
    // The mount keeps tracking at the rate it was given.
    QCOMPARE(widget<QLabel>(window, "lbl_tracking").text(), QStringLiteral("Tracking: ON"));
    QCOMPARE(widget<QLabel>(window, "lbl_slew_name").text(), QStringLiteral("Max"));
    QVERIFY(fixture.server.tracking());
    QVERIFY(fixture.catcher.boxes.isEmpty());
}

void ControlModeTest::escape_while_idle_changes_nothing() {
    ControlFixture fixture;
    QTest::keyClick(fixture.window.get(), Qt::Key_Escape);
    QTest::qWait(200);

    // Stronger than comparing commands: Escape in an idle window must not even open a connection
    // to the server.
    QCOMPARE(fixture.server.accepted_count(), 0);
    QCOMPARE(widget<QLabel>(*fixture.window, "lbl_direction").text(),
             QStringLiteral("Direction: STOPPED (Stop)"));
    verify_idle(*fixture.window);
    QVERIFY(fixture.catcher.boxes.isEmpty());
}

void ControlModeTest::capture_error_stops_mount_before_the_box() {
    QStringList heard_while_box_open;
    bool still_while_box_open = false;
    QString button_while_box_open;
    // Declared empty first so that the inspector can capture it by reference. The inspector runs
    // when a box opens, and by then the fixture has been assigned.
    std::unique_ptr<ControlFixture> fixture;
    // Runs in the window's thread with the box still open and blocks it, so what is recorded here
    // happened without any help from the window's event loop. The values are kept in locals and
    // compared after the box has closed.
    fixture = std::make_unique<ControlFixture>([&](QMessageBox&) {
        // The window thread waits here: only the link can stop the mount meanwhile.
        still_while_box_open = fixture->server.wait_for([&] { return !fixture->server.moving(); },
                                                        ControlFixture::RECEIVE_LIMIT_MS);
        heard_while_box_open = fixture->commands(3);
        button_while_box_open = widget<QPushButton>(*fixture->window, "btn_toggle").text();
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
    QCOMPARE(box.text_format, Qt::PlainText);
    // The worker asked for the stop before it reported; the window's own request joined it.
    QVERIFY(still_while_box_open);
    // One stop, written as its two axis commands, follows the move. The worker's request and the
    // window's own do not add up to two.
    QCOMPARE(heard_while_box_open, (QStringList{MOVE_WEST, STOP_NS, STOP_WE}));
    QCOMPARE(button_while_box_open, QStringLiteral("Start Control"));

    verify_idle(*fixture->window);
    QTRY_COMPARE(widget<QLabel>(*fixture->window, "lbl_direction").text(),
                 QStringLiteral("Direction: STOPPED"));
    // Gives a second, delayed stop time to arrive. Three commands in all are the move and the two
    // halves of one stop.
    QTest::qWait(100);
    QCOMPARE(fixture->commands().size(), 3); // one stop, not two
}

void ControlModeTest::wrong_device_is_refused_with_a_warning() {
    ControlFixture fixture;
    fixture.start();
    // Follows the order of FakeCaptureThread::fail(): stop, report, end. The signal carries the
    // device's name, and the window adds the path it had saved.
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
    // The device's name comes from the hardware, so it is shown as plain text like the server's
    // names.
    QCOMPARE(box.text_format, Qt::PlainText);
    verify_idle(*fixture.window);
}

void ControlModeTest::missing_mouse_reported_by_the_real_worker() {
    ControlFixture fixture(
        {}, [](FakeWorkers&) { return WorkerFactory::real(); },
        QStringLiteral("/dev/input/no-such-event99"));
    fixture.click_toggle();

    QTRY_COMPARE_WITH_TIMEOUT(fixture.catcher.boxes.size(), 1, ControlFixture::START_LIMIT_MS);
    QCOMPARE(fixture.catcher.boxes.first().title, QStringLiteral("Error"));
    QCOMPARE(fixture.catcher.boxes.first().text,
             QStringLiteral(
                 "Selected mouse not found (/dev/input/event* error).\nCheck the connection!"));
    QCOMPARE(fixture.catcher.boxes.first().text_format, Qt::PlainText);
    verify_idle(*fixture.window);
    // Whether the mount moves because of this program is not known at the first start:
    // the stop goes out, and the mount answers it.
    QTRY_COMPARE(widget<QLabel>(*fixture.window, "lbl_direction").text(),
                 QStringLiteral("Direction: STOPPED"));
    QCOMPARE(fixture.commands(2), (QStringList{STOP_NS, STOP_WE}));
}

void ControlModeTest::tracking_is_what_the_mount_says_across_starts() {
    ControlFixture fixture;
    EkosProxyGUI& window = *fixture.window;
    const auto toggle_tracking = [](MountRequests& mount) {
        mount.toggle_tracking();
    };
    fixture.start();
    fixture.perform(toggle_tracking);
    QTRY_COMPARE(widget<QLabel>(window, "lbl_tracking").text(), QStringLiteral("Tracking: ON"));
    // Leaving control mode stops the motion but leaves tracking on, so the change made from
    // outside below is a real one.
    fixture.click_toggle();
    QTRY_COMPARE(widget<QLabel>(window, "lbl_direction").text(),
                 QStringLiteral("Direction: STOPPED"));

    // Between the starts another client switches tracking off.
    fixture.server.set_tracking(false);
    // The label changes while the window is idle: the session with the mount outlives control mode
    // and keeps reporting.
    QTRY_COMPARE(widget<QLabel>(window, "lbl_tracking").text(), QStringLiteral("Tracking: OFF"));
    fixture.start();
    QCOMPARE(fixture.workers.captures_created, 2);
    QCOMPARE(widget<QLabel>(window, "lbl_tracking").text(), QStringLiteral("Tracking: OFF"));
    fixture.perform(toggle_tracking);
    QTRY_COMPARE(widget<QLabel>(window, "lbl_tracking").text(), QStringLiteral("Tracking: ON"));
    QVERIFY(fixture.server.tracking());

    // The second click asks for tracking on again: what the mount had, not what the
    // window last asked for.
    QCOMPARE(fixture.commands(4), (QStringList{TRACKING_ON, STOP_NS, STOP_WE, TRACKING_ON}));
}

void ControlModeTest::failed_tracking_change_data() {
    QTest::addColumn<bool>("parked");
    QTest::addColumn<int>("reply_delay_ms");
    QTest::addColumn<QStringList>("shown_first"); // any of these as the failure comes in
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("reason");

    const QString failed = QStringLiteral("Tracking: OFF (change failed)");
    const QString failed_unknown = QStringLiteral("Tracking: — (change failed)");
    // The session takes the command in but nothing comes back: after the command's limit
    // the link starts the session afresh, and the new one may know the mount already.
    QTest::newRow("the session stalls")
        << false << 0 << QStringList{failed, failed_unknown} << failed << "";
    // The new session does not know the mount's tracking yet: once it does, and it is
    // what the change started from, the note stays.
    QTest::newRow("the session stalls, the next one answers late")
        << false << 1000 << QStringList{failed_unknown} << failed << "";
    // The refusal is answered at once, so there is a single possible text, and the driver's reason
    // appears on the message line. The two stalled rows give no reason to check.
    QTest::newRow("the mount is parked")
        << true << 0 << QStringList{QStringLiteral("Tracking: OFF (refused)")}
        << "Tracking: OFF (refused)"
        << "Tracking not changed: parked: unpark it first";
}

// The mount kept its tracking: the label says so, and why when the mount said no; the
// next click asks again for the opposite of what the mount has.
void ControlModeTest::failed_tracking_change() {
    QFETCH(bool, parked);
    QFETCH(int, reply_delay_ms);
    QFETCH(QStringList, shown_first);
    QFETCH(QString, shown);
    QFETCH(QString, reason);

    ControlFixture fixture;
    fixture.start();
    EkosProxyGUI& window = *fixture.window;
    const auto toggle_tracking = [](MountRequests& mount) {
        mount.toggle_tracking();
    };
    if (parked) {
        fixture.server.park(true);
        QTRY_COMPARE_WITH_TIMEOUT(link_state_text(window),
                                  QStringLiteral("Mount: PARKED: unpark it first"),
                                  ControlFixture::RECEIVE_LIMIT_MS);
    } else {
        fixture.server.stall_existing_connections();
        fixture.server.delay_replies(reply_delay_ms);
    }
    // What the window shows once it has taken the failure in: this receiver is connected
    // after the window's own, so it runs right after it.
    QStringList shown_at_failure;
    QObject listener;
    connect(&window.mount_link(), &MountLink::tracking_failed, &listener, [&] {
        shown_at_failure << widget<QLabel>(window, "lbl_tracking").text()
                         << widget<QLabel>(window, "lbl_tracking").styleSheet()
                         << widget<QLabel>(window, "lbl_mount_message").text();
    });
    fixture.perform(toggle_tracking);

    QTRY_VERIFY_WITH_TIMEOUT(!shown_at_failure.isEmpty(),
                             2 * int(MountLink::COMMAND_ANSWER_LIMIT.count()) + 2000);
    QVERIFY2(shown_first.contains(shown_at_failure.at(0)), qPrintable(shown_at_failure.at(0)));
    QCOMPARE(shown_at_failure.at(1), TRACKING_OFF_STYLE);
    if (!reason.isEmpty())
        QCOMPARE(shown_at_failure.at(2), reason);
    fixture.server.delay_replies(0);
    QVERIFY(!fixture.server.tracking());
    QCOMPARE(fixture.commands(), QStringList());

    // Something else of the mount changes afterwards: its tracking did not, nor did the
    // failure, so the note stays for the user to read.
    fixture.server.set_pier_side(FakeMountServer::PierSide::West);
    QTRY_VERIFY_WITH_TIMEOUT(
        widget<QLabel>(window, "lbl_position").text().endsWith(QStringLiteral("Pier side: West")),
        ControlFixture::RECEIVE_LIMIT_MS);
    QCOMPARE(widget<QLabel>(window, "lbl_tracking").text(), shown);

    if (parked)
        fixture.server.park(false);
    QTRY_COMPARE_WITH_TIMEOUT(link_state_text(window),
                              QStringLiteral("Mount: ready (%1)").arg(server_of(fixture.server)),
                              ControlFixture::RECEIVE_LIMIT_MS);
    fixture.perform(toggle_tracking);
    QTRY_COMPARE(widget<QLabel>(window, "lbl_tracking").text(), QStringLiteral("Tracking: ON"));
    QVERIFY(fixture.server.tracking());
    QCOMPARE(fixture.commands(1), QStringList{TRACKING_ON});
}

void ControlModeTest::parked_mount_refuses_moves() {
    ControlFixture fixture;
    fixture.server.park(true);
    QVERIFY(fixture.server.wait_for([&] { return fixture.server.parked(); },
                                    ControlFixture::RECEIVE_LIMIT_MS));
    EkosProxyGUI& window = *fixture.window;
    fixture.start();
    QCOMPARE(link_state_text(window), QStringLiteral("Mount: PARKED: unpark it first"));

    fixture.perform([](MountRequests& mount) { mount.move(Motion::West); });

    QTRY_COMPARE(widget<QLabel>(window, "lbl_direction").text(),
                 QStringLiteral("Direction: WEST / LEFT REFUSED\nparked: unpark it first"));
    QCOMPARE(widget<QLabel>(window, "lbl_direction").styleSheet(),
             QStringLiteral("font-size: 26px; font-weight: bold; color: #f38ba8;"));
    QVERIFY(!fixture.server.moving());
    QCOMPARE(fixture.commands(), QStringList());
    // The release's stop still goes out; the mount has nothing to stop.
    fixture.perform([](MountRequests& mount) { mount.stop(); });
    QTRY_COMPARE(widget<QLabel>(window, "lbl_direction").text(),
                 QStringLiteral("Direction: STOPPED (Stop)"));
    QVERIFY(!fixture.server.moving());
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
    // The stop comes last and the mount confirms it; the late move never overtakes it.
    const auto last_two = [&fixture] {
        const QStringList heard = fixture.commands();
        return heard.mid(heard.size() - 2);
    };
    QTRY_COMPARE(last_two(), (QStringList{STOP_NS, STOP_WE}));
    QTRY_COMPARE(widget<QLabel>(*fixture.window, "lbl_direction").text(),
                 QStringLiteral("Direction: STOPPED"));
    QVERIFY(!fixture.server.moving());
    QVERIFY(fixture.commands().count(STOP_WE) == 1);
}

void ControlModeTest::closing_while_idle_sends_nothing() {
    ControlFixture fixture;
    fixture.start_and_move_west();
    // Leaves control mode first, so the mount has confirmed its stop and the window is idle before
    // it is closed.
    fixture.click_toggle();
    QTRY_COMPARE(widget<QLabel>(*fixture.window, "lbl_direction").text(),
                 QStringLiteral("Direction: STOPPED"));
    QCOMPARE(fixture.commands(3), (QStringList{MOVE_WEST, STOP_NS, STOP_WE}));

    QVERIFY(fixture.window->close());
    // The server belongs to the fixture and not to the window, so it can still be read after the
    // window is gone. The same three commands as before show that a confirmed stop is not sent
    // again.
    fixture.window.reset(); // the program's end, with its last effort for a stop
    QCOMPARE(fixture.commands(), (QStringList{MOVE_WEST, STOP_NS, STOP_WE}));
    QCOMPARE(fixture.server.accepted_count(), 1); // the session, and nothing else
}

void ControlModeTest::termination_signal_restores_the_handler() {
    ControlFixture fixture;
    struct sigaction before = {};
    // With no new action given, sigaction() just reads the current one. The three reads, before,
    // during and after the watcher's life, are what the test compares.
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
    // raise() delivers the signal to this thread before it returns, while the box is open.
    // Returning false keeps the catcher from closing the box, so its closing must come from the
    // signal.
    ControlFixture fixture([](QMessageBox&) {
        raise(SIGTERM);
        return false; // left for the signal to close
    });
    // Must be installed before the box opens: without a handler SIGTERM would end the test
    // program.
    TerminationSignalWatcher watcher(*fixture.window);
    fixture.start_and_move_west();
    fixture.workers.last_capture->fail(QStringLiteral("evdev error: No such device"));

    QTRY_VERIFY(!fixture.window->isVisible());
    QTRY_VERIFY(!QApplication::activeModalWidget());
    // The catcher noted the box once although it stayed open over further ticks, and the closing
    // window opened no second one.
    QCOMPARE(fixture.catcher.boxes.size(), 1);
    // The worker's error and the signal both lead to a stop, and the mount still receives one.
    QCOMPARE(fixture.commands(3), (QStringList{MOVE_WEST, STOP_NS, STOP_WE}));
    QTRY_VERIFY(!fixture.server.moving());
    QCOMPARE(widget<QPushButton>(*fixture.window, "btn_toggle").text(),
             QStringLiteral("Start Control"));
}

// Makes the application object and runs the private slots, each with its _data rows. The moc file
// is included below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(ControlModeTest)
#include "test_control_mode.moc"
