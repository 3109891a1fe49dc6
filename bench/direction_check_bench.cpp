// False verdicts of the direction check, and how soon it catches a real fault.
// First, on the made-up mounts of the check's test table (tests/mount/direction_cases), 20
// moves of each case one after another on one check, each with its readings at another phase
// and pace: how many notes say a mount went the wrong way when it went the way meant (goal
// 0), how many of those offer the fix (goal 0), and whether every move of a real wrong
// reversal is caught, with its time to the note (goal under 5 s at the centering rate).
// Then, a reversal set wrong for the pier side reported, at Debian's INDI server and
// telescope simulator inside the test guest: from the start of a north move that goes south
// (the link asked to move) to the mount link's report of the mismatch, at each of the
// simulator's slew rates, and from the second move on with the fix offered. The simulator
// reports its coordinates every 250 ms; the check waits for a second of motion one way and a
// change of a minute of arc or more, so that at the guide rate (the sky's own, 15"/s) the
// change decides, and at the faster ones the time. Each round starts at +30° on pier side
// East, synced there again by another client.
// Run: tests/kernel/run-in-guest.py --timeout 900 --file /usr/bin/indiserver
//        --file /usr/bin/indi_simulator_telescope --file /usr/bin/indi_getprop
//        --file /usr/bin/indi_setprop build/.../bench/corvalen_bench_direction_check [rounds]
// or, for the made-up mounts alone, on this machine: corvalen_bench_direction_check --made-up

#include "bench/bench_result.h"
#include "bench/simulator_rig.h"
#include "mount/mount_link.h"
#include "tests/kernel/simulator_readings.h"
#include "tests/mount/direction_cases.h"
#include "tests/support/indi/indi_simulator.h"

#include <QCoreApplication>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int DEFAULT_ROUNDS = 10;
// Moves of each made-up case.
constexpr int MADE_UP_MOVES = 20;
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

// The made-up mounts' figures (what each case came to, then the RESULT lines).
void made_up_mounts() {
    using direction_cases::Case;
    using direction_cases::Outcome;
    using Verdict = DirectionCheck::Verdict;
    const unsigned seed = std::random_device()();
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> share(0, 1);
    std::printf("made-up mounts, %d moves of each case, seed %u\n", MADE_UP_MOVES, seed);
    int false_notes = 0;
    int false_fixes = 0;
    int missed = 0;
    int fixes_after_one = 0;
    std::vector<double> to_note;
    for (const Case& mount : direction_cases::table()) {
        DirectionCheck check;
        auto origin = DirectionCheck::Clock::time_point() + std::chrono::hours(1);
        int notes = 0, fixes = 0, as_asked = 0;
        std::vector<double> times;
        for (int move = 0; move < MADE_UP_MOVES; ++move) {
            direction_cases::Variation variation;
            variation.phase = share(random) * mount.report_interval;
            variation.interval_spread = 0.1;
            variation.confirmation = 0.01 + 0.14 * share(random);
            variation.seed = static_cast<unsigned>(random());
            const Outcome outcome = direction_cases::run(check, mount, variation, origin);
            origin += std::chrono::seconds(static_cast<int>(direction_cases::span(mount)) + 1);
            as_asked += outcome.verdict == Verdict::AsAsked;
            if (outcome.verdict != Verdict::Mismatch)
                continue;
            ++notes;
            fixes += outcome.mismatch.fix_offered;
            fixes_after_one += move == 0 && outcome.mismatch.fix_offered;
            times.push_back(outcome.at * 1000);
        }
        if (mount.went_as_meant) {
            false_notes += notes;
            false_fixes += fixes;
        } else if (mount.verdict == Verdict::Mismatch) {
            missed += MADE_UP_MOVES - notes;
            to_note.insert(to_note.end(), times.begin(), times.end());
        }
        std::printf("  %-62s notes %2d  fixes offered %2d  as asked %2d", mount.name, notes, fixes,
                    as_asked);
        if (!times.empty())
            std::printf("  to the note max %6.0f ms",
                        *std::max_element(times.begin(), times.end()));
        std::printf("\n");
    }
    bench::print_goal("the direction check on made-up mounts, " + std::to_string(MADE_UP_MOVES) +
                      " moves of each case: no note where the mount went the way meant, no fix "
                      "after one move, every real wrong reversal caught within 5 s");
    bench::print_result("false notes, made-up mounts", false_notes, "count", "= 0",
                        false_notes == 0);
    bench::print_result("fixes offered where the mount went as meant, made-up mounts", false_fixes,
                        "count", "= 0", false_fixes == 0);
    bench::print_result("fixes offered after one move, made-up mounts", fixes_after_one, "count",
                        "= 0", fixes_after_one == 0);
    bench::print_result("real wrong reversals missed, made-up mounts", missed, "count", "= 0",
                        missed == 0);
    if (to_note.empty()) {
        bench::print_missing("real wrong reversal to the note, made-up mounts", "ms", "-",
                             "< 5000 ms");
        return;
    }
    for (const bench::Percentile& each : bench::PERCENTILES) {
        const double value = bench::percentile(to_note, each.share);
        bench::print_result(std::string("real wrong reversal to the note, made-up mounts, ") +
                                each.name,
                            value, "ms", "< 5000 ms", value < GOAL_MS);
    }
    const double longest = *std::max_element(to_note.begin(), to_note.end());
    bench::print_result("real wrong reversal to the note, made-up mounts, max", longest, "ms",
                        "< 5000 ms", longest < GOAL_MS);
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

struct Round {
    double ms = -1; // to the report, negative when none came
    bool fix_offered = false;
};

// One round: the move north, sent south, until the link reports the mismatch; then the
// stop, confirmed.
Round one_round(const IndiSimulator& simulator, MountLink& link) {
    if (!back_at_thirty(simulator, link)) {
        std::printf("the simulator did not go back to +30° on pier side East\n");
        std::exit(1);
    }
    Round round;
    const SimulatorRig::Clock::time_point started = SimulatorRig::Clock::now();
    QEventLoop loop;
    QTimer::singleShot(ROUND_LIMIT_MS, &loop, &QEventLoop::quit);
    QObject::connect(&link, &MountLink::direction_mismatch, &loop,
                     [&](const DirectionMismatch& mismatch) {
                         round.ms = ms_since(started);
                         round.fix_offered = mismatch.fix_offered;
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
    return round;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    made_up_mounts();
    if (argc > 1 && std::strcmp(argv[1], "--made-up") == 0)
        return 0;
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
        int offered = 0;
        for (int round = 0; round < rounds; ++round) {
            const Round done = one_round(simulator, link);
            if (done.ms < 0)
                ++missed;
            else
                times.push_back(done.ms);
            offered += done.fix_offered;
        }
        const bool centering = label == CENTERING;
        const std::string figure = "wrong-way north move to the warning at " + label.toStdString();
        if (times.empty()) {
            std::printf("  %-12s no warning in %d rounds\n", qPrintable(label), rounds);
            bench::print_missing(figure, "ms", "-", centering ? "< 5000 ms" : "-");
            continue;
        }
        std::printf("  %-12s n=%zu  p50 %7.1f ms  p99 %7.1f ms  max %7.1f ms  (no warning: %d, "
                    "fix offered: %d)\n",
                    qPrintable(label), times.size(), bench::percentile(times, 0.50),
                    bench::percentile(times, 0.99), *std::max_element(times.begin(), times.end()),
                    missed, offered);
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
