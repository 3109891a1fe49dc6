// The whole window with the real capture worker on a uinput mouse that has four side buttons
// and a tilting wheel, some of them given actions in config.ini, against a stand-in INDI
// server: each action given reaches the mount as the main buttons' do (a move held, its
// release a stop; tracking), a tilt's move ends with its repeats, a tilt given focus puts
// "FOCUS" on the direction line and keeps the wheel from the rate, and the buttons given
// nothing send nothing.

#include "input/gesture_mapper.h"
#include "tests/kernel/commands_received.h"
#include "tests/kernel/exclusive_grab.h"
#include "tests/kernel/fake_mount_window.h"
#include "tests/support/uinput/uinput_device.h"

#include <QElapsedTimer>
#include <QtTest>

namespace {

constexpr int LIMIT_MS = 10000;
const QString MOVE_NORTH = QStringLiteral("TELESCOPE_MOTION_NS MOTION_NORTH=On MOTION_SOUTH=Off");
const QString MOVE_SOUTH = QStringLiteral("TELESCOPE_MOTION_NS MOTION_SOUTH=On MOTION_NORTH=Off");
// Made when asked for: the commands' texts belong to another file, whose constants may not
// exist yet while this file's are made.
QStringList stop() {
    return {command::STOP_NS, command::STOP_WE};
}
const QString STOPPED = QStringLiteral("Direction: STOPPED (Stop)");

QString direction(const EkosProxyGUI& window) {
    return widget<QLabel>(window, "lbl_direction").text();
}

} // namespace

class TestMouseButtonsKernel : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }
    void side_buttons_and_tilt_reach_the_mount();
};

void TestMouseButtonsKernel::side_buttons_and_tilt_reach_the_mount() {
    REQUIRE_UINPUT();
    UinputDevice mouse(SIDE_BUTTON_MOUSE);
    QVERIFY2(mouse.ok(), qPrintable(mouse.error()));
    const QString node = mouse.wait_for_node();
    QVERIFY(!node.isEmpty());
    FakeMountWindow session(node, {}, [](Settings& settings) {
        settings.button_side = ButtonChoice::North;
        settings.button_extra = ButtonChoice::South;
        settings.button_forward = ButtonChoice::Tracking;
        settings.wheel_tilt_left = ButtonChoice::West;
        settings.wheel_tilt_right = ButtonChoice::Focus;
    });
    EkosProxyGUI& window = *session.window;
    FakeMountServer& server = session.server;
    window.toggle_control_mode();
    QTRY_VERIFY_WITH_TIMEOUT(window.in_control_mode(), LIMIT_MS);
    QVERIFY(wait_until_grabbed(node));
    const auto commands = [&server] {
        return commands_received(server).commands;
    };

    // Held as the main buttons are: the move confirmed, then the release's stop.
    QStringList expected;
    for (const auto& [button, move, shown] :
         {std::tuple{BTN_SIDE, MOVE_NORTH, QStringLiteral("Direction: NORTH / UP")},
          std::tuple{BTN_EXTRA, MOVE_SOUTH, QStringLiteral("Direction: SOUTH / DOWN")}}) {
        QVERIFY(mouse.press(button));
        QTRY_COMPARE_WITH_TIMEOUT(direction(window), shown, LIMIT_MS);
        QVERIFY(server.moving());
        QVERIFY(mouse.release(button));
        QTRY_COMPARE_WITH_TIMEOUT(direction(window), STOPPED, LIMIT_MS);
        QVERIFY(!server.moving());
        expected << move << stop();
        QCOMPARE(commands(), expected);
    }
    QVERIFY(mouse.click(BTN_FORWARD));
    expected << command::TRACKING_ON;
    QTRY_COMPARE_WITH_TIMEOUT(commands(), expected, LIMIT_MS);

    // Given nothing: nothing at all.
    QVERIFY(mouse.click(BTN_BACK));
    QTest::qWait(300);
    QCOMPARE(commands(), expected);

    // The tilt held: its repeats hold the move, and it ends with them.
    QElapsedTimer tilted;
    tilted.start();
    while (direction(window) != QLatin1String("Direction: WEST / LEFT") &&
           tilted.elapsed() < LIMIT_MS) {
        QVERIFY(mouse.frame({{EV_REL, REL_HWHEEL, -1}}));
        QTest::qWait(50);
    }
    QCOMPARE(direction(window), QStringLiteral("Direction: WEST / LEFT"));
    QVERIFY(server.moving());
    QTRY_COMPARE_WITH_TIMEOUT(direction(window), STOPPED, LIMIT_MS);
    QVERIFY(!server.moving());
    expected << command::MOVE_WEST << stop();
    QCOMPARE(commands(), expected);

    // The tilt given focus: the wheel steps no rate until it is tilted again.
    QVERIFY(mouse.frame({{EV_REL, REL_HWHEEL, 1}}));
    QTRY_COMPARE_WITH_TIMEOUT(direction(window), QStringLiteral("FOCUS\nDirection: STOPPED (Stop)"),
                              LIMIT_MS);
    QVERIFY(mouse.wheel(1));
    QTest::qWait(2 * int(GestureMapper::TILT_HOLD.count()));
    QCOMPARE(commands(), expected);
    QVERIFY(mouse.frame({{EV_REL, REL_HWHEEL, 1}}));
    QTRY_COMPARE_WITH_TIMEOUT(direction(window), STOPPED, LIMIT_MS);
    QVERIFY(mouse.wheel(-1));
    QTRY_COMPARE_WITH_TIMEOUT(commands().size(), expected.size() + 1, LIMIT_MS);
    QVERIFY2(commands().last().startsWith(QLatin1String("TELESCOPE_SLEW_RATE")),
             qPrintable(commands().last()));

    window.toggle_control_mode();
    QVERIFY(!window.in_control_mode());
}

QTEST_MAIN(TestMouseButtonsKernel)
#include "test_mouse_buttons_kernel.moc"
