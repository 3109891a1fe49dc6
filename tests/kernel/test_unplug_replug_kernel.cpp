// The whole window with the real capture worker on a uinput mouse: the mouse is pulled out
// while it holds the mount moving, then plugged back in before the next start. The stop
// reaches the server, and the mount confirms it, before the error box opens; the next
// period of control mode drives the mount as the first did.

#include "tests/support/indi/recording_indi_server.h"
#include "tests/support/uinput/uinput_device.h"
#include "tests/ui/gui_test_support.h"

#include <QtTest>
#include <cerrno>
#include <fcntl.h>
#include <linux/input.h>
#include <memory>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

const QString MOUNT = QStringLiteral("Mount One");

// True once someone else holds the exclusive grab of the node, within about five seconds:
// from then on the capture worker reads every event the mouse sends.
bool wait_until_grabbed(const QString& node) {
    const int fd = ::open(QFile::encodeName(node).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool grabbed = false;
    for (int attempt = 0; attempt < 500 && !grabbed; ++attempt) {
        if (::ioctl(fd, EVIOCGRAB, 1) == 0)
            ::ioctl(fd, EVIOCGRAB, 0);
        else
            grabbed = errno == EBUSY;
        if (!grabbed)
            QTest::qWait(10);
    }
    ::close(fd);
    return grabbed;
}

} // namespace

class TestUnplugReplugKernel : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }
    void unplugged_mid_gesture_then_plugged_back_in();
};

void TestUnplugReplugKernel::unplugged_mid_gesture_then_plugged_back_in() {
    QString reason;
    if (!UinputDevice::available(&reason)) {
        if (qEnvironmentVariableIntValue("CORVALEN_REQUIRE_ALL") == 1)
            QFAIL(qPrintable(reason));
        QSKIP(qPrintable(reason));
    }
    auto mouse = std::make_unique<UinputDevice>(WHEEL_MOUSE);
    QVERIFY2(mouse->ok(), qPrintable(mouse->error()));
    const QString node = mouse->wait_for_node();
    QVERIFY(!node.isEmpty());

    ScratchWorkingDirectory directory;
    directory.write_config_file(config_text(MOUNT, node));
    RecordingIndiServer server;
    server.reply_with({three_rate_definition(MOUNT)});
    QStringList heard_while_box_open;
    ModalBoxCatcher catcher([&](QMessageBox&) {
        server.wait_for_messages(5, 3000);
        heard_while_box_open = summarize(server.messages());
        return true;
    });
    EkosProxyGUI window(quiet_facts());
    window.exit_stop_limit = std::chrono::milliseconds(300);
    window.txt_port->setText(QString::number(server.port()));
    window.show();

    // Control mode; the left button held moves the mount west.
    window.toggle_proxy();
    QTRY_VERIFY(window.in_control_mode());
    QVERIFY(wait_until_grabbed(node));
    QVERIFY(mouse->press(BTN_LEFT));
    QTRY_COMPARE(window.lbl_direction->text(), QStringLiteral("Direction: WEST / LEFT"));
    QVERIFY(server.wait_for_messages(2, 5000));
    QCOMPARE(summarize(server.messages()), (QStringList{SLEW_RATE_QUERY, MOVE_WEST}));

    // Pulled out with the button still down: the mount is stopped, once, before the box asks
    // the user anything; the kernel's release of the held button and the worker's error
    // both ask for the stop, and the second joins the first.
    mouse->unplug();
    QTRY_COMPARE_WITH_TIMEOUT(catcher.boxes.size(), 1, 10000);
    QCOMPARE(catcher.boxes.first().title, QStringLiteral("Error"));
    QCOMPARE(catcher.boxes.first().text, QStringLiteral("evdev error: No such device"));
    QCOMPARE(heard_while_box_open,
             (QStringList{SLEW_RATE_QUERY, MOVE_WEST, STOP_NS, STOP_WE, MOTION_QUERY}));
    QVERIFY(!window.in_control_mode());
    QTRY_COMPARE(window.lbl_direction->text(), QStringLiteral("Direction: STOPPED"));
    const int after_unplug = server.messages().size();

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
        window.toggle_proxy();
        QTRY_VERIFY(window.in_control_mode());
        QVERIFY(wait_until_grabbed(node));
        // The move acknowledged before the release: a click quicker than the link would be
        // dropped by its own stop, and rightly so.
        QVERIFY(mouse->press(BTN_LEFT));
        QTRY_COMPARE(window.lbl_direction->text(), QStringLiteral("Direction: WEST / LEFT"));
        QVERIFY(mouse->release(BTN_LEFT));
        QTRY_COMPARE(window.lbl_direction->text(), QStringLiteral("Direction: STOPPED (Stop)"));
        window.toggle_proxy();
        QVERIFY(!window.in_control_mode());
    }

    // Leaving after a confirmed stop sends nothing more: the mount has said it is still.
    const QStringList one_period = {SLEW_RATE_QUERY, MOVE_WEST, STOP_NS, STOP_WE, MOTION_QUERY};
    QVERIFY(server.wait_for_messages(after_unplug + 2 * one_period.size(), 5000));
    QTest::qWait(100);
    QCOMPARE(summarize(server.messages()).mid(after_unplug), one_period + one_period);
    QCOMPARE(catcher.boxes.size(), 1);
}

QTEST_MAIN(TestUnplugReplugKernel)
#include "test_unplug_replug_kernel.moc"
