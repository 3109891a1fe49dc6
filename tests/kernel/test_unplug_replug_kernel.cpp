// The whole window with the real capture worker on a uinput mouse: the mouse is pulled out
// while it holds the mount moving, then plugged back in before the next start. The stop
// reaches the mount, and the mount stops, before the error box opens; the next periods of
// control mode drive the mount as the first did, on the same live session.

#include "tests/kernel/commands_received.h"
#include "tests/kernel/exclusive_grab.h"
#include "tests/kernel/fake_mount_window.h"
#include "tests/support/uinput/uinput_device.h"

#include <QtTest>
#include <memory>

namespace {

constexpr int LIMIT_MS = 10000;

} // namespace

class TestUnplugReplugKernel : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }
    void unplugged_mid_gesture_then_plugged_back_in();
};

void TestUnplugReplugKernel::unplugged_mid_gesture_then_plugged_back_in() {
    REQUIRE_UINPUT();
    auto mouse = std::make_unique<UinputDevice>(WHEEL_MOUSE);
    QVERIFY2(mouse->ok(), qPrintable(mouse->error()));
    const QString node = mouse->wait_for_node();
    QVERIFY(!node.isEmpty());

    const QStringList one_period = {command::MOVE_WEST, command::STOP_NS, command::STOP_WE};
    CommandsReceived heard_while_box_open;
    bool moving_while_box_open = true;
    FakeMountWindow session(node, [&](QMessageBox&) {
        session.server.wait_for(
            [&] { return commands_received(session.server).commands.size() >= one_period.size(); },
            LIMIT_MS);
        heard_while_box_open = commands_received(session.server);
        moving_while_box_open = session.server.moving();
        return true;
    });
    EkosProxyGUI& window = *session.window;
    FakeMountServer& server = session.server;

    // Control mode; the left button held moves the mount west.
    window.toggle_control_mode();
    QTRY_VERIFY_WITH_TIMEOUT(window.in_control_mode(), LIMIT_MS);
    QVERIFY(wait_until_grabbed(node));
    QVERIFY(mouse->press(BTN_LEFT));
    QTRY_COMPARE(widget<QLabel>(window, "lbl_direction").text(),
                 QStringLiteral("Direction: WEST / LEFT"));
    QVERIFY(server.moving());
    QCOMPARE(commands_received(server).commands, QStringList{command::MOVE_WEST});

    // Pulled out with the button still down: the mount is stopped, once, before the box asks
    // the user anything; the kernel's release of the held button and the worker's error
    // both ask for the stop, and the second joins the first.
    mouse->unplug();
    QTRY_COMPARE_WITH_TIMEOUT(session.catcher.boxes.size(), 1, LIMIT_MS);
    QCOMPARE(session.catcher.boxes.first().title, QStringLiteral("Error"));
    QCOMPARE(session.catcher.boxes.first().text, QStringLiteral("evdev error: No such device"));
    QCOMPARE(heard_while_box_open.commands, one_period);
    QVERIFY(!moving_while_box_open);
    QVERIFY(!window.in_control_mode());
    QTRY_COMPARE(widget<QLabel>(window, "lbl_direction").text(),
                 QStringLiteral("Direction: STOPPED"));
    const int after_unplug = commands_received(server).commands.size();

    // Plugged back in. The kernel hands out the lowest free node, so the saved path finds
    // it again; a user whose mouse came back elsewhere would select it anew.
    mouse.reset();
    mouse = std::make_unique<UinputDevice>(WHEEL_MOUSE);
    QVERIFY2(mouse->ok(), qPrintable(mouse->error()));
    QCOMPARE(mouse->wait_for_node(), node);

    // Two periods of control mode, the second started at once after the first ends, while
    // the last worker may still be letting the mouse go: the start waits for that, so the
    // new worker's grab is not refused as busy.
    for (int period = 0; period < 2; ++period) {
        window.toggle_control_mode();
        QTRY_VERIFY_WITH_TIMEOUT(window.in_control_mode(), LIMIT_MS);
        QVERIFY(wait_until_grabbed(node));
        // The move acknowledged before the release: a click quicker than the link would be
        // dropped by its own stop, and rightly so.
        QVERIFY(mouse->press(BTN_LEFT));
        QTRY_COMPARE(widget<QLabel>(window, "lbl_direction").text(),
                     QStringLiteral("Direction: WEST / LEFT"));
        QVERIFY(server.moving());
        QVERIFY(mouse->release(BTN_LEFT));
        QTRY_COMPARE(widget<QLabel>(window, "lbl_direction").text(),
                     QStringLiteral("Direction: STOPPED (Stop)"));
        QVERIFY(!server.moving());
        window.toggle_control_mode();
        QVERIFY(!window.in_control_mode());
    }

    // Leaving after a confirmed stop sends nothing more: the mount has said it is still.
    // Every command went on the one session, which outlived each period of control mode.
    QTest::qWait(100);
    const CommandsReceived seen = commands_received(server);
    QCOMPARE(seen.commands.mid(after_unplug), one_period + one_period);
    QCOMPARE(seen.connections.size(), 1);
    QCOMPARE(session.catcher.boxes.size(), 1);
}

QTEST_MAIN(TestUnplugReplugKernel)
#include "test_unplug_replug_kernel.moc"
