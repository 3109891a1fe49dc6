// The capture worker on real kernel input devices (uinput, inside the test guest): the
// exclusive grab, gestures reaching an INDI server in order, its errors, stopping it, and
// the resync that recovers a release the kernel dropped.

#include "input/mouse_capture_thread.h"
#include "tests/input/support/as_other_user.h"
#include "tests/input/support/recording_proxy.h"
#include "tests/input/support/signal_log.h"
#include "tests/kernel/grab_probe.h"
#include "tests/support/indi/recording_indi_server.h"
#include "tests/support/uinput/uinput_device.h"

#include <QFile>
#include <QtTest>
#include <fcntl.h>
#include <memory>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

const QString WEST = "TELESCOPE_MOTION_WE MOTION_WEST";
const QString EAST = "TELESCOPE_MOTION_WE MOTION_EAST";
const QString NORTH = "TELESCOPE_MOTION_NS MOTION_NORTH";
const QString STOP_NS = "TELESCOPE_MOTION_NS none";
const QString STOP_WE = "TELESCOPE_MOTION_WE none";
const QString TRACK_ON = "TELESCOPE_TRACK_STATE TRACK_ON";
const QString RATE_FIND = "TELESCOPE_SLEW_RATE SLEW_FIND";
const QString RATE_CENTERING = "TELESCOPE_SLEW_RATE SLEW_CENTERING";

const QString SAID_WEST = "direction WEST / LEFT";
const QString SAID_STOPPED = "direction STOPPED (Stop)";

// A wheel mouse that also has a horizontal (tilt) wheel. Made when asked for: WHEEL_MOUSE
// belongs to another file, whose constants may not exist yet while this file's are made.
TestDeviceDescription tilt_wheel_mouse() {
    TestDeviceDescription description = WHEEL_MOUSE;
    description.name = "Corvalen Test Tilt Wheel Mouse";
    description.codes.push_back({EV_REL, REL_HWHEEL});
    return description;
}

// A test mouse and a capture worker on it, with what the worker reports.
struct CapturedMouse {
    explicit CapturedMouse(EkosMountProxy& proxy,
                           const TestDeviceDescription& description = WHEEL_MOUSE)
        : device(description)
        , node(device.wait_for_node())
        , probe(device, node)
        , worker(proxy, node) {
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

QStringList summaries(const QList<QByteArray>& messages) {
    QStringList result;
    for (const QByteArray& message : messages)
        result << command_summary(QString::fromUtf8(message));
    return result;
}

int open_node(const QString& node) {
    return ::open(QFile::encodeName(node).constData(), O_RDONLY | O_CLOEXEC);
}

} // namespace

class TestCaptureWorkerKernel : public QObject {
    Q_OBJECT

private slots:
    void init();
    void grab_is_exclusive_and_released_on_stop();
    void gestures_reach_the_server_in_order();
    void start_fails_data();
    void start_fails();
    void unplug_during_control_reports_and_ends();
    void stop_waits_for_a_blocked_command_data();
    void stop_waits_for_a_blocked_command();
    void next_worker_grabs_at_once_after_a_stop();
    void resync_carries_a_missed_release();
};

void TestCaptureWorkerKernel::init() {
    REQUIRE_UINPUT();
}

void TestCaptureWorkerKernel::grab_is_exclusive_and_released_on_stop() {
    RecordingProxy proxy;
    CapturedMouse mouse(proxy);
    QVERIFY(mouse.probe.sees_events());
    QVERIFY(mouse.start());

    // A second grab is refused while the worker holds the mouse.
    const int other = open_node(mouse.node);
    QVERIFY(other >= 0);
    QCOMPARE(::ioctl(other, EVIOCGRAB, 1), -1);
    QCOMPARE(errno, EBUSY);
    ::close(other);

    mouse.device.click(BTN_LEFT);
    QTRY_COMPARE(proxy.commands(), (QStringList{WEST, STOP_NS, STOP_WE}));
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
    QCOMPARE(proxy.commands().size(), 3);
    QCOMPARE(mouse.log.entries, (QStringList{SAID_WEST, SAID_STOPPED}));
}

void TestCaptureWorkerKernel::gestures_reach_the_server_in_order() {
    RecordingIndiServer server;
    EkosMountProxy proxy(QStringLiteral("127.0.0.1"), server.port());
    use_test_rates(proxy);
    CapturedMouse mouse(proxy, tilt_wheel_mouse());
    QVERIFY(mouse.start());

    UinputDevice& device = mouse.device;
    device.click(BTN_LEFT);                    // west, stop
    device.press(BTN_LEFT);                    // a quick second press: north
    device.move(7, -3);                        // motion moves nothing
    device.release(BTN_LEFT);                  // stop
    device.press(BTN_RIGHT);                   // the right button's first press: east
    device.frame({{EV_MSC, MSC_SCAN, 0x90002}, // a release and a wheel step in one frame:
                  {EV_KEY, BTN_RIGHT, 0},      // stop, then the step up
                  {EV_REL, REL_WHEEL, 1},
                  {EV_REL, REL_WHEEL_HI_RES, 120}});
    device.click(BTN_MIDDLE);                // tracking on; the release sends nothing
    device.frame({{EV_REL, REL_HWHEEL, 1}}); // the horizontal wheel does nothing
    device.wheel(-1);

    const QStringList expected{WEST, STOP_NS, STOP_WE, NORTH,     STOP_NS,  STOP_WE,
                               EAST, STOP_NS, STOP_WE, RATE_FIND, TRACK_ON, RATE_CENTERING};
    QVERIFY(server.wait_for_messages(expected.size(), 10000));
    QTest::qWait(100); // and nothing more comes
    QCOMPARE(summaries(server.messages()), expected);
    QTRY_COMPARE(
        mouse.log.entries,
        (QStringList{SAID_WEST, SAID_STOPPED, "direction NORTH / UP", SAID_STOPPED,
                     "direction EAST / RIGHT", SAID_STOPPED, "rate 3x", "tracking on", "rate 2x"}));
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
            RecordingProxy proxy;
            MouseCaptureThread worker(proxy, path);
            return run_to_first_error(worker);
        });
    } else {
        RecordingProxy proxy;
        MouseCaptureThread worker(proxy, path);
        SignalLog log;
        log.watch(worker);
        worker.start();
        QVERIFY(worker.wait(5000));
        QTRY_COMPARE(log.entries.size(), 1);
        reported = log.entries.first();
        device.click(BTN_LEFT);
        QCOMPARE(proxy.commands(), QStringList{});
    }
    QCOMPARE(reported, expected);
    // The worker left the other program's grab alone.
    if (cause == "busy")
        QCOMPARE(::ioctl(holder, EVIOCGRAB, 0), 0);
    ::close(holder);
}

// The worker reports and ends; the window sends the stop once it hears.
void TestCaptureWorkerKernel::unplug_during_control_reports_and_ends() {
    RecordingProxy proxy;
    CapturedMouse mouse(proxy);
    QVERIFY(mouse.start());

    mouse.device.press(BTN_LEFT);
    QTRY_COMPARE(proxy.commands(), QStringList{WEST});
    mouse.device.unplug();
    QVERIFY(mouse.worker.wait(5000));
    // The kernel releases held buttons when a device goes; whether the worker reads that
    // release before the device reports its end is a race, and both ends are sound.
    const QString error = "error evdev error: No such device";
    QTRY_COMPARE(mouse.log.entries.value(mouse.log.entries.size() - 1), error);
    if (mouse.log.entries == QStringList{SAID_WEST, SAID_STOPPED, error}) {
        QCOMPARE(proxy.commands(), (QStringList{WEST, STOP_NS, STOP_WE}));
    } else {
        QCOMPARE(mouse.log.entries, (QStringList{SAID_WEST, error}));
        QCOMPARE(proxy.commands(), QStringList{WEST});
    }
}

void TestCaptureWorkerKernel::stop_waits_for_a_blocked_command_data() {
    QTest::addColumn<bool>("release_with_step"); // the release in one frame with a wheel step
    QTest::addColumn<int>("stop_at");            // stop once this many commands have begun
    QTest::addColumn<QStringList>("expected");

    // The event being handled when the stop comes is finished, however long its commands
    // take: a release that also sends a pending wheel step makes three one-second
    // commands, more than the 2000 ms that a bounded wait would give them.
    QTest::newRow("stopped inside a release with a wheel step")
        << true << 2 << QStringList{WEST, RATE_FIND, STOP_NS, STOP_WE};
    // Events read but not yet handled when the stop comes are dropped: the window's own
    // stop follows, and nothing of the worker may come after it.
    QTest::newRow("stopped inside a press, release unhandled") << false << 1 << QStringList{WEST};
}

// Every connection to the server stalls for the one-second connect time-out.
void TestCaptureWorkerKernel::stop_waits_for_a_blocked_command() {
    QFETCH(bool, release_with_step);
    QFETCH(int, stop_at);
    QFETCH(QStringList, expected);

    RecordingIndiServer server(RecordingIndiServer::Mode::NeverAccept);
    RecordingProxy proxy;
    proxy.indi_host = QStringLiteral("127.0.0.1");
    proxy.indi_port = server.port();
    proxy.forward_to_server();
    CapturedMouse mouse(proxy);
    QVERIFY(mouse.start());

    mouse.device.press(BTN_LEFT);
    if (release_with_step) {
        mouse.device.frame({{EV_REL, REL_WHEEL, 1},
                            {EV_REL, REL_WHEEL_HI_RES, 120},
                            {EV_MSC, MSC_SCAN, 0x90001},
                            {EV_KEY, BTN_LEFT, 0}});
    } else {
        mouse.device.release(BTN_LEFT);
    }
    QTRY_COMPARE_WITH_TIMEOUT(proxy.commands().size(), stop_at, 10000);

    QElapsedTimer stopping;
    stopping.start();
    mouse.worker.stop_thread();
    qInfo("stop_thread returned after %lld ms", stopping.elapsed());
    QCOMPARE(proxy.in_flight(), 0);
    QCOMPARE(proxy.commands(), expected);
    mouse.device.click(BTN_RIGHT);
    QTest::qWait(200);
    QCOMPARE(proxy.commands(), expected);
    QVERIFY(mouse.worker.wait(5000));
}

// As the window does it: the next worker is made once the last one's thread has ended, and
// by then the last grab is gone, so the next one neither fails busy nor misses a press.
void TestCaptureWorkerKernel::next_worker_grabs_at_once_after_a_stop() {
    RecordingProxy proxy;
    CapturedMouse mouse(proxy);
    QVERIFY(mouse.start());

    mouse.worker.stop_thread();
    QVERIFY(mouse.worker.wait(5000));
    MouseCaptureThread next(proxy, mouse.node);
    SignalLog log;
    log.watch(next);
    next.start();
    QVERIFY(mouse.probe.wait_until_grabbed());
    mouse.device.click(BTN_LEFT);

    QTRY_COMPARE(proxy.commands(), (QStringList{WEST, STOP_NS, STOP_WE}));
    QTRY_COMPARE(log.entries, (QStringList{SAID_WEST, SAID_STOPPED}));
    QVERIFY(mouse.log.entries.isEmpty());
}

// The kernel keeps a small queue per reader. A release made while a mount command blocks,
// followed by enough motion to overflow that queue, is dropped; the worker learns of the
// drop and replays the device's state, so the mount still stops.
void TestCaptureWorkerKernel::resync_carries_a_missed_release() {
    RecordingProxy proxy;
    CapturedMouse mouse(proxy);
    QVERIFY(mouse.start());

    proxy.close_gate();
    mouse.device.press(BTN_LEFT);
    QVERIFY(proxy.wait_for_command_in_flight(5000));
    mouse.device.release(BTN_LEFT);
    for (int i = 0; i < 1000; ++i)
        mouse.device.move(1, 0);
    proxy.open_gate();

    QTRY_COMPARE(proxy.commands(), (QStringList{WEST, STOP_NS, STOP_WE}));
    QTRY_COMPARE(mouse.log.entries, (QStringList{SAID_WEST, SAID_STOPPED}));
    QVERIFY(mouse.worker.isRunning());
}

QTEST_GUILESS_MAIN(TestCaptureWorkerKernel)
#include "test_capture_worker_kernel.moc"
