// The saved mouse from the window's side, on real kernel devices (uinput, inside the test
// guest): a mouse saved by its udev link is the one captured after the event nodes were
// handed out in another order; a saved event node that now belongs to a keyboard is
// refused without taking the keyboard; and the same link finds the mouse again after it
// was pulled out and plugged back in.

#include "tests/kernel/commands_received.h"
#include "tests/kernel/exclusive_grab.h"
#include "tests/kernel/fake_mount_window.h"
#include "tests/kernel/udev_links.h"
#include "tests/support/uinput/uinput_device.h"

#include <QtTest>
#include <memory>

namespace {

constexpr int LIMIT_MS = 10000;

} // namespace

class TestSavedMouseKernel : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }
    void init() { REQUIRE_UINPUT(); }
    void saved_link_captures_the_same_mouse_after_renumbering();
    void saved_node_that_is_now_a_keyboard_is_refused();
    void saved_link_finds_the_mouse_again_after_a_replug();
};

void TestSavedMouseKernel::saved_link_captures_the_same_mouse_after_renumbering() {
    // This boot the desk mouse came first and took the lower node; the scope mouse was
    // chosen in a boot where it was the other way round, and saved by its link.
    UinputDevice desk(usb_test_mouse(DESK_MODEL));
    const QString desk_node = desk.wait_for_node();
    UinputDevice scope(usb_test_mouse(SCOPE_MODEL));
    const QString scope_node = scope.wait_for_node();
    QVERIFY(!desk_node.isEmpty() && !scope_node.isEmpty());
    UdevLinks links;
    const QString scope_link = links.add_usb_mouse(TEST_MOUSE_MAKER, SCOPE_MODEL, scope_node);
    links.add_usb_mouse(TEST_MOUSE_MAKER, DESK_MODEL, desk_node);
    QVERIFY(!scope_link.isEmpty());

    FakeMountWindow session(scope_link);
    EkosProxyGUI& window = *session.window;
    // The user sees which mouse the link leads to, by the name it gives itself.
    QCOMPARE(widget<QLabel>(window, "lbl_mouse_hwid").text(),
             QStringLiteral("Selected device path:\n%1\n\"Acme Scope Mouse\"").arg(scope_link));

    window.toggle_control_mode();
    QTRY_VERIFY_WITH_TIMEOUT(window.in_control_mode(), LIMIT_MS);
    QTRY_VERIFY(grabbed_by_someone(scope_node));
    QVERIFY(!grabbed_by_someone(desk_node));
    desk.click(BTN_LEFT); // the desk mouse stays the desktop's: nothing for the mount
    QVERIFY(scope.press(BTN_LEFT));
    QTRY_COMPARE(widget<QLabel>(window, "lbl_direction").text(),
                 QStringLiteral("Direction: WEST / LEFT"));
    QCOMPARE(commands_received(session.server).commands, QStringList{command::MOVE_WEST});
    QVERIFY(session.server.moving());
    QVERIFY(scope.release(BTN_LEFT));
    QTRY_COMPARE(widget<QLabel>(window, "lbl_direction").text(),
                 QStringLiteral("Direction: STOPPED (Stop)"));
    QVERIFY(!session.server.moving());
    window.toggle_control_mode();
}

void TestSavedMouseKernel::saved_node_that_is_now_a_keyboard_is_refused() {
    UinputDevice keyboard(PLAIN_KEYBOARD);
    const QString keyboard_node = keyboard.wait_for_node();
    QVERIFY(!keyboard_node.isEmpty());

    FakeMountWindow session(keyboard_node);
    EkosProxyGUI& window = *session.window;
    window.toggle_control_mode();

    QTRY_COMPARE_WITH_TIMEOUT(session.catcher.boxes.size(), 1, LIMIT_MS);
    const SeenBox& box = session.catcher.boxes.first();
    QCOMPARE(box.icon, QMessageBox::Warning);
    QCOMPARE(box.title, QStringLiteral("Not a Mouse"));
    QVERIFY2(
        box.text.startsWith(QStringLiteral("The saved device %1 (\"%2\") has no left button")
                                .arg(keyboard_node, QString::fromStdString(PLAIN_KEYBOARD.name))),
        qPrintable(box.text));
    QVERIFY(!window.in_control_mode());
    QCOMPARE(widget<QPushButton>(window, "btn_toggle").text(), QStringLiteral("Start Control"));
    // The keyboard was never taken: its keys still reach everyone else.
    QVERIFY(!grabbed_by_someone(keyboard_node));
}

void TestSavedMouseKernel::saved_link_finds_the_mouse_again_after_a_replug() {
    auto scope = std::make_unique<UinputDevice>(usb_test_mouse(SCOPE_MODEL));
    QString scope_node = scope->wait_for_node();
    auto links = std::make_unique<UdevLinks>();
    const QString scope_link = links->add_usb_mouse(TEST_MOUSE_MAKER, SCOPE_MODEL, scope_node);
    QVERIFY(!scope_link.isEmpty());
    FakeMountWindow session(scope_link);
    EkosProxyGUI& window = *session.window;

    // Pulled out (udev takes its link away), another device takes the freed node, and the
    // mouse comes back on a new one with its link.
    scope.reset();
    links.reset();
    UinputDevice other(usb_test_mouse(DESK_MODEL));
    QCOMPARE(other.wait_for_node(), scope_node);
    scope = std::make_unique<UinputDevice>(usb_test_mouse(SCOPE_MODEL));
    const QString new_node = scope->wait_for_node();
    QVERIFY(new_node != scope_node);
    links = std::make_unique<UdevLinks>();
    QCOMPARE(links->add_usb_mouse(TEST_MOUSE_MAKER, SCOPE_MODEL, new_node), scope_link);

    window.toggle_control_mode();
    QTRY_VERIFY_WITH_TIMEOUT(window.in_control_mode(), LIMIT_MS);
    QTRY_VERIFY(grabbed_by_someone(new_node));
    QVERIFY(!grabbed_by_someone(scope_node));
    QVERIFY(scope->press(BTN_LEFT));
    QTRY_COMPARE(widget<QLabel>(window, "lbl_direction").text(),
                 QStringLiteral("Direction: WEST / LEFT"));
    QVERIFY(scope->release(BTN_LEFT));
    QTRY_COMPARE(widget<QLabel>(window, "lbl_direction").text(),
                 QStringLiteral("Direction: STOPPED (Stop)"));
    window.toggle_control_mode();
}

QTEST_MAIN(TestSavedMouseKernel)
#include "test_saved_mouse_kernel.moc"
