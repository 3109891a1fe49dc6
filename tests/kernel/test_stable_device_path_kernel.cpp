// The chosen mouse across a renumbering of the event nodes, on real kernel devices (uinput,
// inside the test guest): detection reports the mouse's by-id link, and after the mice come
// back in the other order that link still leads to the same mouse, which its name in sysfs
// confirms.

#include "input/kernel_device_name.h"
#include "input/mouse_detect_thread.h"
#include "tests/input/support/signal_log.h"
#include "tests/kernel/udev_links.h"
#include "tests/support/uinput/uinput_device.h"

#include <QFileInfo>
#include <QtTest>
#include <memory>

namespace {

// The detection's one answer while `clicked` is clicked again and again (until the worker
// has its devices open, clicks reach nobody).
QStringList detect_click(UinputDevice& clicked) {
    MouseDetectThread worker(10);
    SignalLog log;
    log.watch(worker);
    worker.start();
    for (int round = 0; round < 100 && log.entries.isEmpty(); ++round) {
        clicked.click(BTN_LEFT);
        QTest::qWait(50);
    }
    if (!worker.wait(5000))
        return {QStringLiteral("the detection did not end")};
    QTest::qWait(50);
    return log.entries;
}

// One boot's devices: the two mice made in the given order, with the links udev makes.
struct Boot {
    std::unique_ptr<UinputDevice> scope;
    std::unique_ptr<UinputDevice> desk;
    QString scope_node;
    QString desk_node;
    UdevLinks links;
};

void plug_in(Boot& boot, bool scope_first) {
    if (scope_first) {
        boot.scope = std::make_unique<UinputDevice>(usb_test_mouse(SCOPE_MODEL));
        boot.scope_node = boot.scope->wait_for_node();
    }
    boot.desk = std::make_unique<UinputDevice>(usb_test_mouse(DESK_MODEL));
    boot.desk_node = boot.desk->wait_for_node();
    if (!scope_first) {
        boot.scope = std::make_unique<UinputDevice>(usb_test_mouse(SCOPE_MODEL));
        boot.scope_node = boot.scope->wait_for_node();
    }
    boot.links.add_usb_mouse(TEST_MOUSE_MAKER, SCOPE_MODEL, boot.scope_node);
    boot.links.add_usb_mouse(TEST_MOUSE_MAKER, DESK_MODEL, boot.desk_node);
}

} // namespace

class TestStableDevicePathKernel : public QObject {
    Q_OBJECT

private slots:
    void init() { REQUIRE_UINPUT(); }
    void chosen_mouse_survives_renumbered_nodes();
};

void TestStableDevicePathKernel::chosen_mouse_survives_renumbered_nodes() {
    const QString scope_link = "/dev/input/by-id/usb-Acme_Scope_Mouse-event-mouse";
    const QString scope_name = TEST_MOUSE_MAKER + QLatin1Char(' ') + SCOPE_MODEL;
    QString first_node;
    {
        Boot first;
        plug_in(first, true);
        QVERIFY(!first.scope_node.isEmpty() && !first.desk_node.isEmpty());
        QCOMPARE(detect_click(*first.scope), QStringList{"detected " + scope_link});
        QCOMPARE(kernel_device_name(scope_link), scope_name);
        QCOMPARE(kernel_device_name(first.scope_node), scope_name);
        QCOMPARE(kernel_device_name(first.desk_node),
                 TEST_MOUSE_MAKER + QLatin1Char(' ') + DESK_MODEL);
        first_node = first.scope_node;
    }
    QVERIFY(!QFileInfo::exists(first_node));

    Boot second;
    plug_in(second, false);
    QVERIFY(!second.scope_node.isEmpty() && !second.desk_node.isEmpty());
    // The scope mouse's old node is the desk mouse's now: the saved node would be wrong.
    QCOMPARE(second.desk_node, first_node);
    QCOMPARE(kernel_device_name(first_node), TEST_MOUSE_MAKER + QLatin1Char(' ') + DESK_MODEL);
    // The saved link is not.
    QCOMPARE(QFileInfo(scope_link).canonicalFilePath(), second.scope_node);
    QCOMPARE(kernel_device_name(scope_link), scope_name);
    QCOMPARE(detect_click(*second.scope), QStringList{"detected " + scope_link});
}

QTEST_GUILESS_MAIN(TestStableDevicePathKernel)
#include "test_stable_device_path_kernel.moc"
