// The detection worker on real kernel input devices (uinput, inside the test guest): the
// clicked device among several, the time-out, interruption, a system with no mouse, and a
// user who may open some devices only.

#include "input/input_device.h"
#include "input/mouse_detect_thread.h"
#include "tests/input/support/as_other_user.h"
#include "tests/input/support/signal_log.h"
#include "tests/support/uinput/uinput_device.h"

#include <QDir>
#include <QtTest>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A second mouse, with a side button as many have. Made when asked for: WHEEL_MOUSE
// belongs to another file, whose constants may not exist yet while this file's are made.
TestDeviceDescription side_button_mouse() {
    TestDeviceDescription description = WHEEL_MOUSE;
    description.name = "Corvalen Test Side Button Mouse";
    description.codes.push_back({EV_KEY, BTN_SIDE});
    return description;
}

// Lets user nobody read `node` alone: what a udev rule for one user and one mouse does.
bool allow_nobody(const QString& node) {
    return ::chown(QFile::encodeName(node).constData(), 65534, 0) == 0 &&
           ::chmod(QFile::encodeName(node).constData(), 0460) == 0;
}

bool root_only(const QString& node) {
    return ::chown(QFile::encodeName(node).constData(), 0, 0) == 0 &&
           ::chmod(QFile::encodeName(node).constData(), 0600) == 0;
}

// The detection's answer, run as user nobody while `clicked` is clicked again and again.
// The child process writes to the test devices through the uinput descriptors it inherits.
QString detect_as_nobody(UinputDevice& clicked) {
    return run_as_other_user([&] {
        MouseDetectThread worker(5);
        QString answer;
        QObject::connect(
            &worker, &MouseDetectThread::detected, &worker,
            [&](const QString& path) { answer = "detected " + path; }, Qt::DirectConnection);
        QObject::connect(
            &worker, &MouseDetectThread::timed_out, &worker, [&] { answer = "timed out"; },
            Qt::DirectConnection);
        QObject::connect(
            &worker, &MouseDetectThread::error_signal, &worker,
            [&](const QString& text) { answer = "error " + text; }, Qt::DirectConnection);
        worker.start();
        while (!worker.wait(50))
            clicked.click(BTN_LEFT);
        return answer;
    });
}

} // namespace

class TestDetectWorkerKernel : public QObject {
    Q_OBJECT

private slots:
    void init();
    void no_mouse_in_a_bare_system();
    void detects_the_clicked_device_data();
    void detects_the_clicked_device();
    void times_out_once();
    void interruption_ends_without_a_signal();
    void devices_the_user_may_not_open_data();
    void devices_the_user_may_not_open();
};

void TestDetectWorkerKernel::init() {
    REQUIRE_UINPUT();
}

// Runs first, before any other test device exists: a system with a keyboard and no mouse.
// The keyboard is the test's own: the guest's board may have one (the PC's) or none (the
// arm64 "virt" board).
void TestDetectWorkerKernel::no_mouse_in_a_bare_system() {
    UinputDevice keyboard(PLAIN_KEYBOARD);
    QVERIFY(!keyboard.wait_for_node().isEmpty());
    const QStringList nodes = QDir("/dev/input").entryList({"event*"}, QDir::System);
    for (const QString& node : nodes) {
        InputDevice device;
        QCOMPARE(device.open("/dev/input/" + node), 0);
        QVERIFY2(!device.has_event_code(EV_KEY, BTN_LEFT), qPrintable(node + " has a left button"));
    }

    MouseDetectThread worker(5);
    SignalLog log;
    log.watch(worker);
    worker.start();
    QVERIFY(worker.wait(5000));
    QTRY_COMPARE(log.entries, QStringList{"error No mouse device found in the system!"});
}

void TestDetectWorkerKernel::detects_the_clicked_device_data() {
    QTest::addColumn<int>("clicked"); // 0 first mouse, 1 second mouse, 2 keyboard
    QTest::addColumn<unsigned int>("code");

    QTest::newRow("first mouse, left button") << 0 << unsigned(BTN_LEFT);
    QTest::newRow("second mouse, left button") << 1 << unsigned(BTN_LEFT);
    QTest::newRow("second mouse, side button") << 1 << unsigned(BTN_SIDE);
    QTest::newRow("keyboard with a left button, a key") << 2 << unsigned(KEY_A);
}

void TestDetectWorkerKernel::detects_the_clicked_device() {
    QFETCH(int, clicked);
    QFETCH(unsigned int, code);

    UinputDevice first(WHEEL_MOUSE);
    UinputDevice second(side_button_mouse());
    UinputDevice keyboard(KEYBOARD_WITH_LEFT_BUTTON);
    UinputDevice plain_keyboard(PLAIN_KEYBOARD); // no left button: not watched
    UinputDevice* devices[] = {&first, &second, &keyboard, &plain_keyboard};
    QStringList nodes;
    for (UinputDevice* device : devices)
        nodes << device->wait_for_node();
    QVERIFY(!nodes.contains(QString()));

    MouseDetectThread worker(10);
    SignalLog log;
    log.watch(worker);
    worker.start();
    // Until the worker has opened the devices their events reach nobody, so the user's
    // click is repeated until it is seen. Meanwhile the others send all but presses, and
    // the keyboard without a left button sends presses too.
    for (int round = 0; round < 100 && log.entries.isEmpty(); ++round) {
        for (UinputDevice* other : devices) {
            if (other == devices[clicked])
                continue;
            other->move(4, 0);
            other->release(BTN_LEFT);
            other->frame({{EV_KEY, KEY_A, 2}}); // auto-repeat is no press
        }
        plain_keyboard.click(KEY_ENTER);
        devices[clicked]->click(code);
        QTest::qWait(50);
    }
    QVERIFY(worker.wait(5000));
    QTRY_COMPARE(log.entries, QStringList{"detected " + nodes[clicked]});
}

void TestDetectWorkerKernel::times_out_once() {
    UinputDevice mouse(WHEEL_MOUSE);
    QVERIFY(!mouse.wait_for_node().isEmpty());
    MouseDetectThread worker(0.5);
    SignalLog log;
    log.watch(worker);
    worker.start();
    mouse.move(3, 0);
    mouse.release(BTN_LEFT);
    QVERIFY(worker.wait(5000));
    QTest::qWait(50);
    QCOMPARE(log.entries, QStringList{"timed out"});
}

void TestDetectWorkerKernel::interruption_ends_without_a_signal() {
    UinputDevice mouse(WHEEL_MOUSE);
    QVERIFY(!mouse.wait_for_node().isEmpty());
    MouseDetectThread worker(15);
    SignalLog log;
    log.watch(worker);
    worker.start();
    QTest::qWait(300);
    worker.request_stop();
    QVERIFY(worker.wait(2000));
    mouse.click(BTN_LEFT);
    QTest::qWait(50);
    QCOMPARE(log.entries, QStringList{});
}

void TestDetectWorkerKernel::devices_the_user_may_not_open_data() {
    QTest::addColumn<QStringList>("allowed"); // nodes user nobody may read: "mouse", "keyboard"
    QTest::addColumn<QString>("expected");    // "mouse" stands for the mouse's node

    const QString permission =
        QStringLiteral("error Permission denied to read /dev/input devices (run with sudo)!");
    QTest::newRow("one mouse allowed: detected among devices passed over")
        << QStringList{"mouse"} << "detected mouse";
    QTest::newRow("nothing allowed") << QStringList{} << permission;
    QTest::newRow("only a device without a left button allowed")
        << QStringList{"keyboard"} << permission;
}

void TestDetectWorkerKernel::devices_the_user_may_not_open() {
    QFETCH(QStringList, allowed);
    QFETCH(QString, expected);

    UinputDevice mouse(WHEEL_MOUSE);
    UinputDevice other_mouse(side_button_mouse());
    UinputDevice keyboard(PLAIN_KEYBOARD);
    const QString mouse_node = mouse.wait_for_node();
    const QString other_node = other_mouse.wait_for_node();
    const QString keyboard_node = keyboard.wait_for_node();
    QVERIFY(!mouse_node.isEmpty() && !other_node.isEmpty() && !keyboard_node.isEmpty());
    for (const QString& node : QDir("/dev/input").entryList({"event*"}, QDir::System))
        QVERIFY(root_only("/dev/input/" + node));
    if (allowed.contains("mouse"))
        QVERIFY(allow_nobody(mouse_node));
    if (allowed.contains("keyboard"))
        QVERIFY(allow_nobody(keyboard_node));

    expected.replace(QRegularExpression("mouse$"), mouse_node);
    QCOMPARE(detect_as_nobody(mouse), expected);
}

QTEST_GUILESS_MAIN(TestDetectWorkerKernel)
#include "test_detect_worker_kernel.moc"
