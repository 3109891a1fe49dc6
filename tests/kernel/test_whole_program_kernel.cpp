// The whole program as a user drives it, on a real kernel: the window with its real facts
// and real workers, a uinput wheel mouse and a recording INDI server. The mouse is chosen
// by clicking it, steers the mount in control mode, and is then pulled out while it holds
// the mount moving.

#include "tests/support/indi/recording_indi_server.h"
#include "tests/support/uinput/uinput_device.h"
#include "tests/ui/gui_test_support.h"

#include <QDir>
#include <QFileInfo>
#include <QtTest>
#include <memory>

namespace {

const QString MOUNT = QStringLiteral("Mount One");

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
    RecordingIndiServer server;
    server.reply_with({three_rate_definition(MOUNT)});
    QStringList heard_while_box_open;
    // The stop goes out on the mount link's thread while the box is open: the messages up
    // to the stop, once they have come (the steering before it is eight).
    ModalBoxCatcher catcher([&](QMessageBox& box) {
        if (box.windowTitle() == QLatin1String("Error")) {
            server.wait_for_messages(10, 5000);
            heard_while_box_open = summarize(server.messages()).mid(0, 10);
        }
        return true;
    });

    // As root on a kernel with evdev: no start-up box.
    EkosProxyGUI window;
    window.exit_stop_limit = std::chrono::milliseconds(300);
    QVERIFY(EVDEV_AVAILABLE);
    QVERIFY(catcher.boxes.isEmpty());
    window.show();
    window.txt_port->setText(QString::number(server.port()));
    window.txt_device_name->setText(MOUNT);

    // Choosing the mouse: click it until the detection, which starts reading a moment
    // after the button, has seen a press.
    QTest::mouseClick(window.btn_detect_mouse, Qt::LeftButton);
    QCOMPARE(window.btn_detect_mouse->text(),
             QStringLiteral("Click with the desired mouse... (15s)"));
    for (int attempt = 0; attempt < 50 && catcher.boxes.isEmpty(); ++attempt) {
        QVERIFY(mouse->click(BTN_LEFT));
        QTest::qWait(100);
    }
    QTRY_COMPARE(catcher.boxes.size(), 1);
    QCOMPARE(catcher.boxes.first().title, QStringLiteral("Success"));
    QCOMPARE(catcher.boxes.first().text, QStringLiteral("Mouse selected:\n") + node);
    QCOMPARE(window.mouse_path, node);
    QCOMPARE(window.btn_detect_mouse->text(), QStringLiteral("Select External Mouse"));
    // The proxy still holds the name it started with; the typed one is saved on start.
    window.wait_for_saved_settings();
    QCOMPARE(directory.config_file(), config_text(QStringLiteral("Skywatcher Alt-Az"), node));
    QVERIFY(window.detect_thread->wait(2000));

    // Control mode on the chosen mouse.
    QTest::mouseClick(window.btn_toggle, Qt::LeftButton);
    QTRY_VERIFY(window.in_control_mode());
    QCOMPARE(window.lbl_slew_name->text(), QStringLiteral("Medium"));
    window.wait_for_saved_settings();
    QCOMPARE(directory.config_file(), config_text(MOUNT, node));
    QTRY_VERIFY(holds_open(node));

    QVERIFY(mouse->press(BTN_LEFT));
    QTRY_COMPARE(window.lbl_direction->text(), QStringLiteral("Direction: WEST / LEFT"));
    QVERIFY(mouse->release(BTN_LEFT));
    QTRY_COMPARE(window.lbl_direction->text(), QStringLiteral("Direction: STOPPED (Stop)"));
    QVERIFY(mouse->click(BTN_MIDDLE));
    QTRY_COMPARE(window.lbl_tracking->text(), QStringLiteral("Tracking: ON"));
    QVERIFY(mouse->wheel(1));
    QTRY_COMPARE(window.lbl_slew_name->text(), QStringLiteral("Fast"));
    QVERIFY(mouse->press(BTN_RIGHT));
    QTRY_COMPARE(window.lbl_direction->text(), QStringLiteral("Direction: EAST / RIGHT"));

    const QStringList steered = {
        SLEW_RATE_QUERY,
        MOVE_WEST,
        STOP_NS,
        STOP_WE,
        MOTION_QUERY,
        QStringLiteral("TELESCOPE_TRACK_STATE TRACK_ON=On TRACK_OFF=Off"),
        QStringLiteral("TELESCOPE_SLEW_RATE RATE_SLOW=Off RATE_MEDIUM=Off RATE_FAST=On"),
        QStringLiteral("TELESCOPE_MOTION_WE MOTION_EAST=On MOTION_WEST=Off")};
    QVERIFY(server.wait_for_messages(steered.size(), 5000));
    QCOMPARE(summarize(server.messages()), steered);
    QCOMPARE(devices_of(server.messages()).count(MOUNT), steered.size());

    // Pulled out while the right button holds the mount moving east: the stop reaches the
    // server, once, before the box waits for the user; the window is idle by then.
    mouse->unplug();
    QTRY_COMPARE_WITH_TIMEOUT(catcher.boxes.size(), 2, 10000);
    QCOMPARE(catcher.boxes.last().icon, QMessageBox::Critical);
    QCOMPARE(catcher.boxes.last().title, QStringLiteral("Error"));
    QVERIFY2(catcher.boxes.last().text.startsWith(QLatin1String("evdev error: ")),
             qPrintable(catcher.boxes.last().text));
    // The kernel may hand the worker a release of the held button before the error; that
    // stop and the worker's own join into one.
    QCOMPARE(heard_while_box_open, steered + QStringList({STOP_NS, STOP_WE}));
    QVERIFY(!window.in_control_mode());
    QCOMPARE(window.btn_toggle->text(), QStringLiteral("Start Control"));
    QVERIFY(window.btn_detect_mouse->isEnabled());
    QTRY_COMPARE(window.lbl_direction->text(), QStringLiteral("Direction: STOPPED"));
    QVERIFY(server.wait_for_messages(steered.size() + 3, 5000));
    QCOMPARE(summarize(server.messages()).mid(steered.size()),
             (QStringList{STOP_NS, STOP_WE, MOTION_QUERY}));
    QVERIFY(!holds_open(node));
}

QTEST_MAIN(TestWholeProgramKernel)
#include "test_whole_program_kernel.moc"
