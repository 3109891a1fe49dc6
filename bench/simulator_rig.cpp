/*
 * Brings up the benchmarks' setup in steps that build on each other: the simulator, the mount link
 * and the persistent client connected to it, then the capture worker that grabs the uinput mouse.
 * A step that fails ends start() with a reason, and what already runs is left to the destructor.
 * The free functions wait, time and print for the benchmarks; the waiting runs a Qt event loop, so
 * events are still handled meanwhile.
 */
#include "bench/simulator_rig.h"

#include "bench/bench_result.h"

#include <algorithm>
#include <cstdio>

SimulatorRig::SimulatorRig() = default;

SimulatorRig::~SimulatorRig() {
    // No worker exists if start() failed early. The members then go in reverse order of
    // declaration, worker_ first, so the link and the mouse it was given outlive it.
    if (worker_)
        worker_->stop_thread();
}

QString SimulatorRig::missing() {
    QString reason;
    if (!UinputDevice::available(&reason))
        return reason;
    return IndiSimulator::missing_tools();
}

bool SimulatorRig::start(QString* error) {
    if (!simulator_.start(error))
        return false;
    link_.check_mount(QStringLiteral("127.0.0.1"), simulator_.port(),
                      QLatin1String(IndiSimulator::DEVICE));
    // mount_checked also comes for a mount that is not ready, so the link's state is checked as
    // well.
    if (!wait_for(link_, &MountLink::mount_checked, 10000) ||
        link_.snapshot().link != LinkStatus::Connected) {
        *error = QStringLiteral("no session with the simulator");
        return false;
    }
    if (!client_.open(simulator_.port(), QLatin1String(IndiSimulator::DEVICE))) {
        *error = QStringLiteral("the persistent client did not connect");
        return false;
    }
    const QString node = mouse_.wait_for_node();
    probe_ = std::make_unique<GrabProbe>(mouse_, node);
    worker_ = std::make_unique<MouseCaptureThread>(link_, link_, node);
    worker_->start();
    // Presses are of use to a benchmark only once the worker holds the mouse, and start()
    // returning does not show that.
    if (!probe_->wait_until_grabbed()) {
        *error = QStringLiteral("the worker did not grab the mouse");
        return false;
    }
    return true;
}

int SimulatorRig::start_or_exit_status() {
    // Asked before start(), so that absent tools give 77 and not the 1 of a failure.
    if (const QString reason = missing(); !reason.isEmpty()) {
        std::printf("skipped: %s\n", qPrintable(reason));
        return 77;
    }
    QString error;
    if (!start(&error)) {
        std::printf("%s\n", qPrintable(error));
        return 1;
    }
    return 0;
}

void pause(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

double ms_since(SimulatorRig::Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(SimulatorRig::Clock::now() - start).count();
}

void print_rounds(const char* who, const std::vector<double>& values, int moves_lost) {
    // An empty list has no largest value: max_element() would return end(), which must not be
    // dereferenced.
    if (values.empty())
        std::printf("  %-34s no round measured (moves lost: %d)\n", who, moves_lost);
    else
        std::printf("  %-34s n=%zu  p50 %6.1f ms  p99 %7.1f ms  max %7.1f ms  (moves lost: %d)\n",
                    who, values.size(), bench::percentile(values, 0.50),
                    bench::percentile(values, 0.99),
                    *std::max_element(values.begin(), values.end()), moves_lost);
    // Piped output is usually buffered in blocks; this brings out each line of figures at once.
    std::fflush(stdout);
}
