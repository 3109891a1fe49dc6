// The whole program as a user drives it, on a real kernel: the window with its real facts
// and real workers, a uinput wheel mouse and a stand-in INDI server with a mount that
// answers as Debian's telescope simulator does. The mouse is chosen by clicking it, steers
// the mount in control mode over the one live session, and is then pulled out while it
// holds the mount moving.

#include "tests/kernel/commands_received.h"
#include "tests/support/indi/fake_mount_server.h"
#include "tests/support/uinput/uinput_device.h"
#include "tests/ui/gui_test_support.h"

#include <QDir>
#include <QFileInfo>
#include <QtTest>
#include <memory>

namespace {

const QString MOUNT = QStringLiteral("Mount One");
constexpr int LIMIT_MS = 10000;

// Whether this process holds `node` open: once the capture worker has opened the mouse,
// every event the mouse sends reaches it.
bool holds_open(const QString& node) {
    const QDir descriptors(QStringLiteral("/proc/self/fd"));
    for (const QFileInfo& descriptor : descriptors.entryInfoList(QDir::Files | QDir::System)) {
        if (descriptor.symLinkTarget() == node)
            return true;
    }
    return false;
}

using Switches = QList<QPair<QString, bool>>;

} // namespace

class TestWholeProgramKernel : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }
    void select_steer_and_unplug();
};

void TestWholeProgramKernel::select_steer_and_unplug() {
    REQUIRE_UINPUT();
    auto mouse = std::make_unique<UinputDevice>(WHEEL_MOUSE);
    QVERIFY2(mouse->ok(), qPrintable(mouse->error()));
    const QString node = mouse->wait_for_node();
    QVERIFY(!node.isEmpty());

    ScratchWorkingDirectory directory;
    FakeMountServer server(MOUNT);
    const QStringList steered = {command::MOVE_WEST,
                                 command::STOP_NS,
                                 command::STOP_WE,
                                 command::TRACKING_ON,
                                 QStringLiteral("TELESCOPE_SLEW_RATE 1x=Off 2x=Off 3x=Off 4x=On"),
                                 command::MOVE_EAST};
    CommandsReceived heard_while_box_open;
    bool moving_while_box_open = true;
    // The stop goes out on the mount link's thread while the box is open: what the mount
    // has heard and does once the stop has come.
    ModalBoxCatcher catcher([&](QMessageBox& box) {
        if (box.windowTitle() == QLatin1String("Error")) {
            server.wait_for(
                [&] { return commands_received(server).commands.size() >= steered.size() + 2; },
                LIMIT_MS);
            heard_while_box_open = commands_received(server);
            moving_while_box_open = server.moving();
        }
        return true;
    });

    // As root on a kernel with evdev: no start-up box.
    EkosProxyGUI window;
    window.exit_stop_limit = std::chrono::milliseconds(300);
    QVERIFY(EVDEV_AVAILABLE);
    QVERIFY(catcher.boxes.isEmpty());
    window.show();
    widget<QLineEdit>(window, "txt_port").setText(QString::number(server.port()));
    widget<QLineEdit>(window, "txt_device_name").setText(MOUNT);

    // Choosing the mouse: click it until the detection, which starts reading a moment
    // after the button, has seen a press.
    QTest::mouseClick(&widget<QPushButton>(window, "btn_detect_mouse"), Qt::LeftButton);
    QCOMPARE(widget<QPushButton>(window, "btn_detect_mouse").text(),
             QStringLiteral("Click with the desired mouse... (15s)"));
    for (int attempt = 0; attempt < 50 && catcher.boxes.isEmpty(); ++attempt) {
        QVERIFY(mouse->click(BTN_LEFT));
        QTest::qWait(100);
    }
    QTRY_COMPARE(catcher.boxes.size(), 1);
    QCOMPARE(catcher.boxes.first().title, QStringLiteral("Success"));
    QCOMPARE(catcher.boxes.first().text, QStringLiteral("Mouse selected:\n") + node);
    QCOMPARE(window.mouse_path(), node);
    QCOMPARE(widget<QPushButton>(window, "btn_detect_mouse").text(),
             QStringLiteral("Select External Mouse"));
    // The proxy still holds the name it started with; the typed one is saved on start.
    window.wait_for_saved_settings();
    QCOMPARE(directory.config_file(), config_text(QStringLiteral("Skywatcher Alt-Az"), node));
    // The detection has ended and let go of every device: from now on only the capture
    // worker holds the mouse open.
    QTRY_VERIFY_WITH_TIMEOUT(!holds_open(node), 2000);

    // Control mode on the chosen mouse, once the mount is found on the server; tracking and
    // the rate are the mount's own.
    QTest::mouseClick(&widget<QPushButton>(window, "btn_toggle"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(window.in_control_mode(), LIMIT_MS);
    QCOMPARE(widget<QLabel>(window, "lbl_tracking").text(), QStringLiteral("Tracking: OFF"));
    QCOMPARE(widget<QLabel>(window, "lbl_slew_name").text(), QStringLiteral("Find"));
    QCOMPARE(link_state_text(window),
             QStringLiteral("Mount: ready (127.0.0.1:%1)").arg(server.port()));
    window.wait_for_saved_settings();
    const Rig started{QStringLiteral("127.0.0.1"), server.port(), MOUNT, QString()};
    QCOMPARE(directory.config_file(), config_text(MOUNT, node, {started}));
    QTRY_VERIFY(holds_open(node));

    QVERIFY(mouse->press(BTN_LEFT));
    QTRY_COMPARE(widget<QLabel>(window, "lbl_direction").text(),
                 QStringLiteral("Direction: WEST / LEFT"));
    QCOMPARE(
        server.motion(QStringLiteral("TELESCOPE_MOTION_WE")),
        (Switches{{QStringLiteral("MOTION_WEST"), true}, {QStringLiteral("MOTION_EAST"), false}}));
    QVERIFY(mouse->release(BTN_LEFT));
    QTRY_COMPARE(widget<QLabel>(window, "lbl_direction").text(),
                 QStringLiteral("Direction: STOPPED (Stop)"));
    QVERIFY(!server.moving());
    QVERIFY(mouse->click(BTN_MIDDLE));
    QTRY_COMPARE(widget<QLabel>(window, "lbl_tracking").text(), QStringLiteral("Tracking: ON"));
    QVERIFY(server.tracking());
    QVERIFY(mouse->wheel(1));
    QTRY_COMPARE(widget<QLabel>(window, "lbl_slew_name").text(), QStringLiteral("Max"));
    QCOMPARE(server.slew_rate_index(), 3);
    QVERIFY(mouse->press(BTN_RIGHT));
    QTRY_COMPARE(widget<QLabel>(window, "lbl_direction").text(),
                 QStringLiteral("Direction: EAST / RIGHT"));
    QCOMPARE(
        server.motion(QStringLiteral("TELESCOPE_MOTION_WE")),
        (Switches{{QStringLiteral("MOTION_WEST"), false}, {QStringLiteral("MOTION_EAST"), true}}));

    // Every command on the one session, for the mount named.
    const CommandsReceived seen = commands_received(server);
    QCOMPARE(seen.commands, steered);
    QCOMPARE(seen.connections.size(), 1);
    QCOMPARE(seen.devices, QSet<QString>{MOUNT});

    // Pulled out while the right button holds the mount moving east: the stop reaches the
    // mount, once, and the mount stops, before the box waits for the user; the window is
    // idle by then.
    mouse->unplug();
    QTRY_COMPARE_WITH_TIMEOUT(catcher.boxes.size(), 2, LIMIT_MS);
    QCOMPARE(catcher.boxes.last().icon, QMessageBox::Critical);
    QCOMPARE(catcher.boxes.last().title, QStringLiteral("Error"));
    QVERIFY2(catcher.boxes.last().text.startsWith(QLatin1String("evdev error: ")),
             qPrintable(catcher.boxes.last().text));
    // The kernel may hand the worker a release of the held button before the error; that
    // stop and the worker's own join into one.
    QCOMPARE(heard_while_box_open.commands,
             steered + QStringList({command::STOP_NS, command::STOP_WE}));
    QCOMPARE(heard_while_box_open.connections, seen.connections);
    QVERIFY(!moving_while_box_open);
    QVERIFY(!window.in_control_mode());
    QCOMPARE(widget<QPushButton>(window, "btn_toggle").text(), QStringLiteral("Start Control"));
    QVERIFY(widget<QPushButton>(window, "btn_detect_mouse").isEnabled());
    // The mount's own Off confirmed the stop: nothing more goes to it.
    QTRY_COMPARE(widget<QLabel>(window, "lbl_direction").text(),
                 QStringLiteral("Direction: STOPPED"));
    QCOMPARE(commands_received(server).commands, heard_while_box_open.commands);
    QVERIFY(!holds_open(node));
}

QTEST_MAIN(TestWholeProgramKernel)
#include "test_whole_program_kernel.moc"
