// At the eyepiece: the whole window with the real capture worker on a uinput mouse, against
// Debian's INDI server and its telescope simulator inside the test guest. Reversed
// directions, also per pier side, go out as the direction the window shows; a held move
// that lasts longer than its limit ends in the confirmed stop; at "Guide pulses" a held
// button renews timed pulses, and when the program is killed while one is held the mount
// stops by itself; a mount in a goto or whose driver is not connected refuses motion; the
// wheel button held 2 s locks against bumps ("LOCKED" shown), a press then moves nothing and
// a wheel click toggles no tracking, and held 2 s again it unlocks and the next press moves.

#include "input/gesture_mapper.h"
#include "mount/hand_rates.h"
#include "settings/config_file.h"
#include "tests/kernel/exclusive_grab.h"
#include "tests/kernel/simulator_readings.h"
#include "tests/kernel/simulator_window.h"
#include "tests/support/process/test_process.h"
#include "ui/options_page.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QtTest>
#include <cmath>
#include <cstdio>
#include <functional>

namespace {

const QString MOUNT = QLatin1String(IndiSimulator::DEVICE);
const QString STOPPED = QStringLiteral("Direction: STOPPED (Stop)");
const QString GUIDE_WE_STATE = QStringLiteral("TELESCOPE_TIMED_GUIDE_WE._STATE");
constexpr int LIMIT_MS = SimulatorWindow::LIMIT_MS;
// Polls through indi_getprop while a second program runs in the guest: each read can take
// seconds in a sanitizer build on an emulated guest beside another one.
constexpr int BUSY_GUEST_LIMIT_MS = 2 * LIMIT_MS;
// The program run as a child of the test, to be killed while a button is held.
constexpr char HELD_WINDOW_ARGUMENT[] = "--held-window";

Settings settings_with(const std::function<void(Settings&)>& adjust) {
    Settings settings;
    settings.device_name = MOUNT;
    adjust(settings);
    return settings;
}

// Both axes of the simulator where they were a while ago: nothing moves them any more.
bool axes_still(const IndiSimulator& simulator) {
    const auto axes = [&simulator] {
        return simulator.get_all(
            {QStringLiteral("MOUNT_AXES.PRIMARY"), QStringLiteral("MOUNT_AXES.SECONDARY")});
    };
    const QMap<QString, QString> before = axes();
    QTest::qWait(1500); // several polls of the driver
    const QMap<QString, QString> after = axes();
    return before.size() == 2 && before == after;
}

// The child: the window as the program opens it, in the working directory the test made,
// started at once; it says on standard output what its mount link reports.
int run_held_window(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    ModalBoxCatcher catcher;
    EkosProxyGUI window(quiet_facts());
    widget<QLineEdit>(window, "txt_port").setText(QString::fromLocal8Bit(argv[2]));
    window.show();
    const auto say = [](const QString& line) {
        std::printf("%s\n", qPrintable(line));
        std::fflush(stdout);
    };
    MountLink* link = &window.mount_link();
    QObject::connect(link, &MountLink::slew_rate_changed, &window,
                     [say](const QString& label) { say(QStringLiteral("rate: ") + label); });
    QObject::connect(link, &MountLink::direction_changed, &window,
                     [say](const QString& text) { say(QStringLiteral("direction: ") + text); });
    window.toggle_control_mode();
    if (!QTest::qWaitFor([&window] { return window.in_control_mode(); }, LIMIT_MS))
        return 1;
    say(QStringLiteral("control"));
    return app.exec();
}

// Reads lines of `child` until one is `line`.
bool wait_for_line(QProcess& child, const QString& line) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < LIMIT_MS) {
        while (child.canReadLine()) {
            if (QString::fromUtf8(child.readLine()).trimmed() == line)
                return true;
        }
        if (child.state() != QProcess::Running)
            return false;
        child.waitForReadyRead(100);
    }
    return false;
}

} // namespace

class TestEyepieceKernel : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();
    void reversed_north_south_goes_south();
    void pier_side_reversal_follows_the_mount_data();
    void pier_side_reversal_follows_the_mount();
    void held_move_ends_at_its_limit();
    void guide_pulses_are_renewed_while_held();
    void killed_while_held_the_mount_stops_by_itself();
    void motion_refused_at_once_data();
    void motion_refused_at_once();
    void wheel_button_held_locks_and_unlocks();

private:
    // The quick second press of the left button, held: north as the mouse says it.
    bool quick_second_left();
    // A plain press of the left button moves west, and its release stops the mount.
    bool plain_press_goes_west_and_stops();
    // Control mode with the simulator at its slowest rate and the wheel one step below it.
    bool start_at_guide_pulses();
    // The wheel button held until the direction line shows `shown`: the time from the press,
    // or -1.
    qint64 hold_wheel_until(const QString& shown);

    SimulatorWindow fixture_;
};

void TestEyepieceKernel::initTestCase() {
    QApplication::setQuitOnLastWindowClosed(false);
    REQUIRE_UINPUT();
    REQUIRE_INDI_SIMULATOR();
    QString error;
    QVERIFY2(fixture_.set_up(&error), qPrintable(error));
}

void TestEyepieceKernel::cleanup() {
    if (fixture_.mouse)
        fixture_.mouse->release(BTN_MIDDLE);
    fixture_.close_window();
    // The simulator as it started: connected, unparked, no goto, not tracking, at its third
    // rate, coordinates set by a goto.
    fixture_.simulator.set(QStringLiteral("CONNECTION.CONNECT=On"));
    (void)QTest::qWaitFor(
        [this] {
            return read_until_answered(fixture_.simulator, QStringLiteral("CONNECTION.CONNECT")) ==
                   QLatin1String("On");
        },
        LIMIT_MS);
    fixture_.simulator.set(QStringLiteral("TELESCOPE_ABORT_MOTION.ABORT=On"));
    fixture_.simulator.set(QStringLiteral("TELESCOPE_PARK.UNPARK=On"));
    fixture_.simulator.set(QStringLiteral("TELESCOPE_TRACK_STATE.TRACK_OFF=On"));
    fixture_.simulator.set(QStringLiteral("TELESCOPE_SLEW_RATE.3x=On"));
    fixture_.simulator.set(QStringLiteral("ON_COORD_SET.TRACK=On"));
}

void TestEyepieceKernel::cleanupTestCase() {
    fixture_.simulator.stop();
}

bool TestEyepieceKernel::quick_second_left() {
    QTest::qWait(SimulatorWindow::PLAIN_PRESS_PAUSE_MS); // the click is a plain one
    if (!fixture_.mouse->click(BTN_LEFT))
        return false;
    QTest::qWait(SimulatorWindow::QUICK_PRESS_PAUSE_MS);
    return fixture_.mouse->press(BTN_LEFT);
}

bool TestEyepieceKernel::plain_press_goes_west_and_stops() {
    QLabel* direction = &widget<QLabel>(*fixture_.window, "lbl_direction");
    QTest::qWait(SimulatorWindow::PLAIN_PRESS_PAUSE_MS);
    return fixture_.mouse->press(BTN_LEFT) &&
           QTest::qWaitFor(
               [direction] { return direction->text() == QLatin1String("Direction: WEST / LEFT"); },
               LIMIT_MS) &&
           fixture_.mouse->release(BTN_LEFT) &&
           QTest::qWaitFor([direction] { return direction->text() == STOPPED; }, LIMIT_MS);
}

bool TestEyepieceKernel::start_at_guide_pulses() {
    if (!fixture_.simulator.set(QStringLiteral("TELESCOPE_SLEW_RATE.1x=On")) ||
        !fixture_.start_control())
        return false;
    // The simulator's slowest rate is labelled "Guide", the step below it "Guide pulses".
    if (!QTest::qWaitFor(
            [this] {
                return widget<QLabel>(*fixture_.window, "lbl_slew_name").text() ==
                       QLatin1String("Guide");
            },
            LIMIT_MS))
        return false;
    return fixture_.mouse->wheel(-1) &&
           QTest::qWaitFor(
               [this] {
                   return widget<QLabel>(*fixture_.window, "lbl_slew_name").text() ==
                          QLatin1String(GUIDE_PULSES_LABEL);
               },
               LIMIT_MS);
}

void TestEyepieceKernel::reversed_north_south_goes_south() {
    fixture_.open_window(settings_with([](Settings& s) { s.reverse_north_south = true; }));
    QCOMPARE(widget<QCheckBox>(*fixture_.window, "chk_reverse_north_south").isChecked(), true);
    QVERIFY(fixture_.start_control());

    QVERIFY(quick_second_left());
    // The window tells the direction the mount was sent, and the mount goes that way.
    QTRY_COMPARE_WITH_TIMEOUT(widget<QLabel>(*fixture_.window, "lbl_direction").text(),
                              QStringLiteral("Direction: SOUTH / DOWN"), LIMIT_MS);
    QCOMPARE(
        read_until_answered(fixture_.simulator, QStringLiteral("TELESCOPE_MOTION_NS.MOTION_SOUTH")),
        QStringLiteral("On"));
    QVERIFY(fixture_.mouse->release(BTN_LEFT));
    QTRY_COMPARE_WITH_TIMEOUT(widget<QLabel>(*fixture_.window, "lbl_direction").text(), STOPPED,
                              LIMIT_MS);
    QVERIFY(simulator_still(fixture_.simulator));

    // West-east is left as it was.
    QVERIFY(plain_press_goes_west_and_stops());
}

void TestEyepieceKernel::pier_side_reversal_follows_the_mount_data() {
    QTest::addColumn<QString>("pier_side");
    QTest::addColumn<QString>("direction");
    QTest::addColumn<QString>("member");

    // Reversed on pier side West only: one setting, right on both sides of a flip.
    QTest::newRow("pier side East: north as the mouse says") << "EAST"
                                                             << "NORTH / UP"
                                                             << "MOTION_NORTH";
    QTest::newRow("pier side West: turned round to south") << "WEST"
                                                           << "SOUTH / DOWN"
                                                           << "MOTION_SOUTH";
}

void TestEyepieceKernel::pier_side_reversal_follows_the_mount() {
    QFETCH(QString, pier_side);
    QFETCH(QString, direction);
    QFETCH(QString, member);

    fixture_.open_window(
        settings_with([](Settings& s) { s.reverse_north_south_pier_west = true; }));
    QVERIFY(fixture_.start_control());
    QVERIFY(put_on_pier_side(fixture_.simulator, pier_side));
    const QString shown_side = pier_side.left(1) + pier_side.mid(1).toLower();
    QTRY_VERIFY_WITH_TIMEOUT(widget<QLabel>(*fixture_.window, "lbl_position")
                                 .text()
                                 .endsWith(QStringLiteral("Pier side: ") + shown_side),
                             LIMIT_MS);

    QVERIFY(quick_second_left());
    QTRY_COMPARE_WITH_TIMEOUT(widget<QLabel>(*fixture_.window, "lbl_direction").text(),
                              QStringLiteral("Direction: ") + direction, LIMIT_MS);
    QCOMPARE(
        read_until_answered(fixture_.simulator, QStringLiteral("TELESCOPE_MOTION_NS.") + member),
        QStringLiteral("On"));
    QVERIFY(fixture_.mouse->release(BTN_LEFT));
    QTRY_COMPARE_WITH_TIMEOUT(widget<QLabel>(*fixture_.window, "lbl_direction").text(), STOPPED,
                              LIMIT_MS);
    QVERIFY(simulator_still(fixture_.simulator));
}

void TestEyepieceKernel::held_move_ends_at_its_limit() {
    fixture_.open_window(settings_with([](Settings& s) { s.move_limit_seconds = 2; }));
    QVERIFY(fixture_.start_control());
    QTest::qWait(SimulatorWindow::PLAIN_PRESS_PAUSE_MS);

    QVERIFY(fixture_.mouse->press(BTN_LEFT));
    QTRY_COMPARE_WITH_TIMEOUT(widget<QLabel>(*fixture_.window, "lbl_direction").text(),
                              QStringLiteral("Direction: WEST / LEFT"), LIMIT_MS);
    // Still held: the link ends it, the mount confirms the stop, and the window says why.
    QTRY_COMPARE_WITH_TIMEOUT(widget<QLabel>(*fixture_.window, "lbl_mount_message").text(),
                              QStringLiteral("Stopped: held longer than 2 s"), LIMIT_MS);
    QTRY_COMPARE_WITH_TIMEOUT(widget<QLabel>(*fixture_.window, "lbl_direction").text(), STOPPED,
                              LIMIT_MS);
    QVERIFY(simulator_still(fixture_.simulator));
    QVERIFY(axes_still(fixture_.simulator));

    // The release finds nothing to stop; the next press moves again.
    QVERIFY(fixture_.mouse->release(BTN_LEFT));
    QVERIFY(plain_press_goes_west_and_stops());
}

void TestEyepieceKernel::guide_pulses_are_renewed_while_held() {
    fixture_.open_window(MOUNT);
    QVERIFY(start_at_guide_pulses());
    const double before = primary_axis(fixture_.simulator);
    QVERIFY(!qIsNaN(before));
    QTest::qWait(SimulatorWindow::PLAIN_PRESS_PAUSE_MS);

    QVERIFY(fixture_.mouse->press(BTN_LEFT));
    QTRY_COMPARE_WITH_TIMEOUT(widget<QLabel>(*fixture_.window, "lbl_direction").text(),
                              QStringLiteral("Direction: WEST / LEFT"), LIMIT_MS);
    // A pulse and no slew: the simulator's motion switches stay off.
    QTRY_COMPARE_WITH_TIMEOUT(read_until_answered(fixture_.simulator, GUIDE_WE_STATE),
                              QStringLiteral("Busy"), LIMIT_MS);
    QCOMPARE(
        read_until_answered(fixture_.simulator, QStringLiteral("TELESCOPE_MOTION_WE.MOTION_WEST")),
        QStringLiteral("Off"));
    // Long after the first pulse would have ended, one still runs: it was renewed.
    QTest::qWait(3000);
    QTRY_COMPARE_WITH_TIMEOUT(read_until_answered(fixture_.simulator, GUIDE_WE_STATE),
                              QStringLiteral("Busy"), LIMIT_MS);
    QCOMPARE(widget<QLabel>(*fixture_.window, "lbl_direction").text(),
             QStringLiteral("Direction: WEST / LEFT"));
    QVERIFY(primary_axis(fixture_.simulator) != before);

    // The release sends the stop as for every move; the last pulse ends by itself.
    QVERIFY(fixture_.mouse->release(BTN_LEFT));
    QTRY_COMPARE_WITH_TIMEOUT(widget<QLabel>(*fixture_.window, "lbl_direction").text(), STOPPED,
                              LIMIT_MS);
    QTRY_COMPARE_WITH_TIMEOUT(read_until_answered(fixture_.simulator, GUIDE_WE_STATE),
                              QStringLiteral("Idle"), LIMIT_MS);
    QVERIFY(axes_still(fixture_.simulator));
}

void TestEyepieceKernel::killed_while_held_the_mount_stops_by_itself() {
    QVERIFY(fixture_.simulator.set(QStringLiteral("TELESCOPE_SLEW_RATE.1x=On")));
    ScratchWorkingDirectory directory;
    directory.write_config_file(format_settings(settings_with([this](Settings& s) {
        s.mouse_path = fixture_.node;
        s.guide_pulse_ms = 1000;
    })));
    TestProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
                {QLatin1String(HELD_WINDOW_ARGUMENT), QString::number(fixture_.simulator.port())});
    QVERIFY(child.waitForStarted());
    QVERIFY(wait_for_line(child, QStringLiteral("control")));
    QVERIFY(wait_until_grabbed(fixture_.node));
    QVERIFY(fixture_.mouse->wheel(-1));
    QVERIFY(wait_for_line(child, QStringLiteral("rate: ") + GUIDE_PULSES_LABEL));

    QVERIFY(fixture_.mouse->press(BTN_LEFT));
    QVERIFY(wait_for_line(child, QStringLiteral("direction: WEST / LEFT")));
    QTRY_COMPARE_WITH_TIMEOUT(read_until_answered(fixture_.simulator, GUIDE_WE_STATE),
                              QStringLiteral("Busy"), BUSY_GUEST_LIMIT_MS);
    QTest::qWait(1500); // renewed at least once

    // Killed with the button down: no release, no stop, nothing more from the program.
    QElapsedTimer since_kill;
    since_kill.start();
    child.kill();
    QVERIFY(child.waitForFinished(LIMIT_MS));
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);
    QTRY_COMPARE_WITH_TIMEOUT(read_until_answered(fixture_.simulator, GUIDE_WE_STATE),
                              QStringLiteral("Idle"), LIMIT_MS);
    qInfo("guide state idle %lld ms after the kill (pulse 1000 ms, read with indi_getprop)",
          since_kill.elapsed());
    QVERIFY(simulator_still(fixture_.simulator));
    QVERIFY(axes_still(fixture_.simulator));
    QVERIFY(fixture_.mouse->release(BTN_LEFT));
}

void TestEyepieceKernel::motion_refused_at_once_data() {
    QTest::addColumn<QStringList>("assignments");
    QTest::addColumn<QString>("mount_line");
    QTest::addColumn<QString>("reason");

    // Another client's goto far across the sky (the earlier tests leave the simulator at
    // the pole or at +30°): long enough to press a button during it.
    QTest::newRow("a goto under way")
        << QStringList{"ON_COORD_SET.SLEW=On", "EQUATORIAL_EOD_COORD.RA;DEC=12;-60"}
        << "Mount: slewing to a target (goto)"
        << "slewing to a target (goto): wait for it to end";
    QTest::newRow("the driver not connected to the mount")
        << QStringList{"CONNECTION.DISCONNECT=On"} << "Mount: driver not connected to the mount"
        << "driver not connected to the mount";
}

void TestEyepieceKernel::motion_refused_at_once() {
    QFETCH(QStringList, assignments);
    QFETCH(QString, mount_line);
    QFETCH(QString, reason);

    fixture_.open_window(MOUNT);
    QVERIFY(fixture_.start_control());
    for (const QString& assignment : assignments)
        QVERIFY(fixture_.simulator.set(assignment));
    QTRY_COMPARE_WITH_TIMEOUT(link_state_text(*fixture_.window), mount_line, LIMIT_MS);
    QTest::qWait(SimulatorWindow::PLAIN_PRESS_PAUSE_MS);

    QVERIFY(fixture_.mouse->press(BTN_LEFT));
    QTRY_COMPARE_WITH_TIMEOUT(widget<QLabel>(*fixture_.window, "lbl_direction").text(),
                              QStringLiteral("Direction: WEST / LEFT REFUSED\n") + reason,
                              LIMIT_MS);
    // Refused by the link before anything went out: the mount's state is as it was.
    QCOMPARE(link_state_text(*fixture_.window), mount_line);
    QVERIFY(fixture_.mouse->release(BTN_LEFT));
    QTRY_COMPARE_WITH_TIMEOUT(widget<QLabel>(*fixture_.window, "lbl_direction").text(), STOPPED,
                              LIMIT_MS);
}

qint64 TestEyepieceKernel::hold_wheel_until(const QString& shown) {
    QElapsedTimer held;
    held.start();
    if (!fixture_.mouse->press(BTN_MIDDLE) ||
        !QTest::qWaitFor(
            [&] { return widget<QLabel>(*fixture_.window, "lbl_direction").text() == shown; },
            LIMIT_MS))
        return -1;
    const qint64 elapsed = held.elapsed();
    return fixture_.mouse->release(BTN_MIDDLE) ? elapsed : -1;
}

void TestEyepieceKernel::wheel_button_held_locks_and_unlocks() {
    const QString locked = QStringLiteral("LOCKED\nHold the wheel button 2 s to unlock");
    const QString tracking_off = QStringLiteral("Tracking: OFF");
    fixture_.open_window(MOUNT);
    QVERIFY(fixture_.start_control());
    QTRY_COMPARE_WITH_TIMEOUT(widget<QLabel>(*fixture_.window, "lbl_tracking").text(), tracking_off,
                              LIMIT_MS);

    // Locked no sooner than the hold's time after the press, on the kernel's times.
    const qint64 held_ms = hold_wheel_until(locked);
    QVERIFY2(held_ms >= GestureMapper::LOCK_HOLD.count(), qPrintable(QString::number(held_ms)));
    QVERIFY(fixture_.window->mount_link().input_locked());

    // A press while locked: the simulator's motion stays off, the line stays.
    QTest::qWait(SimulatorWindow::PLAIN_PRESS_PAUSE_MS);
    QVERIFY(fixture_.mouse->press(BTN_LEFT));
    QVERIFY(simulator_still(fixture_.simulator)); // over several polls of the driver
    QCOMPARE(
        read_until_answered(fixture_.simulator, QStringLiteral("TELESCOPE_MOTION_WE.MOTION_WEST")),
        QStringLiteral("Off"));
    QCOMPARE(widget<QLabel>(*fixture_.window, "lbl_direction").text(), locked);
    QVERIFY(fixture_.mouse->release(BTN_LEFT));
    // A wheel click while locked: tracking stays as the mount has it.
    QVERIFY(fixture_.mouse->click(BTN_MIDDLE));
    QTest::qWait(1000);
    QCOMPARE(
        read_until_answered(fixture_.simulator, QStringLiteral("TELESCOPE_TRACK_STATE.TRACK_ON")),
        QStringLiteral("Off"));
    QCOMPARE(widget<QLabel>(*fixture_.window, "lbl_tracking").text(), tracking_off);

    // Held 2 s again: unlocked, and the line says what it did before.
    QVERIFY(hold_wheel_until(STOPPED) >= 0);
    QVERIFY(!fixture_.window->mount_link().input_locked());

    // The next press moves the mount, and its release stops it.
    QVERIFY(plain_press_goes_west_and_stops());
    QVERIFY(simulator_still(fixture_.simulator));
    QCOMPARE(widget<QLabel>(*fixture_.window, "lbl_tracking").text(), tracking_off);
}

int main(int argc, char** argv) {
    if (argc >= 3 && qstrcmp(argv[1], HELD_WINDOW_ARGUMENT) == 0)
        return run_held_window(argc, argv);
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TestEyepieceKernel test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test_eyepiece_kernel.moc"
