// The capture worker on real kernel input devices (uinput, inside the test guest): the
// exclusive grab, gestures turned into requests to the mount in order, the side buttons and
// the tilting wheel as given, its errors, stopping it, an idle worker that sleeps until
// something happens, and the resync that recovers a release the kernel dropped.

#include "indi/ekos_mount_proxy.h"
#include "input/mouse_capture_thread.h"
#include "mount/mount_link.h"
#include "tests/input/support/as_other_user.h"
#include "tests/input/support/recording_requests.h"
#include "tests/input/support/signal_log.h"
#include "tests/kernel/capture_child.h"
#include "tests/kernel/grab_probe.h"
#include "tests/support/indi/recording_indi_server.h"
#include "tests/support/uinput/uinput_device.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QtTest>
#include <fcntl.h>
#include <memory>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

// A wheel mouse that also has a horizontal (tilt) wheel. Made when asked for: WHEEL_MOUSE
// belongs to another file, whose constants may not exist yet while this file's are made.
TestDeviceDescription tilt_wheel_mouse() {
    TestDeviceDescription description = WHEEL_MOUSE;
    description.name = "Corvalen Test Tilt Wheel Mouse";
    description.codes.push_back({EV_REL, REL_HWHEEL});
    return description;
}

// A test device and a capture worker on it, with what the worker reports.
struct CapturedMouse {
    // `requests` takes the mount's requests and the focuser's.
    template <typename Requests>
    explicit CapturedMouse(Requests& requests,
                           const TestDeviceDescription& description = WHEEL_MOUSE)
        : device(description)
        , node(device.wait_for_node())
        , probe(device, node)
        , worker(requests, requests, node) {
        log.watch(worker);
    }

    // True once the worker holds the grab: only then do events reach it.
    bool start() {
        if (!device.ok() || node.isEmpty() || !probe.is_open())
            return false;
        worker.start();
        return probe.wait_until_grabbed();
    }

    UinputDevice device;
    const QString node;
    GrabProbe probe;
    MouseCaptureThread worker;
    SignalLog log;
};

int open_node(const QString& node) {
    return ::open(QFile::encodeName(node).constData(), O_RDONLY | O_CLOEXEC);
}

// The threads of this process, by their ids.
QStringList thread_ids() {
    return QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
}

// How often the threads went to sleep and were woken again, all told.
qint64 voluntary_switches(const QStringList& ids) {
    qint64 total = 0;
    for (const QString& id : ids) {
        QFile status(QStringLiteral("/proc/self/task/%1/status").arg(id));
        if (!status.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("voluntary_ctxt_switches:"))
                total += line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
        }
    }
    return total;
}

// From a release to a quick second press, as a user double-clicks: past the debounce's
// bounce time, and far enough inside the quick-press window for a loaded guest.
constexpr int QUICK_PRESS_PAUSE_MS = 100;

} // namespace

class TestCaptureWorkerKernel : public QObject {
    Q_OBJECT

private slots:
    void init();
    void grab_is_exclusive_and_released_on_stop();
    void gestures_become_requests_in_order();
    void side_buttons_and_tilt_as_given();
    void idle_worker_sleeps_until_something_happens();
    void start_fails_data();
    void start_fails();
    void a_device_without_left_button_is_not_taken();
    void unplug_during_control_asks_for_the_stop();
    void stop_does_not_wait_for_the_mount();
    void next_worker_grabs_at_once_after_a_stop();
    void resync_carries_a_missed_release();
    void bounces_are_one_press_and_one_release();
    void a_stalled_worker_takes_events_at_their_own_times();
};

void TestCaptureWorkerKernel::init() {
    REQUIRE_UINPUT();
}

void TestCaptureWorkerKernel::grab_is_exclusive_and_released_on_stop() {
    RecordingRequests mount;
    CapturedMouse mouse(mount);
    QVERIFY(mouse.probe.sees_events());
    QVERIFY(mouse.start());

    // A second grab is refused while the worker holds the mouse.
    const int other = open_node(mouse.node);
    QVERIFY(other >= 0);
    QCOMPARE(::ioctl(other, EVIOCGRAB, 1), -1);
    QCOMPARE(errno, EBUSY);
    ::close(other);

    mouse.device.click(BTN_LEFT);
    QTRY_COMPARE(mount.log(), (QStringList{"west", "stop"}));
    QCOMPARE(mouse.probe.drain(), 0);

    // Stopped while idle: no signal, and nothing handled from then on, though the thread
    // may still hold the grab for a moment. Once it has ended the mouse is the desktop's.
    mouse.worker.stop_thread();
    QVERIFY(mouse.worker.stop_requested());
    mouse.device.click(BTN_LEFT);
    QVERIFY(mouse.worker.wait(5000));
    QVERIFY(mouse.probe.sees_events());
    mouse.device.click(BTN_LEFT);
    QTest::qWait(50);
    QCOMPARE(mount.log().size(), 2);
    QCoreApplication::sendPostedEvents();
    QCOMPARE(mouse.log.entries, QStringList());
}

void TestCaptureWorkerKernel::gestures_become_requests_in_order() {
    RecordingRequests mount;
    CapturedMouse mouse(mount, tilt_wheel_mouse());
    QVERIFY(mouse.start());

    UinputDevice& device = mouse.device;
    device.click(BTN_LEFT); // west, stop
    QTest::qWait(QUICK_PRESS_PAUSE_MS);
    device.press(BTN_LEFT);                    // a quick second press: north
    device.move(7, -3);                        // motion moves nothing
    device.release(BTN_LEFT);                  // stop
    device.press(BTN_RIGHT);                   // the right button's first press: east
    device.frame({{EV_MSC, MSC_SCAN, 0x90002}, // a release and a wheel step in one frame:
                  {EV_KEY, BTN_RIGHT, 0},      // the step up, then the debounced stop
                  {EV_REL, REL_WHEEL, 1},
                  {EV_REL, REL_WHEEL_HI_RES, 120}});
    // Tracking, on the click's release once the debounce has let it go: the wheel step
    // comes after it, by the events' own times.
    device.click(BTN_MIDDLE);
    QTest::qWait(2 * int(ButtonDebounce::BOUNCE_TIME.count()));
    device.frame({{EV_REL, REL_HWHEEL, 1}}); // the horizontal wheel does nothing
    device.wheel(-1);

    const QStringList expected{"west",    "stop", "north",    "stop",   "east",
                               "rate +1", "stop", "tracking", "rate -1"};
    QVERIFY(mount.wait_for(expected.size(), 10000));
    QTest::qWait(100); // and nothing more comes
    QCOMPARE(mount.log(), expected);
    QCoreApplication::sendPostedEvents();
    QCOMPARE(mouse.log.entries, QStringList());
}

// A five-button mouse with a tilting wheel, some of its buttons given actions: each does
// its own, the others nothing, and a tilt's move ends with no event after it.
void TestCaptureWorkerKernel::side_buttons_and_tilt_as_given() {
    RecordingRequests mount;
    CapturedMouse mouse(mount, SIDE_BUTTON_MOUSE);
    ButtonActions actions;
    actions.side = ButtonAction::North;
    actions.extra = ButtonAction::Focus;
    actions.tilt_left = ButtonAction::West;
    mouse.worker.set_button_actions(actions);
    QVERIFY(mouse.start());

    UinputDevice& device = mouse.device;
    device.click(BTN_SIDE);    // north, stop
    device.click(BTN_BACK);    // nothing
    device.click(BTN_FORWARD); // nothing
    device.press(BTN_EXTRA);   // focusing
    device.wheel(1);           // to the focuser, not the rate
    device.release(BTN_EXTRA);
    QVERIFY(mount.wait_for(5, 10000));
    device.frame({{EV_REL, REL_HWHEEL, 1}});  // the tilt right: nothing
    device.frame({{EV_REL, REL_HWHEEL, -1}}); // the tilt left: west, stopped by its own timer
    const QStringList expected{"north",        "stop", "focusing on", "focus +1",
                               "focusing off", "west", "stop"};
    QVERIFY(mount.wait_for(expected.size(), 10000));
    QTest::qWait(2 * int(GestureMapper::TILT_HOLD.count())); // and nothing more comes
    QCOMPARE(mount.log(), expected);

    // Given nothing while the worker runs: from the next event on, a click does nothing.
    mouse.worker.set_button_actions({});
    device.click(BTN_SIDE);
    device.frame({{EV_REL, REL_HWHEEL, -1}});
    device.wheel(-1);
    QVERIFY(mount.wait_for(expected.size() + 1, 10000));
    QCOMPARE(mount.log().mid(expected.size()), QStringList{"rate -1"});
}

// With nothing pending the worker waits on the mouse and its wake descriptor alone: it is
// not woken while the mouse rests (a 0.1 s wait woke it ten times a second, all night on a
// laptop's battery), and a stop request still ends it at once.
void TestCaptureWorkerKernel::idle_worker_sleeps_until_something_happens() {
    RecordingRequests mount;
    const QStringList before = thread_ids();
    CapturedMouse mouse(mount);
    QVERIFY(mouse.start());
    QStringList worker_threads = thread_ids();
    for (const QString& id : before)
        worker_threads.removeAll(id);
    QVERIFY(!worker_threads.isEmpty());

    // A click: its release held back, sent when the debounce's timer runs out, then rest.
    mouse.device.click(BTN_LEFT);
    QVERIFY(mount.wait_for(2, 5000));
    QThread::msleep(100);
    const qint64 resting = voluntary_switches(worker_threads);
    QThread::msleep(1000); // not an event loop: nothing of this thread's wakes the worker
    const qint64 woken = voluntary_switches(worker_threads) - resting;
    qInfo("the idle worker was woken %lld times in a second", woken);
    QVERIFY2(woken <= 2, qPrintable(QString::number(woken)));

    QElapsedTimer stopping;
    stopping.start();
    mouse.worker.stop_thread();
    // Loose: a wait that ends only with a time-out would show as hundreds of milliseconds.
    QVERIFY2(stopping.elapsed() < 500, qPrintable(QString::number(stopping.elapsed())));
    QVERIFY(mouse.worker.wait(5000));
    QCOMPARE(mount.log(), (QStringList{"west", "stop"}));
}

void TestCaptureWorkerKernel::start_fails_data() {
    QTest::addColumn<QString>("cause");
    QTest::addColumn<QString>("expected");

    QTest::newRow("no such node") << "missing"
                                  << "error Selected mouse not found (/dev/input/event* "
                                     "error).\nCheck the connection!";
    QTest::newRow("grabbed by another program") << "busy"
                                                << "error evdev error: Device or resource busy";
    QTest::newRow("node this user may not read")
        << "other user"
        << "error Permission denied to access the mouse!\nRun the application with sudo, or "
           "grant permissions to /dev/input/ events!";
}

void TestCaptureWorkerKernel::start_fails() {
    QFETCH(QString, cause);
    QFETCH(QString, expected);

    UinputDevice device(WHEEL_MOUSE);
    const QString node = device.wait_for_node();
    QVERIFY(!node.isEmpty());
    const QString path = cause == "missing" ? "/dev/input/event99" : node;
    const int holder = open_node(node);
    QVERIFY(holder >= 0);
    if (cause == "busy")
        QCOMPARE(::ioctl(holder, EVIOCGRAB, 1), 0);

    QString reported;
    if (cause == "other user") {
        reported = run_as_other_user([&] {
            RecordingRequests mount;
            MouseCaptureThread worker(mount, mount, path);
            return run_to_first_error(worker);
        });
    } else {
        RecordingRequests mount;
        MouseCaptureThread worker(mount, mount, path);
        SignalLog log;
        log.watch(worker);
        worker.start();
        QVERIFY(worker.wait(5000));
        QCoreApplication::sendPostedEvents();
        QCOMPARE(log.entries.size(), 1);
        reported = log.entries.first();
        device.click(BTN_LEFT);
        // Asked first, whatever the window makes of the error.
        QCOMPARE(mount.log(), QStringList{"stop"});
    }
    QCOMPARE(reported, expected);
    // The worker left the other program's grab alone.
    if (cause == "busy")
        QCOMPARE(::ioctl(holder, EVIOCGRAB, 0), 0);
    ::close(holder);
}

// A saved event node can be another device after a reboot: one without a left button is
// not grabbed, so a keyboard stays the user's.
void TestCaptureWorkerKernel::a_device_without_left_button_is_not_taken() {
    RecordingRequests mount;
    CapturedMouse keyboard(mount, PLAIN_KEYBOARD);
    QVERIFY(keyboard.device.ok());
    QVERIFY(!keyboard.node.isEmpty());
    keyboard.worker.start();
    QVERIFY(keyboard.worker.wait(5000));
    QCoreApplication::sendPostedEvents();
    QCOMPARE(keyboard.log.entries,
             QStringList{"not a mouse " + QString::fromStdString(PLAIN_KEYBOARD.name)});
    QVERIFY(keyboard.probe.sees_events());
    const int other = open_node(keyboard.node);
    QCOMPARE(::ioctl(other, EVIOCGRAB, 1), 0);
    ::close(other);
    QCOMPARE(mount.log(), QStringList{"stop"});
}

// The worker asks for the stop itself and then reports: the mount stops whatever the
// window makes of the error, and whenever it hears of it.
void TestCaptureWorkerKernel::unplug_during_control_asks_for_the_stop() {
    RecordingRequests mount;
    CapturedMouse mouse(mount);
    QVERIFY(mouse.start());

    mouse.device.press(BTN_LEFT);
    QTRY_COMPARE(mount.log(), QStringList{"west"});
    mouse.device.unplug();
    QVERIFY(mouse.worker.wait(5000));
    QCoreApplication::sendPostedEvents();
    QCOMPARE(mouse.log.entries, QStringList{"error evdev error: No such device"});
    // The kernel releases held buttons when a device goes; whether the worker reads that
    // release before the device reports its end is a race. The stop comes last either way.
    const QStringList asked = mount.log();
    QVERIFY2(asked == QStringList({"west", "stop"}) ||
                 asked == QStringList({"west", "stop", "stop"}),
             qPrintable(asked.join(", ")));
}

// Requests hand the mount's work over: with every connection to the server stalled, the
// worker still ends within a pass of its loop, not after the network's time-outs.
void TestCaptureWorkerKernel::stop_does_not_wait_for_the_mount() {
    RecordingIndiServer server(RecordingIndiServer::Mode::NeverAccept);
    MountLink link(std::make_unique<EkosMountProxy>(QStringLiteral("127.0.0.1"), server.port()));
    CapturedMouse mouse(link);
    QVERIFY(mouse.start());

    mouse.device.press(BTN_LEFT);
    mouse.device.release(BTN_LEFT);
    mouse.device.press(BTN_RIGHT);
    QTest::qWait(100); // the link is now stuck in the connect of the west move

    QElapsedTimer stopping;
    stopping.start();
    mouse.worker.stop_thread();
    const qint64 elapsed_ms = stopping.elapsed();
    qInfo("stop_thread returned after %lld ms", elapsed_ms);
    // Loose: it tells a wait for a one-second time-out from none.
    QVERIFY2(elapsed_ms < 500, qPrintable(QString::number(elapsed_ms)));
    QVERIFY(mouse.worker.wait(5000));
}

// As the window does it: the next worker is made once the last one's thread has ended, and
// by then the last grab is gone, so the next one neither fails busy nor misses a press.
void TestCaptureWorkerKernel::next_worker_grabs_at_once_after_a_stop() {
    RecordingRequests mount;
    CapturedMouse mouse(mount);
    QVERIFY(mouse.start());

    mouse.worker.stop_thread();
    QVERIFY(mouse.worker.wait(5000));
    MouseCaptureThread next(mount, mount, mouse.node);
    SignalLog log;
    log.watch(next);
    next.start();
    QVERIFY(mouse.probe.wait_until_grabbed());
    mouse.device.click(BTN_LEFT);

    QTRY_COMPARE(mount.log(), (QStringList{"west", "stop"}));
    QCoreApplication::sendPostedEvents();
    QVERIFY(log.entries.isEmpty());
    QVERIFY(mouse.log.entries.isEmpty());
}

// The kernel keeps a small queue per reader. A release made while the worker is held up,
// followed by enough motion to overflow that queue, is dropped; the worker learns of the
// drop and replays the device's state, so the mount still stops.
void TestCaptureWorkerKernel::resync_carries_a_missed_release() {
    RecordingRequests mount;
    CapturedMouse mouse(mount);
    QVERIFY(mouse.start());

    mount.close_gate();
    mouse.device.press(BTN_LEFT);
    QVERIFY(mount.wait_for(1, 5000));
    mouse.device.release(BTN_LEFT);
    for (int i = 0; i < 1000; ++i)
        mouse.device.move(1, 0);
    mount.open_gate();

    QTRY_COMPARE(mount.log(), (QStringList{"west", "stop"}));
    QVERIFY(mouse.worker.isRunning());
}

// A switch that chatters as it closes and as it opens: one press, held, and one stop at the
// real release. The changes come back to back, quicker than a real switch's bounce, so that
// a loaded guest cannot stretch one past the bounce time.
void TestCaptureWorkerKernel::bounces_are_one_press_and_one_release() {
    RecordingRequests mount;
    CapturedMouse mouse(mount);
    QVERIFY(mouse.start());
    UinputDevice& device = mouse.device;

    QVERIFY(device.press(BTN_LEFT) && device.release(BTN_LEFT) && device.press(BTN_LEFT));
    QTest::qWait(300); // held
    QCOMPARE(mount.log(), QStringList{"west"});

    QVERIFY(device.release(BTN_LEFT) && device.press(BTN_LEFT) && device.release(BTN_LEFT));
    // Held back for the chatter to settle, then sent with no further event to carry it.
    QTRY_COMPARE(mount.log(), (QStringList{"west", "stop"}));
    QTest::qWait(300); // and nothing more comes
    QCOMPARE(mount.log(), (QStringList{"west", "stop"}));
}

// A machine that holds the program up for a while (a plate solve on a small computer): the
// user lets go of the left button and presses it again 500 ms later, and the worker reads
// both at once. It is a plain press, west, not a quick one.
void TestCaptureWorkerKernel::a_stalled_worker_takes_events_at_their_own_times() {
    UinputDevice device(WHEEL_MOUSE);
    const QString node = device.wait_for_node();
    QVERIFY(!node.isEmpty());
    GrabProbe probe(device, node);
    CaptureChild child(node);
    QVERIFY(child.started());
    QVERIFY(probe.wait_until_grabbed());

    QVERIFY(device.press(BTN_LEFT));
    QCOMPARE(child.read_lines(1, 10000), QStringList{"west"});
    QVERIFY(child.hold());
    QVERIFY(device.release(BTN_LEFT));
    QTest::qWait(500);
    QVERIFY(device.press(BTN_LEFT));
    QVERIFY(child.resume());
    QCOMPARE(child.read_lines(2, 10000), (QStringList{"stop", "west"}));

    QVERIFY(device.release(BTN_LEFT));
    QCOMPARE(child.read_lines(1, 10000), QStringList{"stop"});
}

int main(int argc, char** argv) {
    if (argc == 3 && qstrcmp(argv[1], CAPTURE_CHILD_ARGUMENT) == 0)
        return run_capture_child(argc, argv);
    QCoreApplication app(argc, argv);
    TestCaptureWorkerKernel test;
    return QTest::qExec(&test, argc, argv);
}
#include "test_capture_worker_kernel.moc"
