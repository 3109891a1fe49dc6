// A direction that checks itself, at the eyepiece: the whole window with the real capture
// worker on a uinput mouse, against Debian's INDI server and its telescope simulator inside
// the test guest. The simulator reports pier side East; the reversal for that side is set
// wrong on purpose, so that a north move goes south: the note says so within a few seconds,
// without a fix after one move; after a second such move its one button turns the setting
// round, and the next north move goes north (declination rises) with no note.

#include "tests/kernel/exclusive_grab.h"
#include "tests/kernel/simulator_readings.h"
#include "tests/kernel/simulator_window.h"
#include "ui/elided_label.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QtTest>

namespace {

const QString MOUNT = QLatin1String(IndiSimulator::DEVICE);
const QString STOPPED = QStringLiteral("Direction: STOPPED (Stop)");
constexpr int LIMIT_MS = SimulatorWindow::LIMIT_MS;
// How long a north move is held for the declination to show which way it went.
constexpr int HOLD_MS = 3000;

double declination(const IndiSimulator& simulator) {
    bool ok = false;
    const double degrees =
        read_until_answered(simulator, QStringLiteral("EQUATORIAL_EOD_COORD.DEC")).toDouble(&ok);
    return ok ? degrees : qQNaN();
}

} // namespace

class TestDirectionCheckKernel : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void wrong_reversal_is_noted_and_fixed_with_one_click();

private:
    QLabel& label(const char* name) { return widget<QLabel>(*fixture_.window, name); }
    bool note_shown() { return widget<QWidget>(*fixture_.window, "direction_note").isVisible(); }
    bool fix_offered() {
        return widget<QPushButton>(*fixture_.window, "btn_fix_direction").isVisible();
    }
    // The quick second press of the left button, held: north as the mouse says it.
    bool quick_second_left();
    // North, held until the note comes, released; the declination fell meanwhile.
    void wrong_move();

    SimulatorWindow fixture_;
    // The link's reports of a wrong direction so far.
    quint64 notes_ = 0;
};

void TestDirectionCheckKernel::initTestCase() {
    QApplication::setQuitOnLastWindowClosed(false);
    REQUIRE_UINPUT();
    REQUIRE_INDI_SIMULATOR();
    QString error;
    QVERIFY2(fixture_.set_up(&error), qPrintable(error));
}

void TestDirectionCheckKernel::cleanupTestCase() {
    fixture_.close_window();
    fixture_.simulator.stop();
}

bool TestDirectionCheckKernel::quick_second_left() {
    QTest::qWait(SimulatorWindow::PLAIN_PRESS_PAUSE_MS); // the click is a plain one
    if (!fixture_.mouse->click(BTN_LEFT))
        return false;
    QTest::qWait(SimulatorWindow::QUICK_PRESS_PAUSE_MS);
    return fixture_.mouse->press(BTN_LEFT);
}

void TestDirectionCheckKernel::wrong_move() {
    IndiSimulator& simulator = fixture_.simulator;
    const quint64 notes = notes_;
    const double before = declination(simulator);
    QVERIFY(quick_second_left());
    QElapsedTimer since_press;
    since_press.start();
    QTRY_COMPARE_WITH_TIMEOUT(label("lbl_direction").text(),
                              QStringLiteral("Direction: SOUTH / DOWN"), LIMIT_MS);
    QTRY_VERIFY_WITH_TIMEOUT(notes_ > notes, LIMIT_MS);
    qInfo("the note %lld ms after the press", since_press.elapsed());
    QVERIFY(note_shown());
    QCOMPARE(static_cast<ElidedLabel&>(label("lbl_direction_note")).full_text(),
             QStringLiteral("North moved the mount south (pier side reported: East)"));
    QVERIFY(fixture_.mouse->release(BTN_LEFT));
    QTRY_COMPARE_WITH_TIMEOUT(label("lbl_direction").text(), STOPPED, LIMIT_MS);
    QVERIFY(declination(simulator) < before);
}

void TestDirectionCheckKernel::wrong_reversal_is_noted_and_fixed_with_one_click() {
    IndiSimulator& simulator = fixture_.simulator;
    // Away from the pole the simulator starts at, where the check decides nothing: by way of
    // the other side, to pier side East at +30°, at the centering rate.
    QVERIFY(put_on_pier_side(simulator, QStringLiteral("WEST")));
    QVERIFY(put_on_pier_side(simulator, QStringLiteral("EAST")));
    QVERIFY(simulator.set(QStringLiteral("TELESCOPE_SLEW_RATE.2x=On")));
    Settings settings;
    settings.device_name = MOUNT;
    settings.reverse_north_south_pier_east = true; // wrong on purpose
    fixture_.open_window(settings);
    QVERIFY(fixture_.start_control());
    QObject::connect(&fixture_.window->mount_link(), &MountLink::direction_mismatch,
                     fixture_.window.get(), [this] { ++notes_; });
    QTRY_VERIFY2_WITH_TIMEOUT(label("lbl_position").text().endsWith("Pier side: East"),
                              qPrintable(label("lbl_position").text()), LIMIT_MS);
    QTRY_COMPARE_WITH_TIMEOUT(label("lbl_slew_name").text(), QStringLiteral("Centering"), LIMIT_MS);

    wrong_move();
    if (QTest::currentTestFailed())
        return;
    // One move is said and heard, never fixed.
    QVERIFY(!fix_offered());
    wrong_move();
    if (QTest::currentTestFailed())
        return;
    QVERIFY(fix_offered());

    auto& fix = widget<QPushButton>(*fixture_.window, "btn_fix_direction");
    QCOMPARE(fix.text(), QStringLiteral("Stop reversing north-south on pier side East"));
    QTest::mouseClick(&fix, Qt::LeftButton);
    QVERIFY(!note_shown());
    QVERIFY(!fixture_.window->findChild<QCheckBox*>("chk_reverse_pier_east")->isChecked());
    fixture_.window->wait_for_saved_settings();
    QCOMPARE(load_config().settings.reverse_north_south_pier_east, false);

    const double before_right = declination(simulator);
    QVERIFY(!qIsNaN(before_right));
    QVERIFY(quick_second_left());
    QTRY_COMPARE_WITH_TIMEOUT(label("lbl_direction").text(),
                              QStringLiteral("Direction: NORTH / UP"), LIMIT_MS);
    QTest::qWait(HOLD_MS);
    QVERIFY(!note_shown());
    QVERIFY(fixture_.mouse->release(BTN_LEFT));
    QTRY_COMPARE_WITH_TIMEOUT(label("lbl_direction").text(), STOPPED, LIMIT_MS);
    QVERIFY(declination(simulator) > before_right);
    QVERIFY(!note_shown());
    QVERIFY(simulator_still(simulator));
}

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TestDirectionCheckKernel test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test_direction_check_kernel.moc"
