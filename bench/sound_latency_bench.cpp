// How soon the mount's sound follows its report: from the moment a confirmation leaves the
// link's thread (the signal emitted, as MountLink emits it) until the sound's first
// non-zero sample reaches the sound card through ALSA, that is, leaves the program. The
// card is the tests' stand-in (tests/support/alsa), which plays in real time and takes
// samples only as fast as a card would, so a sound cut short still plays out what the
// buffer held; it notes when each sound's first sample arrives. Also given: the part from
// the report's arrival on the window thread (the slot) to that first sample.
//   idle: a move or stop confirmed with nothing playing;
//   cut:  a stop confirmed while a run of rate pips plays, which it cuts short.
// Run: build/.../bench/corvalen_bench_sound [reports]   (default 200; half as many cuts)

#include "bench/bench_result.h"
#include "indi/ekos_mount_proxy.h"
#include "mount/mount_link.h"
#include "sound/mount_sounds.h"
#include "tests/support/alsa/test_sound_card.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using LastOnset = decltype(&corvalen_test_card_last_onset_ns);

std::int64_t monotonic_ns() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return std::int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

using bench::percentile;

void report(const char* what, const std::vector<double>& from_link,
            const std::vector<double>& from_window, int lost) {
    const std::string figure = std::string("confirmation to the tone's first sample, ") + what;
    if (from_link.empty()) {
        std::printf("%s: no sound arrived\n", what);
        for (const auto& [name, share] : bench::PERCENTILES)
            bench::print_missing(figure + ", " + name, "ms", "-", "-");
        return;
    }
    std::printf("%s, %zu reports (no sound: %d)\n", what, from_link.size(), lost);
    for (const auto& [origin, values] :
         {std::pair{"the link's signal", &from_link}, std::pair{"the window's slot", &from_window}})
        std::printf("  from %-18s p50 %6.2f ms  p99 %6.2f ms  max %6.2f ms\n", origin,
                    percentile(*values, 0.5), percentile(*values, 0.99),
                    *std::max_element(values->begin(), values->end()));
    for (const auto& [name, share] : bench::PERCENTILES)
        bench::print_result(figure + ", " + name, percentile(from_link, share), "ms", "-",
                            std::nullopt);
}

class Bench {
public:
    Bench(MountLink& link, LastOnset last_onset)
        : link_(link)
        , last_onset_(last_onset) {}

    void idle(int reports) {
        std::vector<double> from_link;
        std::vector<double> from_window;
        int lost = 0;
        for (int i = 0; i < reports; ++i) {
            std::uint64_t count = 0;
            last_onset_(&count);
            const std::int64_t emitted = monotonic_ns();
            if (i % 2 == 0)
                emit link_.direction_changed(QStringLiteral("WEST / LEFT"));
            else
                emit link_.stop_confirmed();
            // Then the sound plays out and its stream stops before the next report.
            const std::int64_t onset = wait_for_onset(count, std::chrono::milliseconds(500));
            if (onset == 0)
                ++lost;
            else
                add(emitted, onset, from_link, from_window);
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
        }
        report("idle", from_link, from_window, lost);
    }

    void cut(int reports) {
        std::vector<double> from_link;
        std::vector<double> from_window;
        int lost = 0;
        for (int i = 0; i < reports; ++i) {
            emit link_.slew_rate_changed(QStringLiteral("10x"));
            // Anywhere in the pips: on one, or between two.
            std::this_thread::sleep_for(std::chrono::milliseconds(150 + (i * 37) % 120));
            std::uint64_t count = 0;
            last_onset_(&count);
            const std::int64_t emitted = monotonic_ns();
            emit link_.stop_confirmed();
            // The stop's tone is the last sound: pips written before the cut came first.
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            std::uint64_t now_count = 0;
            const std::int64_t onset = last_onset_(&now_count);
            if (now_count == count || onset < emitted)
                ++lost;
            else
                add(emitted, onset, from_link, from_window);
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
        }
        report("cut", from_link, from_window, lost);
    }

    // Set on the window thread as each report arrives there.
    std::atomic<std::int64_t> arrived_ns{0};

private:
    std::int64_t wait_for_onset(std::uint64_t count, std::chrono::milliseconds limit) {
        const std::int64_t deadline = monotonic_ns() + limit.count() * 1000000;
        while (monotonic_ns() < deadline) {
            std::uint64_t now_count = 0;
            const std::int64_t onset = last_onset_(&now_count);
            if (now_count != count)
                return onset;
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
        return 0;
    }

    void add(std::int64_t emitted, std::int64_t onset, std::vector<double>& from_link,
             std::vector<double>& from_window) {
        from_link.push_back(double(onset - emitted) / 1e6);
        from_window.push_back(double(onset - arrived_ns.load()) / 1e6);
    }

    MountLink& link_;
    LastOnset last_onset_;
};

} // namespace

int main(int argc, char** argv) {
    const int reports = argc > 1 ? std::max(2, std::atoi(argv[1])) : 200;

    // alsa-lib reads ~/.asoundrc once, at its first use: a home of the benchmark's own makes
    // "default" the stand-in card.
    QTemporaryDir home;
    QFile config(home.filePath(QStringLiteral(".asoundrc")));
    if (!home.isValid() || !config.open(QIODevice::WriteOnly) ||
        config.write(QStringLiteral("pcm_type.corvalen_test_card {\n  lib \"%1\"\n}\n"
                                    "pcm.!default {\n  type corvalen_test_card\n}\n")
                         .arg(QStringLiteral(CORVALEN_TEST_CARD))
                         .toUtf8()) < 0)
        return 1;
    config.close();
    setenv("HOME", qPrintable(home.path()), 1);
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("ALSA_CONFIG_PATH");
    // The same copy of the card as alsa-lib loads, to read its notes.
    void* card = dlopen(CORVALEN_TEST_CARD, RTLD_NOW);
    const auto last_onset =
        card ? reinterpret_cast<LastOnset>(dlsym(card, "corvalen_test_card_last_onset_ns"))
             : nullptr;
    if (last_onset == nullptr) {
        std::fprintf(stderr, "cannot load the stand-in card: %s\n", dlerror());
        return 1;
    }

    QCoreApplication app(argc, argv);
    MountLink link;
    MountSounds sounds;
    Bench bench(link, last_onset);
    // As a window wires them, with the arrival noted first.
    QObject::connect(&link, &MountLink::direction_changed, &sounds, [&] {
        bench.arrived_ns = monotonic_ns();
        sounds.move_confirmed();
    });
    QObject::connect(&link, &MountLink::stop_confirmed, &sounds, [&] {
        bench.arrived_ns = monotonic_ns();
        sounds.stop_confirmed();
    });
    QObject::connect(&link, &MountLink::slew_rate_changed, &sounds,
                     [&] { sounds.rate_changed(9); });

    bench::print_goal("the mount's confirmation to its tone's first sample at the sound card: "
                      "no goal, watched from run to run");
    std::thread stand_in_link([&] {
        // The device opens on the player's thread at the start.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        bench.idle(reports);
        bench.cut(reports / 2);
        QMetaObject::invokeMethod(&app, "quit", Qt::QueuedConnection);
    });
    app.exec();
    stand_in_link.join();
    return 0;
}
