// A reversal set wrong for the pier side reported, at Debian's INDI server and telescope
// simulator inside the test guest: from the start of a north move that goes south (the
// link asked to move) to the mount link's report of the mismatch, at each of the
// simulator's slew rates. The simulator reports its coordinates every 250 ms; the check
// waits for three of them and a change of a minute of arc or more, so that at the guide
// rate (the sky's own, 15"/s) the change decides, and at the faster ones the readings.
// Each round starts at +30° on pier side East, synced there again by another client.
// Run: tests/kernel/run-in-guest.py --timeout 900 --file /usr/bin/indiserver
//        --file /usr/bin/indi_simulator_telescope --file /usr/bin/indi_getprop
//        --file /usr/bin/indi_setprop build/.../bench/corvalen_bench_direction_check [rounds]

#include "bench/bench_result.h"
#include "bench/simulator_rig.h"
#include "mount/mount_link.h"
#include "tests/kernel/simulator_readings.h"
#include "tests/support/indi/indi_simulator.h"

#include <QCoreApplication>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int DEFAULT_ROUNDS = 10;
// The goal at the centering rate, and how long any round may take at all.
constexpr double GOAL_MS = 5000;
constexpr int ROUND_LIMIT_MS = 30000;
const QString CENTERING = QStringLiteral("Centering");

// Runs the event loop until `done` holds, or `limit_ms` has passed.
template <typename Condition> bool wait_until(const Condition& done, int limit_ms) {
    const auto deadline = SimulatorRig::Clock::now() + std::chrono::milliseconds(limit_ms);
    while (!done()) {
        if (SimulatorRig::Clock::now() > deadline)
            return false;
        pause(20);
    }
    return true;
}

// Back at +30° where the simulator points now, which keeps its pier side: the moves of the
// earlier rounds took it south.
bool back_at_thirty(const IndiSimulator& simulator, MountLink& link) {
    const QString ra = read_until_answered(simulator, QStringLiteral("EQUATORIAL_EOD_COORD.RA"));
    if (ra.isEmpty() || !simulator.set(QStringLiteral("ON_COORD_SET.SYNC=On")) ||
        !simulator.set(QStringLiteral("EQUATORIAL_EOD_COORD.RA;DEC=%1;30").arg(ra)))
        return false;
    return wait_until(
        [&link] {
            const MountState mount = link.snapshot().mount;
            return mount.position() && std::abs(mount.position()->dec_degrees - 30) < 0.01 &&
                   mount.pier_side() == PierSide::East;
        },
        ROUND_LIMIT_MS);
}

// One round: the move north, sent south, until the link reports the mismatch; then the
// stop, confirmed. The time in ms, or a negative one when no report came.
double one_round(const IndiSimulator& simulator, MountLink& link) {
    if (!back_at_thirty(simulator, link)) {
        std::printf("the simulator did not go back to +30° on pier side East\n");
        std::exit(1);
    }
    double elapsed = -1;
    const SimulatorRig::Clock::time_point started = SimulatorRig::Clock::now();
    QEventLoop loop;
    QTimer::singleShot(ROUND_LIMIT_MS, &loop, &QEventLoop::quit);
    QObject::connect(&link, &MountLink::direction_mismatch, &loop, [&] {
        elapsed = ms_since(started);
        loop.quit();
    });
    link.move(Motion::North);
    loop.exec();
    QObject::disconnect(&link, &MountLink::direction_mismatch, &loop, nullptr);
    link.stop();
    if (!wait_for(link, &MountLink::stop_confirmed, ROUND_LIMIT_MS)) {
        std::printf("a stop was not confirmed within %d s\n", ROUND_LIMIT_MS / 1000);
        std::exit(1);
    }
    return elapsed;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : DEFAULT_ROUNDS;
    if (const QString missing = IndiSimulator::missing_tools(); !missing.isEmpty()) {
        std::printf("cannot run: %s\n", qPrintable(missing));
        return 1;
    }
    IndiSimulator simulator;
    QString error;
    if (!simulator.start(&error)) {
        std::printf("cannot run: %s\n", qPrintable(error));
        return 1;
    }
    MountLink link;
    MotionOptions options;
    options.reverse_north_south_pier_east = true; // wrong on purpose: the mount is on East
    link.set_motion_options(options);
    link.check_mount(QStringLiteral("127.0.0.1"), simulator.port(),
                     QLatin1String(IndiSimulator::DEVICE));
    if (!wait_for(link, &MountLink::mount_checked, 10000) ||
        link.snapshot().link != LinkStatus::Connected) {
        std::printf("cannot run: no session with the simulator\n");
        return 1;
    }
    // Off the pole the simulator starts at, by way of the other side.
    if (!put_on_pier_side(simulator, QStringLiteral("WEST")) ||
        !put_on_pier_side(simulator, QStringLiteral("EAST"))) {
        std::printf("cannot run: the simulator did not go to pier side East\n");
        return 1;
    }

    bench::print_goal("a wrong-way north move to the warning, under 5 s at the centering rate");
    const SlewRates rates = link.snapshot().mount.slew_rates();
    for (int index = 0; index < rates.names.size(); ++index) {
        const QString label = rates.labels.value(index);
        simulator.set(QStringLiteral("TELESCOPE_SLEW_RATE.%1=On").arg(rates.names.at(index)));
        if (!wait_until([&] { return link.snapshot().mount.slew_rates().current == index; },
                        ROUND_LIMIT_MS)) {
            std::printf("the simulator did not take the rate %s\n", qPrintable(label));
            return 1;
        }
        std::vector<double> times;
        int missed = 0;
        for (int round = 0; round < rounds; ++round) {
            const double ms = one_round(simulator, link);
            if (ms < 0)
                ++missed;
            else
                times.push_back(ms);
        }
        const bool centering = label == CENTERING;
        const std::string figure = "wrong-way north move to the warning at " + label.toStdString();
        if (times.empty()) {
            std::printf("  %-12s no warning in %d rounds\n", qPrintable(label), rounds);
            bench::print_missing(figure, "ms", "-", centering ? "< 5000 ms" : "-");
            continue;
        }
        std::printf("  %-12s n=%zu  p50 %7.1f ms  p99 %7.1f ms  max %7.1f ms  (no warning: %d)\n",
                    qPrintable(label), times.size(), bench::percentile(times, 0.50),
                    bench::percentile(times, 0.99), *std::max_element(times.begin(), times.end()),
                    missed);
        for (const bench::Percentile& share : bench::PERCENTILES) {
            const double value = bench::percentile(times, share.share);
            const std::optional<bool> met =
                centering ? std::optional<bool>(missed == 0 && value < GOAL_MS) : std::nullopt;
            bench::print_result(figure + ", " + share.name, value, "ms",
                                centering ? "< 5000 ms" : "-", met);
        }
    }
    return 0;
}
