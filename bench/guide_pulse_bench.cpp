// A held button at "Guide pulses", and the program killed: from the SIGKILL to the moment
// Debian's telescope simulator reports its west-east guiding Idle again, by itself, against
// the pulse length. The program is the mount link and the capture worker on a uinput mouse,
// in a child process (this executable run again); the time is taken by a session of our
// own that follows the simulator's reports. Inside the test guest.
// Run: tests/kernel/run-in-guest.py --timeout 900 --file /usr/bin/indiserver
//        --file /usr/bin/indi_simulator_telescope --file /usr/bin/indi_getprop
//        --file /usr/bin/indi_setprop build/.../bench/corvalen_bench_guide_pulse [rounds]

#include "bench/bench_result.h"
#include "indi/ekos_mount_proxy.h"
#include "indi/indi_session.h"
#include "input/mouse_capture_thread.h"
#include "mount/hand_rates.h"
#include "mount/mount_link.h"
#include "tests/kernel/exclusive_grab.h"
#include "tests/support/indi/indi_simulator.h"
#include "tests/support/process/test_process.h"
#include "tests/support/uinput/uinput_device.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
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

constexpr char HELD_ARGUMENT[] = "--held";
// The simulator looks at its pulses this often: the most a pulse can end after its time.
constexpr int SIMULATOR_POLL_MS = 250;
const QString HOST = QStringLiteral("127.0.0.1");

void say(const char* line) {
    std::printf("%s\n", line);
    std::fflush(stdout);
}

// Makes `request` of `link`, then runs the event loop until `signal` comes, or `limit_ms`
// has passed; listening first, since the link may answer before the loop runs.
template <typename Signal, typename Request>
bool answered(MountLink& link, const Request& request, Signal signal, int limit_ms) {
    QEventLoop loop;
    QTimer::singleShot(limit_ms, &loop, [&loop] { loop.exit(1); });
    QObject::connect(&link, signal, &loop, [&loop] { loop.exit(0); });
    request();
    return loop.exec() == 0;
}

void pause(std::chrono::milliseconds time) {
    QEventLoop loop;
    QTimer::singleShot(static_cast<int>(time.count()), &loop, &QEventLoop::quit);
    loop.exec();
}

// The child: the link at "Guide pulses" (one wheel step below the simulator's slowest rate,
// which the parent has chosen), and the worker holding the mouse. Says "ready" then.
int run_held_link(char** argv) {
    int argc = 1;
    QCoreApplication app(argc, argv);
    const int port = std::atoi(argv[2]);
    const QString node = QString::fromLocal8Bit(argv[3]);
    MountLink link;
    MotionOptions options;
    options.guide_pulse = std::chrono::milliseconds(std::atoi(argv[4]));
    link.set_motion_options(options);
    if (!answered(
            link, [&] { link.check_mount(HOST, port, QLatin1String(IndiSimulator::DEVICE)); },
            &MountLink::mount_checked, 10000))
        return 1;
    if (!answered(
            link, [&] { link.step_slew_rate(-1); }, &MountLink::slew_rate_changed, 10000) ||
        link.snapshot().rates().list.current_label() != QLatin1String(GUIDE_PULSES_LABEL))
        return 1;
    MouseCaptureThread worker(link, link, node);
    worker.start();
    say("ready");
    return app.exec();
}

bool wait_for_line(QProcess& child, const QByteArray& line) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 15000) {
        while (child.canReadLine()) {
            if (child.readLine().trimmed() == line)
                return true;
        }
        if (child.state() != QProcess::Running)
            return false;
        child.waitForReadyRead(100);
    }
    return false;
}

// Follows the simulator's west-east guiding until it is `state`.
bool guide_state_is(IndiSession& watch, PropertyState state, std::chrono::milliseconds limit) {
    return watch
        .wait_until([&] { return watch.mount().guide_state(MotionAxis::WestEast) == state; },
                    Clock::now() + limit)
        .is(MountAnswer::Kind::Confirmed);
}

void report(int pulse_ms, const std::vector<double>& values, int lost) {
    const std::string figure = "SIGKILL to guiding Idle, " + std::to_string(pulse_ms) + " ms pulse";
    const std::string goal = "<= anchor + " + std::to_string(SIMULATOR_POLL_MS);
    if (values.empty()) {
        std::printf("  pulse %5d ms: no round measured (rounds lost: %d)\n", pulse_ms, lost);
        for (const auto& [name, share] : bench::PERCENTILES)
            bench::print_missing(figure + ", " + name, "ms", "pulse length", goal);
        return;
    }
    const auto at = [&](double share) {
        return bench::percentile(values, share);
    };
    std::printf("  pulse %5d ms: n=%zu  p50 %6.0f ms (%.2f pulses)  p99 %6.0f ms (%.2f pulses)  "
                "max %6.0f ms  (rounds lost: %d)\n",
                pulse_ms, values.size(), at(0.50), at(0.50) / pulse_ms, at(0.99),
                at(0.99) / pulse_ms, *std::max_element(values.begin(), values.end()), lost);
    for (const auto& [name, share] : bench::PERCENTILES)
        bench::print_result(figure + ", " + name, at(share), pulse_ms, "ms", "pulse length", goal,
                            at(share) <= pulse_ms + SIMULATOR_POLL_MS && lost == 0);
}

void rounds_at(int pulse_ms, int rounds, const IndiSimulator& simulator, IndiSession& watch,
               UinputDevice& mouse, const QString& node) {
    const std::chrono::milliseconds pulse(pulse_ms);
    std::vector<double> idle_after_kill;
    int lost = 0;
    for (int round = 0; round < rounds; ++round) {
        TestProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(),
                    {QLatin1String(HELD_ARGUMENT), QString::number(simulator.port()), node,
                     QString::number(pulse_ms)});
        if (!child.waitForStarted() || !wait_for_line(child, "ready") ||
            !wait_until_grabbed(node)) {
            std::printf("  round %d: the program did not start (%s)\n", round,
                        child.state() == QProcess::Running
                            ? "no grab or no ready within the limit"
                            : qPrintable(QStringLiteral("exit %1").arg(child.exitCode())));
            ++lost;
            child.kill();
            child.waitForFinished();
            continue;
        }
        mouse.press(BTN_LEFT);
        if (!guide_state_is(watch, PropertyState::Busy, 10s)) {
            std::printf("  round %d: no pulse while held\n", round);
            ++lost;
        } else {
            // Killed at a different point between two renewals each round.
            pause(pulse * 3 / 2 + pulse * (round % 4) / 8);
            const auto killed = Clock::now();
            child.kill();
            if (guide_state_is(watch, PropertyState::Idle, pulse + 10s)) {
                idle_after_kill.push_back(
                    std::chrono::duration<double, std::milli>(Clock::now() - killed).count());
            } else {
                std::printf("  round %d: the pulse did not end\n", round);
                ++lost;
            }
        }
        child.waitForFinished();
        mouse.release(BTN_LEFT);
        pause(300ms);
    }
    report(pulse_ms, idle_after_kill, lost);
}

} // namespace

int main(int argc, char** argv) {
    if (argc >= 5 && qstrcmp(argv[1], HELD_ARGUMENT) == 0)
        return run_held_link(argv);
    QCoreApplication app(argc, argv);
    const int rounds = std::max(1, argc > 1 ? std::atoi(argv[1]) : 20);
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
    simulator.set(QStringLiteral("TELESCOPE_SLEW_RATE.1x=On"));
    IndiSession watch;
    watch.set_target({HOST, simulator.port(), QLatin1String(IndiSimulator::DEVICE)});
    if (!watch.open().done() ||
        !watch
             .wait_until([&] { return watch.phase() == IndiSession::Phase::Ready; },
                         Clock::now() + 10s)
             .is(MountAnswer::Kind::Confirmed)) {
        std::printf("no session with the simulator\n");
        return 1;
    }
    UinputDevice mouse(WHEEL_MOUSE);
    const QString node = mouse.wait_for_node();

    std::printf("SIGKILL while held at Guide pulses to the simulator's guiding Idle "
                "(the simulator polls every 250 ms):\n");
    bench::print_goal("killed while held at Guide pulses, the mount's guiding ends by itself "
                      "within one pulse and the simulator's poll, in every round");
    for (const int pulse_ms : {1000, 500})
        rounds_at(pulse_ms, rounds, simulator, watch, mouse, node);
    return 0;
}
