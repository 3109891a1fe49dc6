// Speed that grows while held, at the eyepiece: the whole window with the real capture
// worker on a uinput mouse, against Debian's INDI server and its telescope simulator inside
// the test guest. A held button steps the simulator's slew rate up to the top the settings
// name, the mount then moves at the new rate (the simulator takes a rate only when a move
// starts, so the move must have gone out again), and after the release the stop comes and
// the rate of the press is back.

#include "settings/config_file.h"
#include "tests/kernel/exclusive_grab.h"
#include "tests/kernel/simulator_readings.h"
#include "tests/kernel/simulator_window.h"

#include <QElapsedTimer>
#include <QtTest>
#include <cmath>

namespace {

const QString MOUNT = QLatin1String(IndiSimulator::DEVICE);
const QString STOPPED = QStringLiteral("Direction: STOPPED (Stop)");
const QString WEST = QStringLiteral("Direction: WEST / LEFT");
constexpr int LIMIT_MS = SimulatorWindow::LIMIT_MS;
// The simulator's slowest rate turns an axis at the sidereal rate, about 0.004° a second;
// its second at 0.5° a second. Over the wait below the second moves an axis more than a
// degree, and the slowest not a tenth of one however long the readings take.
constexpr int MOTION_WAIT_MS = 3000;
constexpr double MOVED_AT_SECOND_RATE_DEGREES = 0.5;

// The smaller angle between two readings of an axis, in degrees.
double angle_between(double a, double b) {
    const double difference = std::fmod(std::fabs(a - b), 360.0);
    return std::min(difference, 360.0 - difference);
}

} // namespace

class TestAccelerationKernel : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void rate_grows_while_held_and_comes_back();

private:
    QString slew_name() const { return widget<QLabel>(*fixture_.window, "lbl_slew_name").text(); }

    SimulatorWindow fixture_;
};

void TestAccelerationKernel::initTestCase() {
    QApplication::setQuitOnLastWindowClosed(false);
    REQUIRE_UINPUT();
    REQUIRE_INDI_SIMULATOR();
    QString error;
    QVERIFY2(fixture_.set_up(&error), qPrintable(error));
}

void TestAccelerationKernel::cleanupTestCase() {
    fixture_.close_window();
    fixture_.simulator.stop();
}

void TestAccelerationKernel::rate_grows_while_held_and_comes_back() {
    IndiSimulator& simulator = fixture_.simulator;
    QVERIFY(simulator.set(QStringLiteral("TELESCOPE_SLEW_RATE.1x=On")));
    Settings settings;
    settings.device_name = MOUNT;
    settings.accelerate_after_seconds = 2;
    settings.accelerate_top_rate = 2; // the simulator's second rate, "Centering"
    fixture_.open_window(settings);
    QVERIFY(fixture_.start_control());
    QTRY_COMPARE_WITH_TIMEOUT(slew_name(), QStringLiteral("Guide"), LIMIT_MS);
    QTest::qWait(SimulatorWindow::PLAIN_PRESS_PAUSE_MS);

    QVERIFY(fixture_.mouse->press(BTN_LEFT));
    QTRY_COMPARE_WITH_TIMEOUT(widget<QLabel>(*fixture_.window, "lbl_direction").text(), WEST,
                              LIMIT_MS);
    // Held: the driver has confirmed the step when the window shows it.
    QTRY_COMPARE_WITH_TIMEOUT(slew_name(), QStringLiteral("Centering"), LIMIT_MS);
    QCOMPARE(read_until_answered(simulator, QStringLiteral("TELESCOPE_SLEW_RATE.2x")),
             QStringLiteral("On"));
    QCOMPARE(read_until_answered(simulator, QStringLiteral("TELESCOPE_MOTION_WE.MOTION_WEST")),
             QStringLiteral("On"));

    // The mount moves at the new rate, not at the one it started with.
    const double before = primary_axis(simulator);
    QVERIFY(!qIsNaN(before));
    QTest::qWait(MOTION_WAIT_MS);
    const double after = primary_axis(simulator);
    QVERIFY(!qIsNaN(after));
    qInfo("primary axis moved %.3f° in %d ms after the step", angle_between(before, after),
          MOTION_WAIT_MS);
    QVERIFY(angle_between(before, after) > MOVED_AT_SECOND_RATE_DEGREES);
    // Longer than another interval since the step: the top holds it.
    QCOMPARE(read_until_answered(simulator, QStringLiteral("TELESCOPE_SLEW_RATE.2x")),
             QStringLiteral("On"));
    QCOMPARE(widget<QLabel>(*fixture_.window, "lbl_direction").text(), WEST);

    // The release stops as always; then the rate of the press is back, as the driver says.
    QElapsedTimer since_release;
    since_release.start();
    QVERIFY(fixture_.mouse->release(BTN_LEFT));
    QTRY_COMPARE_WITH_TIMEOUT(widget<QLabel>(*fixture_.window, "lbl_direction").text(), STOPPED,
                              LIMIT_MS);
    QTRY_COMPARE_WITH_TIMEOUT(slew_name(), QStringLiteral("Guide"), LIMIT_MS);
    qInfo("the rate of the press back %lld ms after the release", since_release.elapsed());
    QCOMPARE(read_until_answered(simulator, QStringLiteral("TELESCOPE_SLEW_RATE.1x")),
             QStringLiteral("On"));
    QVERIFY(simulator_still(simulator));
}

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TestAccelerationKernel test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test_acceleration_kernel.moc"
