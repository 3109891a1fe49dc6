// Wrong directions under load, inside the test guest: a press, a release and a press with
// 400-600 ms between them, over and over on a uinput mouse, while the program that runs
// the capture worker is held up (SIGSTOP) for 300-600 ms at random moments and two busy
// loops take the guest's processors. Every press comes at least 400 ms after the last
// release, past the 350 ms quick-press window, so each is a plain press: west. A worker
// that timed events by when it read them would take a release and a press read together
// after a hold-up for a quick press, north. Every release must still end in a stop. First,
// with no hold-up, what the debounce's hold on a release costs.
// Run: tests/kernel/run-in-guest.py --timeout 600 build/.../bench/corvalen_bench_wrong_direction
// [rounds] (200 rounds by default, about 200 s; 2 or 3 make a smoke run).

#include "input/button_debounce.h"
#include "tests/kernel/capture_child.h"
#include "tests/kernel/grab_probe.h"
#include "tests/support/process/test_process.h"
#include "tests/support/uinput/uinput_device.h"

#include <QCoreApplication>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr int DEFAULT_ROUNDS = 200;

class Random {
public:
    explicit Random(unsigned seed)
        : engine_(seed) {}
    std::chrono::milliseconds between(int low_ms, int high_ms) {
        return std::chrono::milliseconds(
            std::uniform_int_distribution<int>(low_ms, high_ms)(engine_));
    }

private:
    std::mt19937 engine_;
};

// One process spinning per processor, started before any thread so that fork() is safe.
std::vector<pid_t> start_busy_loops(int count) {
    std::vector<pid_t> loops;
    for (int i = 0; i < count; ++i) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            for (volatile unsigned long spin = 0;; spin = spin + 1) {
            }
        }
        if (pid > 0)
            loops.push_back(pid);
    }
    return loops;
}

void end_busy_loops(const std::vector<pid_t>& loops) {
    for (const pid_t pid : loops) {
        signal_started_process(pid, SIGKILL, "a busy loop");
        ::waitpid(pid, nullptr, 0);
    }
}

void result(const char* name, int value, const char* goal, bool met) {
    std::printf("RESULT\t%s\t%d\t-\tcount\t-\t%s\t%s\n", name, value, goal, met ? "yes" : "no");
}

double percentile(std::vector<double> values, double share) {
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<size_t>(share * values.size()))];
}

// What the debounce costs a real release, with no hold-up: from the release's write (the
// kernel stamps it inside that call) to the stop on the child's output, after a press held
// past the bounce time, as every slew is. Empty when a request did not come.
std::vector<double> time_releases(UinputDevice& mouse, CaptureChild& child, int clicks) {
    using Clock = std::chrono::steady_clock;
    std::vector<double> latencies;
    for (int i = 0; i < clicks; ++i) {
        mouse.press(BTN_LEFT);
        if (child.read_lines(1, 10000) != QStringList{QStringLiteral("west")})
            return {};
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const Clock::time_point released = Clock::now();
        mouse.release(BTN_LEFT);
        if (child.read_lines(1, 10000) != QStringList{QStringLiteral("stop")})
            return {};
        latencies.push_back(
            std::chrono::duration<double, std::milli>(Clock::now() - released).count());
        std::this_thread::sleep_for(std::chrono::milliseconds(400)); // the next press is plain
    }
    return latencies;
}

// The rounds as one chain, P R P R ... P R: each round is a release and the press after it.
int run(int rounds) {
    UinputDevice mouse(WHEEL_MOUSE);
    const QString node = mouse.wait_for_node();
    if (node.isEmpty()) {
        std::printf("no test mouse: %s\n", qPrintable(mouse.error()));
        return 1;
    }
    GrabProbe probe(mouse, node);
    CaptureChild child(node);
    if (!child.started() || !probe.wait_until_grabbed()) {
        std::printf("the capture worker did not grab the mouse\n");
        return 1;
    }

    const std::vector<double> release_to_stop = time_releases(mouse, child, std::min(rounds, 20));
    if (release_to_stop.empty())
        return 1;

    const unsigned seed = std::random_device()();
    std::printf("seed %u, %d rounds\n", seed, rounds);
    std::atomic<bool> done{false};
    std::atomic<int> holds{0};
    std::thread holder([&] {
        Random random(seed + 1);
        while (!done) {
            std::this_thread::sleep_for(random.between(50, 500));
            if (done || !child.hold())
                break;
            std::this_thread::sleep_for(random.between(300, 600));
            child.resume();
            ++holds;
        }
    });

    Random random(seed);
    int presses = 0;
    int releases = 0;
    for (int round = 0; round <= rounds; ++round) {
        presses += mouse.press(BTN_LEFT);
        std::this_thread::sleep_for(random.between(400, 600));
        releases += mouse.release(BTN_LEFT);
        std::this_thread::sleep_for(random.between(400, 600));
    }
    done = true;
    holder.join();
    child.resume();

    // Each press a move and each release a stop, in turn; whatever has not come within
    // ten seconds of the last release never will.
    const QStringList requests = child.read_lines(presses + releases, 10000);
    int wrong = 0;
    int stops = 0;
    for (int i = 0; i < requests.size(); ++i) {
        const bool should_move = i % 2 == 0;
        if (should_move && requests[i] != QLatin1String("west"))
            ++wrong;
        if (!should_move && requests[i] == QLatin1String("stop"))
            ++stops;
    }
    const int missing_stops = releases - stops;
    // A press that made no move at all is as wrong as one that went north.
    const int missing_moves = presses - (static_cast<int>(requests.size()) + 1) / 2;
    std::printf("presses %d, releases %d, hold-ups %d, requests %lld\n", presses, releases,
                holds.load(), static_cast<long long>(requests.size()));
    std::printf("GOAL\tno wrong direction and no lost stop while the worker is held up "
                "300-600 ms at random beside two busy loops\n");
    result("wrong directions under load", wrong + missing_moves, "= 0", wrong + missing_moves == 0);
    result("releases without a stop under load", missing_stops, "= 0", missing_stops == 0);
    std::printf("GOAL\ta real release reaches the mount link within the bounce time (%lld ms; "
                "the debounce holds a release back %lld ms), beside two busy loops\n",
                static_cast<long long>(ButtonDebounce::BOUNCE_TIME.count()),
                static_cast<long long>(ButtonDebounce::RELEASE_HOLD.count()));
    const double bound = static_cast<double>(ButtonDebounce::BOUNCE_TIME.count());
    for (const auto& [name, share] : {std::pair<const char*, double>{"p50", 0.5}, {"p99", 0.99}}) {
        const double value = percentile(release_to_stop, share);
        std::printf("RESULT\trelease to stop request %s\t%.3f\t-\tms\t-\t< %.0f\t%s\n", name, value,
                    bound, value < bound ? "yes" : "no");
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], CAPTURE_CHILD_ARGUMENT) == 0)
        return run_capture_child(argc, argv);
    const int rounds = argc > 1 ? std::atoi(argv[1]) : DEFAULT_ROUNDS;
    if (rounds <= 0) {
        std::fprintf(stderr, "usage: %s [rounds]\n", argv[0]);
        return 2;
    }
    const std::vector<pid_t> busy_loops = start_busy_loops(2);
    int status;
    {
        QCoreApplication app(argc, argv);
        QString reason;
        if (!UinputDevice::available(&reason)) {
            std::printf("skipped: %s\n", qPrintable(reason));
            status = 77;
        } else {
            status = run(rounds);
        }
    }
    end_busy_loops(busy_loops);
    return status;
}
