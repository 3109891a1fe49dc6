// The whole window with the real capture worker on a uinput mouse, against Debian's INDI
// server and its telescope simulator inside the test guest: what the window shows and asks
// for comes from the mount's own state on the live session. A start for a mount the server
// does not have is refused and leaves the mouse to the desktop; tracking and the slew rate
// are the mount's, whoever set them, and a click or a wheel step goes from there; a parked
// mount is not moved.

#include "input/gesture_mapper.h"
#include "settings/config_file.h"
#include "tests/kernel/exclusive_grab.h"
#include "tests/kernel/simulator_readings.h"
#include "tests/kernel/simulator_window.h"

#include <QElapsedTimer>
#include <QtTest>

namespace {

const QString MOUNT = QLatin1String(IndiSimulator::DEVICE);
const QString TRACKING = QStringLiteral("TELESCOPE_TRACK_STATE.TRACK_ON");
const QString SLEW_RATE = QStringLiteral("TELESCOPE_SLEW_RATE.");
const QString PARKED = QStringLiteral("Mount: PARKED: unpark it first");
const QString STOPPED = QStringLiteral("Direction: STOPPED (Stop)");
constexpr int LIMIT_MS = SimulatorWindow::LIMIT_MS;

} // namespace

class TestMountSessionKernel : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();
    void unknown_mount_is_refused_and_the_mouse_left_free();
    void click_and_wheel_go_from_the_mounts_own_state_data();
    void click_and_wheel_go_from_the_mounts_own_state();
    void parked_mount_is_not_moved();

private:
    // A switch of the simulator turned on by another client, e.g. "TELESCOPE_SLEW_RATE.1x",
    // once the simulator reads it back.
    bool switch_on(const QString& element);
    QString ready_text() const;

    SimulatorWindow fixture_;
};

void TestMountSessionKernel::initTestCase() {
    QApplication::setQuitOnLastWindowClosed(false);
    REQUIRE_UINPUT();
    REQUIRE_INDI_SIMULATOR();
    QString error;
    QVERIFY2(fixture_.set_up(&error), qPrintable(error));
}

void TestMountSessionKernel::cleanup() {
    fixture_.close_window();
    // The simulator as it started: unparked, not tracking, at its third rate.
    fixture_.simulator.set(QStringLiteral("TELESCOPE_PARK.UNPARK=On"));
    fixture_.simulator.set(QStringLiteral("TELESCOPE_TRACK_STATE.TRACK_OFF=On"));
    fixture_.simulator.set(SLEW_RATE + QStringLiteral("3x=On"));
}

void TestMountSessionKernel::cleanupTestCase() {
    fixture_.simulator.stop();
}

bool TestMountSessionKernel::switch_on(const QString& element) {
    return fixture_.simulator.set(element + QStringLiteral("=On")) &&
           read_until_answered(fixture_.simulator, element) == QLatin1String("On");
}

QString TestMountSessionKernel::ready_text() const {
    return QStringLiteral("Mount: ready (127.0.0.1:%1)").arg(fixture_.simulator.port());
}

void TestMountSessionKernel::unknown_mount_is_refused_and_the_mouse_left_free() {
    // As after a first run in which the user chose the mouse and kept the default name.
    fixture_.open_window(QLatin1String(DEFAULT_DEVICE_NAME));
    QCOMPARE(widget<QLineEdit>(*fixture_.window, "txt_device_name").text(),
             QStringLiteral("Skywatcher Alt-Az"));

    fixture_.window->toggle_control_mode();
    QTRY_COMPARE_WITH_TIMEOUT(fixture_.catcher->boxes.size(), 1, LIMIT_MS);
    const SeenBox box = fixture_.catcher->boxes.first();
    QCOMPARE(box.icon, QMessageBox::Warning);
    QCOMPARE(box.title, QStringLiteral("Unknown Mount"));
    QCOMPARE(box.text, QStringLiteral("The INDI server at 127.0.0.1:%1 has no device named "
                                      "\"Skywatcher Alt-Az\".\n\n"
                                      "Devices on this server:\n\"Telescope Simulator\"\n\n"
                                      "Type the mount's name as Ekos shows it, then start again.")
                           .arg(fixture_.simulator.port()));
    // The start is over and the mouse was never taken: its clicks still reach the desktop.
    QVERIFY(!fixture_.window->is_starting());
    QVERIFY(!fixture_.window->in_control_mode());
    QCOMPARE(widget<QPushButton>(*fixture_.window, "btn_toggle").text(),
             QStringLiteral("Start Control"));
    QCOMPARE(fixture_.captures_created, 0);
    QVERIFY(!grabbed_by_someone(fixture_.node));
    QVERIFY(click_reaches_a_reader(*fixture_.mouse, fixture_.node, BTN_LEFT));

    // The name corrected, the next start goes through with nothing left of the refused one.
    widget<QLineEdit>(*fixture_.window, "txt_device_name").setText(MOUNT);
    QElapsedTimer since_start;
    since_start.start();
    fixture_.window->toggle_control_mode();
    QTRY_VERIFY_WITH_TIMEOUT(fixture_.window->in_control_mode(), LIMIT_MS);
    qInfo("control mode %lld ms after the start with the corrected name", since_start.elapsed());
    QVERIFY(wait_until_grabbed(fixture_.node));
    QCOMPARE(link_state_text(*fixture_.window), ready_text());
    QCOMPARE(fixture_.catcher->boxes.size(), 1);
    fixture_.window->wait_for_saved_settings();
    // The refused start left no rig behind; the one that found the mount is kept.
    const Rig started{QStringLiteral("127.0.0.1"), fixture_.simulator.port(), MOUNT, QString()};
    QCOMPARE(fixture_.directory->config_file(), config_text(MOUNT, fixture_.node, {started}));
}

void TestMountSessionKernel::click_and_wheel_go_from_the_mounts_own_state_data() {
    QTest::addColumn<bool>("set_before_start");
    QTest::addColumn<QString>("rate");
    QTest::addColumn<QString>("rate_label");
    QTest::addColumn<int>("wheel_step");
    QTest::addColumn<QString>("stepped_rate");
    QTest::addColumn<QString>("stepped_label");
    QTest::newRow("tracking and the slowest rate before the start, a step up")
        << true << "1x"
        << "Guide" << 1 << "2x"
        << "Centering";
    QTest::newRow("tracking and the fastest rate from another client in control mode, a step down")
        << false << "4x"
        << "Max" << -1 << "3x"
        << "Find";
}

void TestMountSessionKernel::click_and_wheel_go_from_the_mounts_own_state() {
    QFETCH(bool, set_before_start);
    QFETCH(QString, rate);
    QFETCH(QString, rate_label);
    QFETCH(int, wheel_step);
    QFETCH(QString, stepped_rate);
    QFETCH(QString, stepped_label);

    fixture_.open_window(MOUNT);
    if (set_before_start) {
        QVERIFY(switch_on(TRACKING));
        QVERIFY(switch_on(SLEW_RATE + rate));
        QVERIFY(fixture_.start_control());
    } else {
        QVERIFY(fixture_.start_control());
        QCOMPARE(widget<QLabel>(*fixture_.window, "lbl_tracking").text(),
                 QStringLiteral("Tracking: OFF"));
        QCOMPARE(widget<QLabel>(*fixture_.window, "lbl_slew_name").text(), QStringLiteral("Find"));
        QVERIFY(switch_on(TRACKING));
        QVERIFY(switch_on(SLEW_RATE + rate));
    }
    QTRY_COMPARE_WITH_TIMEOUT(widget<QLabel>(*fixture_.window, "lbl_tracking").text(),
                              QStringLiteral("Tracking: ON"), LIMIT_MS);
    QTRY_COMPARE_WITH_TIMEOUT(widget<QLabel>(*fixture_.window, "lbl_slew_name").text(), rate_label,
                              LIMIT_MS);

    // A click asks for the opposite of what the mount does: tracking off.
    QVERIFY(fixture_.mouse->click(BTN_MIDDLE));
    QTRY_COMPARE_WITH_TIMEOUT(widget<QLabel>(*fixture_.window, "lbl_tracking").text(),
                              QStringLiteral("Tracking: OFF"), LIMIT_MS);
    QCOMPARE(read_until_answered(fixture_.simulator, TRACKING), QStringLiteral("Off"));

    // A wheel step goes one rate on from the mount's.
    QVERIFY(fixture_.mouse->wheel(wheel_step));
    QTRY_COMPARE_WITH_TIMEOUT(widget<QLabel>(*fixture_.window, "lbl_slew_name").text(),
                              stepped_label, LIMIT_MS);
    QCOMPARE(read_until_answered(fixture_.simulator, SLEW_RATE + stepped_rate),
             QStringLiteral("On"));
}

void TestMountSessionKernel::parked_mount_is_not_moved() {
    fixture_.open_window(MOUNT);
    QVERIFY(fixture_.start_control());
    QCOMPARE(link_state_text(*fixture_.window), ready_text());

    // Parked by another client where it points now.
    QVERIFY(fixture_.simulator.set(QStringLiteral("TELESCOPE_PARK_OPTION.PARK_CURRENT=On")));
    QVERIFY(fixture_.simulator.set(QStringLiteral("TELESCOPE_PARK.PARK=On")));
    QTRY_COMPARE_WITH_TIMEOUT(link_state_text(*fixture_.window), PARKED, LIMIT_MS);
    const double parked_at = primary_axis(fixture_.simulator);
    QVERIFY(!qIsNaN(parked_at));

    // Held, the button is refused at once and the window says why; nothing moves.
    QVERIFY(fixture_.mouse->press(BTN_LEFT));
    QTRY_COMPARE_WITH_TIMEOUT(widget<QLabel>(*fixture_.window, "lbl_direction").text(),
                              QStringLiteral("Direction: WEST / LEFT REFUSED\n"
                                             "parked: unpark it first"),
                              LIMIT_MS);
    QVERIFY(simulator_still(fixture_.simulator));
    QTest::qWait(1500); // a poll of the driver, with the button still down
    QCOMPARE(primary_axis(fixture_.simulator), parked_at);
    QCOMPARE(link_state_text(*fixture_.window), PARKED);
    QVERIFY(fixture_.mouse->release(BTN_LEFT));
    QTRY_COMPARE_WITH_TIMEOUT(widget<QLabel>(*fixture_.window, "lbl_direction").text(), STOPPED,
                              LIMIT_MS);

    // Unparked, the same press moves it: the refusal followed the mount, it did not stay.
    QVERIFY(fixture_.simulator.set(QStringLiteral("TELESCOPE_PARK.UNPARK=On")));
    QTRY_COMPARE_WITH_TIMEOUT(link_state_text(*fixture_.window), ready_text(), LIMIT_MS);
    QTest::qWait(SimulatorWindow::PLAIN_PRESS_PAUSE_MS); // a plain press, not a quick one
    QVERIFY(fixture_.mouse->press(BTN_LEFT));
    QTRY_COMPARE_WITH_TIMEOUT(widget<QLabel>(*fixture_.window, "lbl_direction").text(),
                              QStringLiteral("Direction: WEST / LEFT"), LIMIT_MS);
    QVERIFY(fixture_.mouse->release(BTN_LEFT));
    QTRY_COMPARE_WITH_TIMEOUT(widget<QLabel>(*fixture_.window, "lbl_direction").text(), STOPPED,
                              LIMIT_MS);
    QVERIFY(simulator_still(fixture_.simulator));
}

QTEST_MAIN(TestMountSessionKernel)
#include "test_mount_session_kernel.moc"
