// Release to confirmed stop, at Debian's INDI server and telescope simulator inside the test
// guest: from the moment a uinput mouse's left button is released while the mount moves
// west until the mount link has read back from the simulator that nothing moves, first on
// the guest's clean loopback, then with netem's 20 ms delay and 10% loss on it.
// Run: tests/kernel/run-in-guest.py --module sch_netem --file /usr/sbin/tc
//        --file /usr/bin/indiserver --file /usr/bin/indi_simulator_telescope
//        --file /usr/bin/indi_getprop --file /usr/bin/indi_setprop
//        build/.../bench/corvalen_bench_stop [rounds]

#include "input/mouse_capture_thread.h"
#include "mount/ekos_mount_proxy.h"
#include "mount/mount_link.h"
#include "tests/kernel/grab_probe.h"
#include "tests/support/indi/indi_simulator.h"
#include "tests/support/uinput/uinput_device.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

bool set_link(const QStringList& netem) {
    return QProcess::execute(QStringLiteral("/usr/sbin/tc"),
                             QStringList{"qdisc", "replace", "dev", "lo", "root", "netem"} +
                                 netem) == 0;
}

// Runs the event loop until `signal` of `link` comes, or `limit_ms` has passed.
template <typename Signal> bool wait_for(MountLink& link, Signal signal, int limit_ms) {
    QEventLoop loop;
    QTimer::singleShot(limit_ms, &loop, [&loop] { loop.exit(1); });
    QObject::connect(&link, signal, &loop, [&loop] { loop.exit(0); });
    return loop.exec() == 0;
}

void report(const char* what, std::vector<double> values, int lost) {
    if (values.empty()) {
        std::printf("%-44s no round confirmed\n", what);
        return;
    }
    std::sort(values.begin(), values.end());
    const auto at = [&](double share) {
        return values[std::min(values.size() - 1, static_cast<size_t>(share * values.size()))];
    };
    std::printf(
        "%-44s n=%zu  p50 %.1f ms  p99 %.1f ms  max %.1f ms  (moves not acknowledged: %d)\n", what,
        values.size(), at(0.50), at(0.99), values.back(), lost);
}

void rounds_of_release(const char* what, MountLink& link, UinputDevice& mouse, int rounds) {
    std::vector<double> confirmed_ms;
    int moves_lost = 0;
    for (int i = 0; i < rounds; ++i) {
        mouse.press(BTN_LEFT);
        if (!wait_for(link, &MountLink::direction_changed, 5000))
            ++moves_lost;
        const Clock::time_point released = Clock::now();
        mouse.release(BTN_LEFT);
        if (!wait_for(link, &MountLink::stop_confirmed, 30000)) {
            std::printf("a stop was not confirmed within 30 s\n");
            std::exit(1);
        }
        confirmed_ms.push_back(
            std::chrono::duration<double, std::milli>(Clock::now() - released).count());
        QEventLoop pause;
        QTimer::singleShot(400, &pause, &QEventLoop::quit); // the next press is a plain one
        pause.exec();
    }
    report(what, confirmed_ms, moves_lost);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 100;
    QString reason;
    if (!UinputDevice::available(&reason) || !IndiSimulator::missing_tools().isEmpty()) {
        std::printf("skipped: %s%s\n", qPrintable(reason),
                    qPrintable(IndiSimulator::missing_tools()));
        return 77;
    }
    IndiSimulator simulator;
    QString error;
    if (!simulator.start(&error)) {
        std::printf("the simulator did not start: %s\n", qPrintable(error));
        return 1;
    }
    EkosMountProxy proxy(QStringLiteral("127.0.0.1"), simulator.port(),
                         QLatin1String(IndiSimulator::DEVICE));
    MountLink link(proxy);
    UinputDevice mouse(WHEEL_MOUSE);
    const QString node = mouse.wait_for_node();
    GrabProbe probe(mouse, node);
    MouseCaptureThread worker(link, node);
    worker.start();
    if (!probe.wait_until_grabbed()) {
        std::printf("the worker did not grab the mouse\n");
        return 1;
    }

    rounds_of_release("clean loopback", link, mouse, rounds);
    if (!set_link({"delay", "20ms", "loss", "10%"})) {
        std::printf("tc cannot add netem to lo\n");
        return 1;
    }
    rounds_of_release("20 ms delay, 10% loss", link, mouse, rounds);
    worker.stop_thread();
    return 0;
}
