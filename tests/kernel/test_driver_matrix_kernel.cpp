// The whole window with the real capture worker on a uinput mouse, against Debian's drivers
// for the mounts people own, each in its own simulation mode on an indiserver of its own
// inside the test guest, one after the other: Start, west, north by the quick second press,
// east, a rate step, tracking where the driver has it, and Escape. At each step what the
// window says is held against the driver's own properties (indi_getprop, and a connection
// of the test's own that hears each answer of the motion vectors): a move shown is one the
// driver has; STOPPED only once the driver has answered the stop of the axis that moved
// with its switches off on a vector that is not Alert (a driver that refuses the stop
// answers Alert); a note of a wrong direction only where the driver's own coordinates went
// that way. What each driver does in its simulation (refusals, rates, tracking) is the
// row's. CORVALEN_DRIVERS (device names, commas between) runs only those rows.

#include "tests/kernel/simulator_window.h"
#include "tests/support/indi/driver_pointing.h"
#include "tests/support/indi/motion_watch.h"
#include "tests/support/indi/simulated_drivers.h"
#include "ui/elided_label.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QtTest>
#include <algorithm>
#include <memory>

namespace {

constexpr int LIMIT_MS = SimulatorWindow::LIMIT_MS;
// How long each move is held: time for three or four of the drivers' readings, once a
// second, which is what the direction check needs to decide anything.
constexpr int HOLD_MS = 3500;
// How long a refused stop is watched for a STOPPED that the driver never gave.
constexpr int REFUSED_STOP_WATCH_MS = 2000;
const QString STOPPED = QStringLiteral("Direction: STOPPED (Stop)");
const QString STOPPED_AFTER_CONTROL = QStringLiteral("Direction: STOPPED");
const QString STOP_NOT_CONFIRMED = QStringLiteral("Direction: STOP NOT CONFIRMED");

// One gesture and the move it means.
struct Gesture {
    const char* way;   // as the note and way_went() word it
    const char* shown; // the direction line of the move
    bool east_west;
    unsigned button;
    bool quick_second_press;
};
const Gesture WEST = {"west", "Direction: WEST / LEFT", true, BTN_LEFT, false};
const Gesture NORTH = {"north", "Direction: NORTH / UP", false, BTN_LEFT, true};
const Gesture EAST = {"east", "Direction: EAST / RIGHT", true, BTN_RIGHT, false};

// Whether the driver has answered a stop of the axis: a report that is no longer Busy.
bool answered(const QVector<MotionReport>& reports, bool west_east) {
    return std::any_of(reports.begin(), reports.end(), [west_east](const MotionReport& report) {
        return report.west_east == west_east && report.state != QLatin1String("Busy");
    });
}

bool way_on(const DriverMotion& motion, const char* way) {
    const QLatin1String name(way);
    return name == QLatin1String("west")    ? motion.west
           : name == QLatin1String("east")  ? motion.east
           : name == QLatin1String("north") ? motion.north
                                            : motion.south;
}

// A note of a wrong direction, as the window words it ("North moved the mount south ..."),
// with where the driver said the mount pointed when the note was first seen.
struct SeenNote {
    QString text;
    bool fix_offered = false;
    std::optional<DriverPointing> at;
};

// "W/E Idle (west) N/S Alert": the driver's switches as read, for a failure's message.
QString described(const DriverMotion& motion) {
    const auto axis = [](const char* name, const QString& state, bool first, bool second,
                         const char* first_name, const char* second_name) {
        QString text = QStringLiteral("%1 %2").arg(QLatin1String(name), state);
        if (first)
            text += QStringLiteral(" (%1)").arg(QLatin1String(first_name));
        if (second)
            text += QStringLiteral(" (%1)").arg(QLatin1String(second_name));
        return text;
    };
    return axis("W/E", motion.west_east_state, motion.west, motion.east, "west", "east") +
           QLatin1Char(' ') +
           axis("N/S", motion.north_south_state, motion.north, motion.south, "north", "south");
}

// "W/E Alert, N/S Idle": the driver's answers in order.
QString described(const QVector<MotionReport>& reports) {
    QStringList answers;
    for (const MotionReport& report : reports)
        answers << QStringLiteral("%1 %2%3").arg(report.west_east ? "W/E" : "N/S", report.state,
                                                 report.any_on ? " (on)" : "");
    return answers.join(QStringLiteral(", "));
}

// Whether CORVALEN_DRIVERS leaves the row in (it does when unset).
bool row_wanted(const char* device) {
    const QStringList asked =
        qEnvironmentVariable("CORVALEN_DRIVERS").split(QLatin1Char(','), Qt::SkipEmptyParts);
    return asked.isEmpty() || asked.contains(QLatin1String(device));
}

} // namespace

class TestDriverMatrixKernel : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void each_step_says_what_the_driver_did_data();
    void each_step_says_what_the_driver_did();

private:
    QString line(const char* name) { return widget<QLabel>(*fixture_.window, name).text(); }
    QString direction() { return line("lbl_direction"); }
    std::optional<SeenNote> note();
    // The gesture pressed and held: a plain press, or the quick second one.
    bool press(const Gesture& gesture);
    // The move held for HOLD_MS, with every note that came during it.
    QVector<SeenNote> hold();
    // Each note is about this move and names the way the driver's coordinates went from
    // the move's start to the note.
    void check_notes(const QVector<SeenNote>& notes, const Gesture& gesture,
                     const DriverPointing& before);
    // A gesture from the press to the stop, each step held against the driver. Where the
    // driver refused the stop, `*stop_owed` is set: the stop is owed from then on and
    // nothing else goes out.
    void move_and_stop(const Gesture& gesture, bool refuses_moves, bool refuses_stops,
                       bool* stop_owed);
    // No STOPPED while the driver's vector of the axis that moved says it refused the stop.
    void watch_refused_stop(const Gesture& gesture);

    SimulatorWindow fixture_;
    const SimulatedDriver* driver_ = nullptr;
    std::unique_ptr<IndiSimulator> server_;
    std::unique_ptr<MotionWatch> watch_;
};

void TestDriverMatrixKernel::initTestCase() {
    QApplication::setQuitOnLastWindowClosed(false);
    REQUIRE_UINPUT();
    REQUIRE_INDI_SIMULATOR();
    QString error;
    QVERIFY2(fixture_.make_mouse(&error), qPrintable(error));
}

void TestDriverMatrixKernel::cleanup() {
    fixture_.close_window();
    watch_.reset();
    server_.reset();
}

std::optional<SeenNote> TestDriverMatrixKernel::note() {
    auto& stack = widget<QStackedWidget>(*fixture_.window, "help_or_direction_note");
    if (stack.currentWidget() != fixture_.window->findChild<QWidget*>("direction_note"))
        return std::nullopt;
    return SeenNote{
        static_cast<ElidedLabel&>(widget<QLabel>(*fixture_.window, "lbl_direction_note"))
            .full_text(),
        widget<QPushButton>(*fixture_.window, "btn_fix_direction").isVisible(), std::nullopt};
}

bool TestDriverMatrixKernel::press(const Gesture& gesture) {
    UinputDevice& mouse = *fixture_.mouse;
    QTest::qWait(SimulatorWindow::PLAIN_PRESS_PAUSE_MS); // a plain press, or the first of two
    if (gesture.quick_second_press) {
        if (!mouse.click(gesture.button))
            return false;
        QTest::qWait(SimulatorWindow::QUICK_PRESS_PAUSE_MS);
    }
    return mouse.press(gesture.button);
}

QVector<SeenNote> TestDriverMatrixKernel::hold() {
    QVector<SeenNote> notes;
    QElapsedTimer held;
    held.start();
    while (held.elapsed() < HOLD_MS) {
        QTest::qWait(100);
        std::optional<SeenNote> seen = note();
        if (seen && (notes.isEmpty() || notes.last().text != seen->text)) {
            seen->at = read_pointing(*server_, *driver_);
            notes << *seen;
        }
    }
    return notes;
}

void TestDriverMatrixKernel::check_notes(const QVector<SeenNote>& notes, const Gesture& gesture,
                                         const DriverPointing& before) {
    static const QRegularExpression words(
        QStringLiteral("^(North|South|West|East) moved the mount (north|south|west|east)\\b"));
    for (const SeenNote& seen : notes) {
        qInfo("%s: the note \"%s\"%s", gesture.way, qPrintable(seen.text),
              seen.fix_offered ? " with its fix" : "");
        const QRegularExpressionMatch match = words.match(seen.text);
        QVERIFY2(match.hasMatch(), qPrintable(seen.text));
        QCOMPARE(match.captured(1).toLower(), QLatin1String(gesture.way));
        QVERIFY(seen.at);
        const DriverPointing& after = *seen.at;
        const QString went = way_went(before, after, gesture.east_west);
        QVERIFY2(
            match.captured(2) == went,
            qPrintable(QStringLiteral("\"%1\", but the driver's coordinates went %2: "
                                      "RA %3 h -> %4 h, Dec %5° -> %6°, pier side %7 -> %8")
                           .arg(seen.text, went.isEmpty() ? QStringLiteral("no clear way") : went)
                           .arg(before.ra_hours, 0, 'f', 5)
                           .arg(after.ra_hours, 0, 'f', 5)
                           .arg(before.dec_degrees, 0, 'f', 4)
                           .arg(after.dec_degrees, 0, 'f', 4)
                           .arg(before.pier_side, after.pier_side)));
    }
}

void TestDriverMatrixKernel::move_and_stop(const Gesture& gesture, bool refuses_moves,
                                           bool refuses_stops, bool* stop_owed) {
    const std::optional<DriverPointing> before = read_pointing(*server_, *driver_);
    QVERIFY(before);
    QVERIFY(press(gesture));

    // The move as the window says it, and as the driver has it.
    if (refuses_moves) {
        const QString refused = QLatin1String(gesture.shown) + QLatin1String(" REFUSED\n");
        QTRY_VERIFY2_WITH_TIMEOUT(direction().startsWith(refused) ||
                                      direction().startsWith(STOP_NOT_CONFIRMED),
                                  qPrintable(direction()), LIMIT_MS);
        if (direction().startsWith(STOP_NOT_CONFIRMED)) {
            // The quick second press: the first press's move, cut short by its release
            // before the driver's answer came, may have been taken for all the link knows,
            // and the refused stop of its axis is owed; the second press waits behind it.
            *stop_owed = true;
            watch_->mark();
            watch_refused_stop(gesture);
            QVERIFY(fixture_.mouse->release(gesture.button));
            return;
        }
    } else
        QTRY_COMPARE_WITH_TIMEOUT(direction(), QLatin1String(gesture.shown), LIMIT_MS);
    const std::optional<DriverMotion> moving = read_motion(*server_);
    QVERIFY(moving);
    const QString& moving_state =
        gesture.east_west ? moving->west_east_state : moving->north_south_state;
    QVERIFY2(moving_state == QLatin1String(refuses_moves ? "Alert" : "Busy") &&
                 way_on(*moving, gesture.way) == !refuses_moves,
             qPrintable(described(*moving)));

    const QVector<SeenNote> notes = hold();
    watch_->mark();
    QVERIFY(fixture_.mouse->release(gesture.button));
    QTRY_VERIFY2_WITH_TIMEOUT(direction() == STOPPED || direction().startsWith(STOP_NOT_CONFIRMED),
                              qPrintable(direction()), LIMIT_MS);
    check_notes(notes, gesture, *before);
    if (QTest::currentTestFailed())
        return;
    if (refuses_moves) {
        // The driver refused the move with an Alert on its axis: nothing moved, and a stop
        // refused all the same leaves nothing to confirm. But a move whose answer a quick
        // release cut short (the first press of a quick second press) may have been taken
        // for all the link knows: its axis's refused stop is then not confirmed, and the
        // stop is owed from then on.
        if (direction() == STOPPED)
            return;
        QVERIFY2(direction().startsWith(STOP_NOT_CONFIRMED), qPrintable(direction()));
        *stop_owed = true;
        watch_refused_stop(gesture);
        return;
    }

    // The driver's answer to the stop of the axis that moved: all off on a vector that is
    // not Alert confirms it; Alert is a refusal.
    QTRY_VERIFY_WITH_TIMEOUT(answered(watch_->since_mark(), gesture.east_west), LIMIT_MS);
    const bool confirmed = stop_confirmed_in(watch_->since_mark(), gesture.east_west);
    const std::optional<DriverMotion> stopped = read_motion(*server_);
    QVERIFY(stopped);
    QVERIFY2(confirmed != refuses_stops,
             qPrintable(QStringLiteral("after the %1 move's stop: %2 (answers: %3); the window: %4")
                            .arg(QLatin1String(gesture.way), described(*stopped),
                                 described(watch_->since_mark()), direction())));
    if (!confirmed) {
        *stop_owed = true;
        watch_refused_stop(gesture);
        return;
    }
    QVERIFY2(!stopped->any_on(), qPrintable(described(*stopped)));
    QCOMPARE(direction(), STOPPED);
}

void TestDriverMatrixKernel::watch_refused_stop(const Gesture& gesture) {
    QElapsedTimer watched;
    watched.start();
    QString stopped_shown;
    while (watched.elapsed() < REFUSED_STOP_WATCH_MS) {
        if (direction().startsWith(STOPPED_AFTER_CONTROL))
            stopped_shown = direction();
        QTest::qWait(50);
    }
    QVERIFY(!stop_confirmed_in(watch_->since_mark(), gesture.east_west));
    QVERIFY2(stopped_shown.isEmpty(), qPrintable(stopped_shown));
}

void TestDriverMatrixKernel::each_step_says_what_the_driver_did_data() {
    QTest::addColumn<bool>("refuses_moves");
    QTest::addColumn<bool>("refuses_stops");
    // The rate one step down from the driver's own (the wheel towards the user), by member
    // and by the label the window shows; empty where the driver has no rates.
    QTest::addColumn<QString>("stepped_rate");
    QTest::addColumn<QString>("stepped_label");
    // The driver's tracking after one click of the wheel: "ON" or "OFF"; empty where it
    // has no tracking switch.
    QTest::addColumn<QString>("tracking_after_click");

    // Each driver's own rate at the start: EQMod and AZ-GTi the fastest of ten (SLEW_MAX,
    // 800x) below a custom one; Standard LX200 "Find"; Celestron GPS 5x; OnStep 5 (8x); PMC8
    // 5x (64x).
    if (row_wanted("EQMod Mount"))
        QTest::newRow("EQMod Mount") << false << false << "9x"
                                     << "700x"
                                     << "ON";
    if (row_wanted("Standard LX200"))
        QTest::newRow("Standard LX200") << false << false << "2x"
                                        << "Centering"
                                        << "";
    // Celestron GPS tracks from the connection on.
    if (row_wanted("Celestron GPS"))
        QTest::newRow("Celestron GPS") << false << false << "4x"
                                       << "4x"
                                       << "OFF";
    // iOptronV3 answers every stop and abort with Alert ("Error stopping W/E motion."): the
    // stop is owed from the first release on, and nothing else goes out.
    if (row_wanted("iOptronV3"))
        QTest::newRow("iOptronV3") << false << true << ""
                                   << ""
                                   << "";
    if (row_wanted("LX200 OnStep"))
        QTest::newRow("LX200 OnStep") << false << false << "4"
                                      << "4x"
                                      << "OFF";
    if (row_wanted("AZ-GTi"))
        QTest::newRow("AZ-GTi") << false << false << "9x"
                                << "700x"
                                << "ON";
    // PMC8 answers Alert to the stop of the axis that was not moving.
    if (row_wanted("PMC8"))
        QTest::newRow("PMC8") << false << false << "4x"
                              << "32x"
                              << "ON";
    // Temma refuses every command in its simulation but tracking ("Command STN-OFF is
    // unhandled"); nothing moves, so its refused stops leave nothing to confirm.
    if (row_wanted("Temma Takahashi"))
        QTest::newRow("Temma Takahashi") << true << false << ""
                                         << ""
                                         << "ON";
}

void TestDriverMatrixKernel::each_step_says_what_the_driver_did() {
    QFETCH(bool, refuses_moves);
    QFETCH(bool, refuses_stops);
    QFETCH(QString, stepped_rate);
    QFETCH(QString, stepped_label);
    QFETCH(QString, tracking_after_click);
    QElapsedTimer row_time;
    row_time.start();

    const QString device = QLatin1String(QTest::currentDataTag());
    driver_ = simulated_driver(device);
    QVERIFY(driver_);
    if (const QString missing = missing_for(*driver_); !missing.isEmpty()) {
        if (qEnvironmentVariableIntValue("CORVALEN_REQUIRE_ALL") == 1)
            QFAIL(qPrintable(missing));
        QSKIP(qPrintable(missing));
    }
    server_ = std::make_unique<IndiSimulator>(driver_->driver);
    QString error;
    QVERIFY2(start_simulated(*server_, *driver_, &error), qPrintable(error));
    watch_ = std::make_unique<MotionWatch>();
    QVERIFY(watch_->open(server_->port(), device));

    // Start: the mount ready, tracking as the driver has it.
    Settings settings;
    settings.device_name = device;
    fixture_.open_window(settings, server_->port());
    QVERIFY(fixture_.start_control());
    QTRY_COMPARE_WITH_TIMEOUT(link_state_text(*fixture_.window),
                              QStringLiteral("Mount: ready (127.0.0.1:%1)").arg(server_->port()),
                              LIMIT_MS);
    if (driver_->has_tracking) {
        const QString on = server_->get(QStringLiteral("TELESCOPE_TRACK_STATE.TRACK_ON"));
        const QString off = server_->get(QStringLiteral("TELESCOPE_TRACK_STATE.TRACK_OFF"));
        const QString shown = on == QLatin1String("On")    ? QStringLiteral("Tracking: ON")
                              : off == QLatin1String("On") ? QStringLiteral("Tracking: OFF")
                                                           : QStringLiteral("Tracking: —");
        QTRY_COMPARE_WITH_TIMEOUT(line("lbl_tracking"), shown, LIMIT_MS);
    }

    bool stop_owed = false;
    for (const Gesture* gesture : {&WEST, &NORTH, &EAST}) {
        move_and_stop(*gesture, refuses_moves, refuses_stops, &stop_owed);
        if (QTest::currentTestFailed())
            return;
        if (stop_owed)
            break;
    }

    if (!stop_owed && !stepped_rate.isEmpty()) {
        QVERIFY(fixture_.mouse->wheel(-1));
        QTRY_COMPARE_WITH_TIMEOUT(line("lbl_slew_name"), stepped_label, LIMIT_MS);
        QCOMPARE(server_->get(QStringLiteral("TELESCOPE_SLEW_RATE.") + stepped_rate),
                 QStringLiteral("On"));
    }
    if (!stop_owed && !tracking_after_click.isEmpty()) {
        QTest::qWait(SimulatorWindow::PLAIN_PRESS_PAUSE_MS);
        QVERIFY(fixture_.mouse->click(BTN_MIDDLE));
        QTRY_COMPARE_WITH_TIMEOUT(line("lbl_tracking"),
                                  QStringLiteral("Tracking: ") + tracking_after_click, LIMIT_MS);
        QCOMPARE(server_->get(QStringLiteral("TELESCOPE_TRACK_STATE.TRACK_ON")),
                 tracking_after_click == QLatin1String("ON") ? QStringLiteral("On")
                                                             : QStringLiteral("Off"));
    }

    // Escape: out of control mode, and the mount stopped as the driver says.
    QTest::keyClick(fixture_.window.get(), Qt::Key_Escape);
    QTRY_VERIFY_WITH_TIMEOUT(!fixture_.window->in_control_mode(), LIMIT_MS);
    if (!stop_owed) {
        QTRY_COMPARE_WITH_TIMEOUT(direction(), STOPPED_AFTER_CONTROL, LIMIT_MS);
        const std::optional<DriverMotion> motion = read_motion(*server_);
        QVERIFY(motion);
        QVERIFY(!motion->any_on());
    } else {
        watch_->mark();
        watch_refused_stop(WEST);
    }
    qInfo("%s: %lld ms", qPrintable(device), row_time.elapsed());
}

QTEST_MAIN(TestDriverMatrixKernel)
#include "test_driver_matrix_kernel.moc"
