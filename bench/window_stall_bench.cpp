// How long the window thread can stall while the mount link waits on the network: a 1 ms
// timer on the window thread, and the gaps between its ticks, while "Start Control" checks
// a mount that answers, a server that accepts and never answers, and one that never
// accepts (until control mode runs or the start is refused), and while Escape leaves
// control mode after a move with the stop held on a stalled session or sent to a server
// that never accepts. An idle window gives the machine's own timer noise beside them; each
// gap over the goal is listed with when it came in its round. Offscreen, with stand-in
// capture workers; the refusals' boxes are closed as they open. On a machine that others
// load, `chrt -f 10` in front keeps their load out of the figures.
// Run: build/.../bench/corvalen_bench_window_stall [rounds]

#include "bench/bench_result.h"
#include "tests/support/indi/diagnostics_capture.h"
#include "tests/support/indi/fake_mount_server.h"
#include "tests/support/indi/recording_indi_server.h"
#include "tests/ui/gui_test_support.h"

#include <QApplication>
#include <QEventLoop>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

const QString MOUNT = QStringLiteral("Mount One");
constexpr double GOAL_MS = 50.0;

// The gaps between the ticks of a 1 ms timer on the window thread, while it runs.
class GapMeter {
public:
    GapMeter() {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(1);
        QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
    }
    void start() {
        started_ = last_ = Clock::now();
        timer_.start();
    }
    void stop() {
        // The time since the last tick counts too: a stall at the very end is a gap.
        tick();
        timer_.stop();
    }

    std::vector<double> gaps_ms;
    // Gaps over the goal, each with the time its tick came, from the start: where to look.
    std::vector<std::pair<double, double>> long_gaps_ms;

private:
    void tick() {
        const auto now = Clock::now();
        const double gap = std::chrono::duration<double, std::milli>(now - last_).count();
        gaps_ms.push_back(gap);
        if (gap >= GOAL_MS)
            long_gaps_ms.emplace_back(
                std::chrono::duration<double, std::milli>(now - started_).count(), gap);
        last_ = now;
    }

    QTimer timer_;
    Clock::time_point started_;
    Clock::time_point last_;
};

// Runs the window thread's event loop until `done` or `limit`, without sleeping in
// between (QTest::qWaitFor would, and show its own sleeps as gaps).
bool run_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, [&] {
        if (done())
            loop.quit();
    });
    QTimer::singleShot(limit, &loop, &QEventLoop::quit);
    check.start(5);
    if (!done())
        loop.exec();
    return done();
}

void run_for(std::chrono::milliseconds time) {
    run_until([] { return false; }, time);
}

// The servers of one round: a mount that answers or is silent, and a server that never
// accepts.
struct Servers {
    FakeMountServer mount{MOUNT};
    RecordingIndiServer never_accepts{RecordingIndiServer::Mode::NeverAccept};
};

// A window ready for control mode, pointed at `port`, with stand-in workers.
struct Window {
    explicit Window(int port) {
        directory.write_config_file(config_text(MOUNT, QStringLiteral("/dev/input/event5")));
        window = std::make_unique<EkosProxyGUI>(quiet_facts(), workers.factory());
        // The last stop at the end of each round must not hold the bench up for long.
        window->exit_stop_limit = 300ms;
        widget<QLineEdit>(*window, "txt_port").setText(QString::number(port));
        window->show();
    }

    void click_toggle() const {
        QTest::mouseClick(&widget<QPushButton>(*window, "btn_toggle"), Qt::LeftButton);
    }
    // Clicks "Start Control" and runs until the start has ended; true in control mode.
    bool start() {
        click_toggle();
        run_until([this] { return !window->is_starting(); }, 10s);
        return window->in_control_mode();
    }

    ScratchWorkingDirectory directory;
    FakeWorkers workers;
    ModalBoxCatcher boxes;
    std::unique_ptr<EkosProxyGUI> window;
};

enum class Target { Mount, SilentMount, NeverAccepts };

struct Scenario {
    const char* name;
    Target target;
    // Measured from its start to its end; returns false when the window did not do its part.
    std::function<bool(Window&, Servers&, GapMeter&)> run;
};

bool idle(Window&, Servers&, GapMeter& meter) {
    meter.start();
    run_for(2000ms);
    meter.stop();
    return true;
}

// "Start Control" until control mode runs: the mount check's whole wait.
bool start_control(Window& window, Servers&, GapMeter& meter) {
    meter.start();
    const bool started = window.start();
    run_for(100ms);
    meter.stop();
    return started;
}

// "Start Control" until the start is refused and its box closed.
bool refused_start(Window& window, Servers&, GapMeter& meter) {
    meter.start();
    const bool started = window.start();
    run_for(100ms);
    meter.stop();
    return !started && window.boxes.boxes.size() == 1;
}

// A held button's move under way, then `fault`, then Escape, and the stop's tries that
// follow.
bool escape_after_a_move(Window& window, GapMeter& meter, const std::function<void()>& fault) {
    if (!window.start())
        return false;
    window.workers.last_capture->perform(
        [](FakeCaptureThread&, MountRequests& mount) { mount.move(Motion::West); });
    run_for(200ms);
    fault();
    meter.start();
    run_for(100ms);
    QTest::keyClick(window.window.get(), Qt::Key_Escape);
    const bool left = !window.window->in_control_mode();
    run_for(3000ms);
    meter.stop();
    return left;
}

// The session takes the stop in and never answers: the stop waits out its limit there,
// then goes on connections of its own.
bool escape_with_a_stalled_session(Window& window, Servers& servers, GapMeter& meter) {
    return escape_after_a_move(window, meter, [&] { servers.mount.stall_existing_connections(); });
}

// The link is pointed at a server that never accepts, as a new start would point it: each
// try of the stop waits out its connect time-out.
bool escape_with_a_dead_server(Window& window, Servers& servers, GapMeter& meter) {
    return escape_after_a_move(window, meter, [&] {
        window.window->mount_link().check_mount(QStringLiteral("127.0.0.1"),
                                                servers.never_accepts.port(), MOUNT);
        run_for(1500ms); // the check's connect times out
    });
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;

    const std::vector<Scenario> scenarios = {
        {"idle window (the machine's timer noise)", Target::Mount, idle},
        {"Start Control, the mount answers", Target::Mount, start_control},
        {"Start Control, server accepts and never answers", Target::SilentMount, refused_start},
        {"Start Control, server never accepts", Target::NeverAccepts, refused_start},
        {"Escape after a move, the session stalled", Target::Mount, escape_with_a_stalled_session},
        {"Escape after a move, server never accepts", Target::Mount, escape_with_a_dead_server},
    };
    std::printf("longest gaps of a 1 ms timer on the window thread, %d rounds each "
                "(goal: under %.0f ms)\n",
                rounds, GOAL_MS);
    bench::print_goal("the window thread never stalls 50 ms or more while the link waits on "
                      "the network, beside an idle window's own timer noise");
    double idle_max_ms = 0;
    for (const Scenario& scenario : scenarios) {
        GapMeter meter;
        int failed_rounds = 0;
        const auto started = Clock::now();
        for (int round = 0; round < rounds; ++round) {
            Servers servers;
            if (scenario.target == Target::SilentMount)
                servers.mount.delay_replies(600 * 1000);
            const int port = scenario.target == Target::NeverAccepts ? servers.never_accepts.port()
                                                                     : servers.mount.port();
            // The link's diagnostics of the failing servers are expected; they are not the
            // figure.
            DiagnosticsCapture link_lines;
            {
                Window window(port);
                failed_rounds += scenario.run(window, servers, meter) ? 0 : 1;
            }
            link_lines.finish();
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
        const double max_ms = *std::max_element(meter.gaps_ms.begin(), meter.gaps_ms.end());
        std::printf("  %-50s max %6.1f ms  p99 %5.1f ms  (%zu ticks, %.1f s%s)\n", scenario.name,
                    max_ms, bench::percentile(meter.gaps_ms, 0.99), meter.gaps_ms.size(), seconds,
                    failed_rounds > 0 ? ", SOME ROUNDS FAILED" : "");
        for (const auto& [at, gap] : meter.long_gaps_ms)
            std::printf("    %.1f ms gap ending %.0f ms into its round\n", gap, at);
        // The first, the idle window, is what the others stand beside.
        if (&scenario == &scenarios.front()) {
            idle_max_ms = max_ms;
            continue;
        }
        // A round in which the window did not do its part measured something else.
        bench::print_result(std::string("longest window stall, ") + scenario.name, max_ms,
                            idle_max_ms, "ms", "idle window", "< 50",
                            max_ms < GOAL_MS && failed_rounds == 0);
    }
    return 0;
}
