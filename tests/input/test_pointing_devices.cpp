// The pointing devices the window offers to allow, read from a made-up sysfs tree and
// /dev/input as the kernel and udev lay them out: devices with a left button and nothing
// to type with, by their own names, each with the path that follows it from boot to boot.

#include "input/pointing_devices.h"
#include "tests/input/support/fake_input_tree.h"

#include <QFile>
#include <QtTest>
#include <climits>
#include <linux/input-event-codes.h>

namespace {

// Width of one word in a sysfs key bitmap, which the kernel prints as hex longs with the highest
// word first. The literal bitmap below is valid only where this is 64.
constexpr int BITS_PER_WORD = int(sizeof(long) * CHAR_BIT);

} // namespace

// Qt Test runs each slot that has a _data partner once per row of that partner's table. The class
// has no fields: each run builds its own FakeInputTree, so rows and tests can be added or
// reordered freely.
class PointingDevicesTest : public QObject {
    Q_OBJECT

private slots:
    void offered_or_left_out_data();
    void offered_or_left_out();
    void in_node_order_by_their_names();
    void readable_mouse();
    void stable_links_data();
    void stable_links();
};

void PointingDevicesTest::offered_or_left_out_data() {
    // The column names and types must match the QFETCH lines in offered_or_left_out(), which looks
    // them up by name at run time.
    QTest::addColumn<QString>("key_bitmap");
    QTest::addColumn<QString>("link"); // udev's link to the device; empty: none
    QTest::addColumn<bool>("offered");

    // BTN_LEFT, BTN_RIGHT and BTN_MIDDLE are codes 272 to 274. With 64-bit words they fall in word
    // 4 (256 to 319) as bits 16 to 18, which is 0x70000 followed by four zero words.
    const QVector<int> buttons = {BTN_LEFT, BTN_RIGHT, BTN_MIDDLE};
    // As a USB mouse's node shows it on a 64-bit machine.
    QTest::newRow("USB mouse: by its by-id link")
        << (BITS_PER_WORD == 64 ? QStringLiteral("70000 0 0 0 0") : key_bitmap_of(buttons))
        << "by-id/usb-Logitech_USB_Optical_Mouse-event-mouse" << true;
    QTest::newRow("Bluetooth mouse without links: by its event node")
        << key_bitmap_of(buttons + QVector<int>{BTN_SIDE, BTN_EXTRA}) << "" << true;
    QTest::newRow("touchpad: by its by-path link")
        << key_bitmap_of({BTN_LEFT, BTN_RIGHT, BTN_TOOL_FINGER, BTN_TOUCH, BTN_TOOL_DOUBLETAP,
                          BTN_TOOL_TRIPLETAP})
        << "by-path/platform-i8042-serio-1-event-mouse" << true;
    // KEY_ESC and the volume keys sit in the low key codes, so a rule that refused every device
    // with ordinary keys would wrongly drop this mouse.
    QTest::newRow("mouse with media keys and side buttons: nothing to type with")
        << key_bitmap_of(buttons + QVector<int>{KEY_ESC, KEY_VOLUMEUP, KEY_VOLUMEDOWN, BTN_SIDE})
        << "by-id/usb-Acme_Gaming_Mouse-event-mouse" << true;
    QTest::newRow("presenter's mouse half") << key_bitmap_of({BTN_LEFT, BTN_RIGHT})
                                            << "by-id/usb-Acme_Presenter-if01-event-mouse" << true;
    QTest::newRow("presenter with page keys and a left button")
        << key_bitmap_of({BTN_LEFT, KEY_PAGEUP, KEY_PAGEDOWN, KEY_ESC, KEY_F5}) << "" << true;
    // Whoever may read these reads what is typed on them.
    QTest::newRow("keyboard with touchpad buttons: left out")
        << key_bitmap_of(key_range(KEY_ESC, KEY_KPDOT) + QVector<int>{BTN_LEFT, BTN_RIGHT})
        << "by-id/usb-Logitech_Wireless_Touch_Keyboard_K400-event-kbd" << false;
    QTest::newRow("presenter with Enter: left out")
        << key_bitmap_of({BTN_LEFT, KEY_ENTER, KEY_PAGEUP, KEY_PAGEDOWN}) << "" << false;
    // One letter is enough to refuse a device, however few its other keys; the row above shows the
    // same for Enter alone.
    QTest::newRow("presenter with one letter (B, to blank the screen): left out")
        << key_bitmap_of({BTN_LEFT, KEY_B, KEY_PAGEUP, KEY_PAGEDOWN}) << "" << false;
    QTest::newRow("keyboard without a left button: left out")
        << key_bitmap_of(key_range(KEY_ESC, KEY_KPDOT)) << "by-id/usb-Acme_Keyboard-event-kbd"
        << false;
    // These codes start at 288, just above the mouse buttons, and include nothing to type with.
    // Only the missing BTN_LEFT keeps this device out.
    QTest::newRow("joystick: left out")
        << key_bitmap_of(key_range(BTN_TRIGGER, BTN_BASE4)) << "" << false;
    // With 64-bit words the top word still has the left button set. Reading "zz" as zero would
    // give the USB mouse's bitmap and offer the device, so one bad word must spoil the whole
    // bitmap.
    QTest::newRow("bitmap that does not read: left out") << "70000 0 zz 0 0"
                                                         << "" << false;
}

void PointingDevicesTest::offered_or_left_out() {
    QFETCH(QString, key_bitmap);
    QFETCH(QString, link);
    QFETCH(bool, offered);
    FakeInputTree tree;
    tree.add(QStringLiteral("event4"), QStringLiteral("Acme Device"), key_bitmap, link);

    const QVector<PointingDevice> devices = list_pointing_devices(tree.sys(), tree.dev());

    // A refused device leaves the list empty, so the checks on devices[0] must not run.
    if (!offered) {
        QCOMPARE(devices.size(), 0);
        return;
    }
    QCOMPARE(devices.size(), 1);
    QCOMPARE(devices[0].name, QStringLiteral("Acme Device"));
    QCOMPARE(devices[0].event_node, tree.dev() + QStringLiteral("/event4"));
    // The link is preferred when there is one; otherwise path falls back to the event node.
    // event_node stays /event4 in both cases.
    QCOMPARE(devices[0].path,
             link.isEmpty() ? devices[0].event_node : tree.dev() + QLatin1Char('/') + link);
}

void PointingDevicesTest::in_node_order_by_their_names() {
    FakeInputTree tree;
    const QString mouse = key_bitmap_of({BTN_LEFT, BTN_RIGHT});
    // Added first and numbered highest on purpose: sorting node names as text would put event10
    // before event2, while the expected order is 2, 7, 10. The keyboard at event3 drops out
    // between them.
    tree.add(QStringLiteral("event10"), QStringLiteral("Second Mouse"), mouse);
    tree.add(QStringLiteral("event2"), QStringLiteral("SynPS/2 Synaptics TouchPad"), mouse);
    tree.add(QStringLiteral("event3"), QStringLiteral("AT Translated Set 2 keyboard"),
             key_bitmap_of(key_range(KEY_ESC, KEY_KPDOT)));
    // A name is the device's own: quotes and all.
    tree.add(QStringLiteral("event7"), QStringLiteral("Acme \"Scope\" Mouse"), mouse);

    QStringList names;
    for (const PointingDevice& device : list_pointing_devices(tree.sys(), tree.dev()))
        names << device.name;
    QCOMPARE(names,
             (QStringList{"SynPS/2 Synaptics TouchPad", "Acme \"Scope\" Mouse", "Second Mouse"}));
}

// The steps build on one tree: keyboard only, then a mouse beside it, then that mouse's node
// removed. Their order matters.
void PointingDevicesTest::readable_mouse() {
    FakeInputTree tree;
    tree.add(QStringLiteral("event3"), QStringLiteral("Keyboard"),
             key_bitmap_of(key_range(KEY_ESC, KEY_KPDOT)));
    // The keyboard's node may be read, yet it is no mouse.
    QVERIFY(!mouse_readable(tree.sys(), tree.dev()));
    tree.add(QStringLiteral("event5"), QStringLiteral("Mouse"), key_bitmap_of({BTN_LEFT}));
    QVERIFY(mouse_readable(tree.sys(), tree.dev()));
    // A node gone (the mouse unplugged a moment ago) is not read.
    QVERIFY(QFile::remove(tree.dev() + QStringLiteral("/event5")));
    // Only the node under dev() was deleted, not the device's entry under sys(), so a match in
    // sysfs alone must not count as readable.
    QVERIFY(!mouse_readable(tree.sys(), tree.dev()));
}

void PointingDevicesTest::stable_links_data() {
    QTest::addColumn<QString>("path"); // within the made-up /dev/input
    QTest::addColumn<bool>("stable");
    QTest::newRow("by-id link") << "by-id/usb-Acme_Mouse-event-mouse" << true;
    QTest::newRow("by-path link") << "by-path/pci-0000:00:14.0-usb-0:2:1.0-event-mouse" << true;
    QTest::newRow("event node") << "event4" << false;
    // This path leads to the same link as the first row, yet it is refused: the way the path is
    // written counts, not just where it ends.
    QTest::newRow("by-id link reached through ..")
        << "by-path/../by-id/usb-Acme_Mouse-event-mouse" << false;
    QTest::newRow("file in by-id that is no link") << "by-id/not-a-link" << false;
}

void PointingDevicesTest::stable_links() {
    QFETCH(QString, path);
    QFETCH(bool, stable);
    FakeInputTree tree;
    tree.add(QStringLiteral("event4"), QStringLiteral("Acme Mouse"), key_bitmap_of({BTN_LEFT}),
             QStringLiteral("by-id/usb-Acme_Mouse-event-mouse"));
    tree.add(QStringLiteral("event5"), QStringLiteral("Acme Mouse"), key_bitmap_of({BTN_LEFT}),
             QStringLiteral("by-path/pci-0000:00:14.0-usb-0:2:1.0-event-mouse"));
    // Opening for writing creates the file but not its directory, so this has to follow the
    // tree.add() call that puts a link in by-id.
    QFile regular(tree.dev() + QStringLiteral("/by-id/not-a-link"));
    QVERIFY(regular.open(QIODevice::WriteOnly));

    QCOMPARE(is_stable_link(tree.dev() + QLatin1Char('/') + path, tree.dev()), stable);
}

// Runs the tests under a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(PointingDevicesTest)
#include "test_pointing_devices.moc"
