// The capture worker on a real input device, inside the test guest: how long from a
// button press entering the kernel until the mount link has its move acknowledged by a
// recording INDI server, and how soon stop_thread() returns while the mouse is idle (the
// worker's thread then releases the grab and closes the device), beside what the kernel
// alone takes for that.
// Run: tests/kernel/run-in-guest.py build/.../bench/corvalen_bench_worker [presses] [stops]

#include "bench/bench_result.h"
#include "indi/ekos_mount_proxy.h"
#include "input/button_debounce.h"
#include "input/mouse_capture_thread.h"
#include "mount/mount_link.h"
#include "tests/input/support/recording_requests.h"
#include "tests/kernel/grab_probe.h"
#include "tests/support/indi/recording_indi_server.h"
#include "tests/support/uinput/uinput_device.h"

#include <QCoreApplication>
#include <QFile>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/ioctl.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double milliseconds_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// stop_thread() while idle is held to this (the idle worker waits with no time-out at all:
// only the wake descriptor ends its wait).
constexpr double IDLE_STOP_GOAL_MS = 5.0;

void report(const char* what, const std::vector<double>& values) {
    std::printf("%-34s n=%zu  p50 %.3f ms  p99 %.3f ms  max %.3f ms\n", what, values.size(),
                bench::percentile(values, 0.50), bench::percentile(values, 0.99),
                *std::max_element(values.begin(), values.end()));
}

// The clock starts just before the uinput write: the kernel stamps the event inside that
// call and hands it to the worker's queue before the call returns.
void press_to_bytes(int presses) {
    RecordingIndiServer server;
    MountLink link(std::make_unique<EkosMountProxy>(QStringLiteral("127.0.0.1"), server.port()));
    UinputDevice mouse(WHEEL_MOUSE);
    const QString node = mouse.wait_for_node();
    GrabProbe probe(mouse, node);
    MouseCaptureThread worker(link, link, node);
    worker.start();
    if (!probe.wait_until_grabbed()) {
        std::printf("the worker did not grab the mouse\n");
        std::exit(1);
    }
    std::vector<double> latencies;
    int messages = 0;
    for (int i = -10; i < presses; ++i) { // the first ten warm up
        const Clock::time_point pressed = Clock::now();
        mouse.press(BTN_LEFT);
        if (!server.wait_for_messages(++messages, 5000))
            std::exit(1);
        if (i >= 0)
            latencies.push_back(milliseconds_since(pressed));
        mouse.release(BTN_LEFT);
        messages += 3; // both halves of the stop, then the read-back that confirms it
        if (!server.wait_for_messages(messages, 5000))
            std::exit(1);
        // A press that soon after a release would be the switch's bounce, which the
        // debounce holds back by design: the next is a new press, as a hand makes it.
        std::this_thread::sleep_for(2 * ButtonDebounce::BOUNCE_TIME);
    }
    worker.stop_thread();
    report("press to bytes at the server", latencies);
    for (const auto& [name, share] : bench::PERCENTILES)
        bench::print_result(std::string("press to bytes at the server, ") + name,
                            bench::percentile(latencies, share), "ms", "-", std::nullopt);
}

// Returns how soon stop_thread() returned, each time.
std::vector<double> idle_stop(int stops) {
    RecordingRequests mount;
    UinputDevice mouse(WHEEL_MOUSE);
    const QString node = mouse.wait_for_node();
    std::vector<double> returned;
    std::vector<double> released;
    std::vector<double> ended;
    for (int i = 0; i < stops; ++i) {
        GrabProbe probe(mouse, node);
        MouseCaptureThread worker(mount, mount, node);
        worker.start();
        if (!probe.wait_until_grabbed())
            std::exit(1);
        // The worker sleeps with nothing pending, so only the wake-up can end it. Meanwhile this
        // thread watches for the grab to go: the kernel lets events through again before it
        // finishes releasing the grab.
        Clock::time_point asked;
        std::thread stopper([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            asked = Clock::now();
            worker.stop_thread();
            returned.push_back(milliseconds_since(asked));
            worker.wait(); // the device closed on the worker's thread
            ended.push_back(milliseconds_since(asked));
        });
        while (!probe.sees_events()) {
        }
        const Clock::time_point seen = Clock::now();
        stopper.join();
        released.push_back(std::chrono::duration<double, std::milli>(seen - asked).count());
    }
    report("stop_thread while idle", returned);
    report("  stop request to grab released", released);
    report("  stop request to thread ended", ended);
    return returned;
}

// What the kernel alone takes to release a grab and close the device, which the worker
// does on its way out (each waits for an RCU grace period in evdev).
std::vector<double> release_and_close(int rounds) {
    UinputDevice mouse(WHEEL_MOUSE);
    const QByteArray node = QFile::encodeName(mouse.wait_for_node());
    std::vector<double> durations;
    for (int i = 0; i < rounds; ++i) {
        const int fd = ::open(node.constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0 || ::ioctl(fd, EVIOCGRAB, 1) != 0)
            std::exit(1);
        const Clock::time_point asked = Clock::now();
        ::ioctl(fd, EVIOCGRAB, 0);
        ::close(fd);
        durations.push_back(milliseconds_since(asked));
    }
    report("kernel: grab release and close", durations);
    return durations;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QString reason;
    if (!UinputDevice::available(&reason)) {
        std::printf("skipped: %s\n", qPrintable(reason));
        return 77;
    }
    bench::print_goal("press to bytes at the server: no goal, watched from run to run");
    press_to_bytes(std::max(1, argc > 1 ? std::atoi(argv[1]) : 200));
    const int stops = std::max(1, argc > 2 ? std::atoi(argv[2]) : 100);
    const std::vector<double> returned = idle_stop(stops);
    const std::vector<double> kernel = release_and_close(stops);
    bench::print_goal("stop_thread() returns within 5 ms while the mouse is idle, p50 and p99, "
                      "beside what the kernel alone takes to release the grab and close");
    for (const auto& [name, share] : bench::PERCENTILES) {
        const double value = bench::percentile(returned, share);
        bench::print_result(std::string("stop_thread while idle, ") + name, value,
                            bench::percentile(kernel, share), "ms", "kernel release and close",
                            "< 5", value < IDLE_STOP_GOAL_MS);
    }
    return 0;
}
