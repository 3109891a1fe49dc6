// The capture worker on real kernel input devices (uinput, inside the test guest): the
// exclusive grab, gestures reaching an INDI server in order, its errors, stopping it, and
// the resync that recovers a release the kernel dropped.

#include "input/mouse_capture_thread.h"
#include "tests/input/support/as_other_user.h"
#include "tests/input/support/recording_proxy.h"
#include "tests/input/support/signal_log.h"
#include "tests/kernel/worker_test_devices.h"
#include "tests/support/indi/recording_indi_server.h"

#include <QtTest>
#include <fcntl.h>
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

QStringList summaries(const QList<QByteArray>& messages) {
    QStringList result;
    for (const QByteArray& message : messages)
        result << command_summary(QString::fromUtf8(message));
    return result;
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
    void resync_carries_a_missed_release();
};

void TestCaptureWorkerKernel::init() {
    REQUIRE_UINPUT();
}

void TestCaptureWorkerKernel::grab_is_exclusive_and_released_on_stop() {
    TestDevice mouse(TEST_MOUSE);
    QVERIFY(mouse.ok());
    GrabProbe reader(mouse);
    QVERIFY(reader.is_open());
    QVERIFY(reader.sees_events());

    RecordingProxy proxy;
    MouseCaptureThread worker(proxy, mouse.path());
    SignalLog log;
    log.watch(worker);
    worker.start();
    QVERIFY(reader.wait_until_grabbed());

    // A second grab is refused while the worker holds the mouse.
    const int other = ::open(mouse.path().toLocal8Bit().constData(), O_RDONLY | O_CLOEXEC);
    QVERIFY(other >= 0);
    QCOMPARE(::ioctl(other, EVIOCGRAB, 1), -1);
    QCOMPARE(errno, EBUSY);
    ::close(other);

    mouse.click(BTN_LEFT);
    QTRY_COMPARE(proxy.commands(), (QStringList{WEST, STOP_NS, STOP_WE}));
    QCOMPARE(reader.drain(), 0);

    // Stopped while idle: no signal, and the mouse is the desktop's again.
    worker.stop_thread();
    QVERIFY(worker.isFinished());
    QVERIFY(reader.sees_events());
    mouse.click(BTN_LEFT);
    QTest::qWait(50);
    QCOMPARE(proxy.commands().size(), 3);
    QCOMPARE(log.entries, (QStringList{"direction WEST / LEFT", "direction STOPPED (Stop)"}));
}

void TestCaptureWorkerKernel::gestures_reach_the_server_in_order() {
    RecordingIndiServer server;
    EkosMountProxy proxy(QStringLiteral("127.0.0.1"), server.port());
    use_test_rates(proxy);
    TestDevice mouse(TEST_MOUSE);
    QVERIFY(mouse.ok());
    GrabProbe reader(mouse);
    MouseCaptureThread worker(proxy, mouse.path());
    SignalLog log;
    log.watch(worker);
    worker.start();
    QVERIFY(reader.wait_until_grabbed());

    mouse.click(BTN_LEFT);                                  // west, stop
    mouse.button(BTN_LEFT, 1);                              // quick second press: north
    mouse.frame({{EV_REL, REL_X, 7}, {EV_REL, REL_Y, -3}}); // motion moves nothing
    mouse.button(BTN_LEFT, 0);                              // stop
    mouse.button(BTN_RIGHT, 1);                             // the right button's first press: east
    mouse.frame({{EV_MSC, MSC_SCAN, 0x90002},
                 {EV_KEY, BTN_RIGHT, 0}, // stop, then one
                 {EV_REL, REL_WHEEL, 1},
                 {EV_REL, REL_WHEEL_HI_RES, 120}}); // step up
    mouse.click(BTN_MIDDLE);                        // tracking on; the release sends nothing
    mouse.frame({{EV_REL, REL_HWHEEL, 1}});         // the horizontal wheel does nothing
    mouse.wheel(-1);

    const QStringList expected{WEST, STOP_NS, STOP_WE, NORTH,     STOP_NS,  STOP_WE,
                               EAST, STOP_NS, STOP_WE, RATE_FIND, TRACK_ON, RATE_CENTERING};
    QVERIFY(server.wait_for_messages(expected.size(), 10000));
    QTest::qWait(100); // nothing more comes
    QCOMPARE(summaries(server.messages()), expected);
    QTRY_COMPARE(log.entries, (QStringList{"direction WEST / LEFT", "direction STOPPED (Stop)",
                                           "direction NORTH / UP", "direction STOPPED (Stop)",
                                           "direction EAST / RIGHT", "direction STOPPED (Stop)",
                                           "rate 3x", "tracking on", "rate 2x"}));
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

    TestDevice mouse(TEST_MOUSE);
    QVERIFY(mouse.ok());
    const QString path = cause == "missing" ? "/dev/input/event99" : mouse.path();
    const int holder = ::open(mouse.path().toLocal8Bit().constData(), O_RDONLY | O_CLOEXEC);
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
        mouse.click(BTN_LEFT);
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
    auto mouse = std::make_unique<TestDevice>(TEST_MOUSE);
    QVERIFY(mouse->ok());
    RecordingProxy proxy;
    GrabProbe reader(*mouse);
    MouseCaptureThread worker(proxy, mouse->path());
    SignalLog log;
    log.watch(worker);
    worker.start();
    QVERIFY(reader.wait_until_grabbed());

    mouse->button(BTN_LEFT, 1);
    QTRY_COMPARE(proxy.commands(), QStringList{WEST});
    mouse->unplug();
    QVERIFY(worker.wait(5000));
    // The kernel releases held buttons when a device goes; whether the worker reads that
    // release before the device reports its end is a race, and both ends are sound.
    const QString error = "error evdev error: No such device";
    QTRY_COMPARE(log.entries.value(log.entries.size() - 1), error);
    const QStringList with_release{"direction WEST / LEFT", "direction STOPPED (Stop)", error};
    if (log.entries == with_release) {
        QCOMPARE(proxy.commands(), (QStringList{WEST, STOP_NS, STOP_WE}));
    } else {
        QCOMPARE(log.entries, (QStringList{"direction WEST / LEFT", error}));
        QCOMPARE(proxy.commands(), QStringList{WEST});
    }
}

void TestCaptureWorkerKernel::stop_waits_for_a_blocked_command_data() {
    QTest::addColumn<bool>("release_with_step"); // release in one frame with a wheel step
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
    TestDevice mouse(TEST_MOUSE);
    QVERIFY(mouse.ok());
    GrabProbe reader(mouse);
    MouseCaptureThread worker(proxy, mouse.path());
    worker.start();
    QVERIFY(reader.wait_until_grabbed());

    mouse.button(BTN_LEFT, 1);
    if (release_with_step) {
        mouse.frame({{EV_REL, REL_WHEEL, 1},
                     {EV_REL, REL_WHEEL_HI_RES, 120},
                     {EV_MSC, MSC_SCAN, 0x90001},
                     {EV_KEY, BTN_LEFT, 0}});
    } else {
        mouse.button(BTN_LEFT, 0);
    }
    QTRY_COMPARE_WITH_TIMEOUT(proxy.commands().size(), stop_at, 10000);

    QElapsedTimer stopping;
    stopping.start();
    worker.stop_thread();
    qInfo("stop_thread returned after %lld ms", stopping.elapsed());
    QVERIFY(worker.isFinished());
    QCOMPARE(proxy.in_flight(), 0);
    QCOMPARE(proxy.commands(), expected);
    mouse.click(BTN_RIGHT);
    QTest::qWait(200);
    QCOMPARE(proxy.commands(), expected);
}

// The kernel keeps a small queue per reader. A release made while a mount command blocks,
// followed by enough motion to overflow that queue, is dropped; the worker learns of the
// drop and replays the device's state, so the mount still stops.
void TestCaptureWorkerKernel::resync_carries_a_missed_release() {
    RecordingProxy proxy;
    TestDevice mouse(TEST_MOUSE);
    QVERIFY(mouse.ok());
    GrabProbe reader(mouse);
    MouseCaptureThread worker(proxy, mouse.path());
    SignalLog log;
    log.watch(worker);
    worker.start();
    QVERIFY(reader.wait_until_grabbed());

    proxy.close_gate();
    mouse.button(BTN_LEFT, 1);
    QVERIFY(proxy.wait_for_command_in_flight(5000));
    mouse.button(BTN_LEFT, 0);
    for (int i = 0; i < 1000; ++i)
        mouse.frame({{EV_REL, REL_X, 1}});
    proxy.open_gate();

    QTRY_COMPARE(proxy.commands(), (QStringList{WEST, STOP_NS, STOP_WE}));
    QTRY_COMPARE(log.entries, (QStringList{"direction WEST / LEFT", "direction STOPPED (Stop)"}));
    QVERIFY(worker.isRunning());
}

QTEST_GUILESS_MAIN(TestCaptureWorkerKernel)
#include "test_capture_worker_kernel.moc"
