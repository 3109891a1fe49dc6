// Release to the stop confirmed by the mount, at Debian's INDI server and telescope
// simulator inside the test guest: from the moment a uinput mouse's left button is released
// while the mount moves west until the mount link reports the mount's own Off for both
// axes; beside it, in the same run, a minimal persistent INDI client (one open connection,
// TCP_NODELAY, the two halves as two messages) timed to the driver's Off for the moving
// axis. First on the guest's clean loopback, then with netem's 20 ms delay and 10% loss.
// Run: tests/kernel/run-in-guest.py --timeout 900 --module sch_netem --file /usr/sbin/tc
//        --file /usr/bin/indiserver --file /usr/bin/indi_simulator_telescope
//        --file /usr/bin/indi_getprop --file /usr/bin/indi_setprop
//        build/.../bench/corvalen_bench_stop [rounds]

#include "bench/bench_result.h"
#include "bench/persistent_indi_client.h"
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
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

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

void pause(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void report(const char* what, std::vector<double> values, int lost) {
    if (values.empty()) {
        std::printf("  %-34s no round confirmed\n", what);
        return;
    }
    std::sort(values.begin(), values.end());
    const auto at = [&](double share) {
        return values[std::min(values.size() - 1, static_cast<size_t>(share * values.size()))];
    };
    std::printf("  %-34s n=%zu  p50 %6.1f ms  p99 %7.1f ms  max %7.1f ms  (moves lost: %d)\n", what,
                values.size(), at(0.50), at(0.99), values.back(), lost);
    std::fflush(stdout);
}

// Rounds of hold and release, Corvalen's and the persistent client's in turn, so that both
// see the same link at the same time.
void rounds_of_release(const char* what, MountLink& link, UinputDevice& mouse,
                       PersistentIndiClient& client, int rounds) {
    std::vector<double> ours;
    std::vector<double> theirs;
    int our_moves_lost = 0;
    int their_moves_lost = 0;
    for (int i = 0; i < rounds; ++i) {
        mouse.press(BTN_LEFT);
        if (!wait_for(link, &MountLink::direction_changed, 5000))
            ++our_moves_lost;
        pause(200);
        const Clock::time_point released = Clock::now();
        mouse.release(BTN_LEFT);
        if (!wait_for(link, &MountLink::stop_confirmed, 30000)) {
            std::printf("a stop was not confirmed within 30 s\n");
            std::exit(1);
        }
        ours.push_back(ms_since(released));
        pause(400); // the next press is a plain one

        if (!client.move_west(5s))
            ++their_moves_lost;
        pause(200);
        const Clock::time_point stopped = Clock::now();
        if (client.stop(30s))
            theirs.push_back(ms_since(stopped));
        pause(400);
    }
    std::printf("%s, release to the mount's confirmed stop:\n", what);
    report("Corvalen", ours, our_moves_lost);
    report("persistent client (yardstick)", theirs, their_moves_lost);
    bench::print_percentiles_against(std::string("release to stop confirmed, ") + what, ours,
                                     theirs, "ms", "persistent client");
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
    EkosMountProxy proxy;
    MountLink link(proxy);
    link.check_mount(QStringLiteral("127.0.0.1"), simulator.port(),
                     QLatin1String(IndiSimulator::DEVICE));
    if (!wait_for(link, &MountLink::mount_checked, 10000) ||
        link.snapshot().link != LinkStatus::Connected) {
        std::printf("no session with the simulator\n");
        return 1;
    }
    PersistentIndiClient client;
    if (!client.open(simulator.port(), QLatin1String(IndiSimulator::DEVICE))) {
        std::printf("the persistent client did not connect\n");
        return 1;
    }
    UinputDevice mouse(WHEEL_MOUSE);
    const QString node = mouse.wait_for_node();
    GrabProbe probe(mouse, node);
    MouseCaptureThread worker(link, node);
    worker.start();
    if (!probe.wait_until_grabbed()) {
        std::printf("the worker did not grab the mouse\n");
        return 1;
    }

    bench::print_goal("release to the stop confirmed by the mount at or below the persistent "
                      "INDI client, p50 and p99, on a clean and on a lossy link");
    rounds_of_release("clean loopback", link, mouse, client, rounds);
    if (!set_link({"delay", "20ms", "loss", "10%"})) {
        std::printf("tc cannot add netem to lo\n");
        return 1;
    }
    rounds_of_release("20 ms delay, 10% loss", link, mouse, client, rounds);
    worker.stop_thread();
    return 0;
}
