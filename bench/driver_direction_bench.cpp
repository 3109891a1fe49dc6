// False verdicts of the direction check on Debian's drivers for the mounts people own, each
// in its own simulation mode on an indiserver of its own on this machine, all at once: the
// program's mount link drives each mount directly (no window, no mouse).
//
// First, moves by hand north, south, west and east in turn at the driver's own rate, from
// where it starts, each held a few seconds as a user holds a button. Every note of a wrong
// direction the link reports is held against the driver's own coordinates, read with
// indi_getprop at the move's start and when the note comes: a note they do not bear out is
// false (goal 0); a fix offered on a move that went the way meant (by its start and end) is
// one a user would take wrongly (goal 0).
// Notes the coordinates do bear out (a driver whose simulation turns an axis round) are
// counted apart.
//
// Then, where the driver reports a pier side and its coordinates follow a move by hand, the
// real wrong reversal, off the pole at the centering rate: the one setting for the pier
// side reported that sends north the wrong way (the side's reversal where a plain north
// raises the declination; none where the driver's simulation turns it round on that side,
// as EQMod's does on pier side East), and north moves. Each must end in the note, within
// 5 s of the move's request.
//
// Run: build/.../bench/corvalen_bench_driver_direction [moves [drivers]]: `moves` by hand on
// each driver (20 by default; the wrong reversal runs half as many), on the first `drivers`
// of the eight (all by default).

#include "bench/bench_result.h"
#include "bench/simulator_rig.h"
#include "mount/mount_link.h"
#include "mount/rate_cap.h"
#include "tests/support/indi/driver_pointing.h"
#include "tests/support/indi/simulated_drivers.h"

#include <QCoreApplication>
#include <QThread>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int DEFAULT_MOVES = 20;
// How long each move is held: three or four of the drivers' readings, once a second.
constexpr int HOLD_MS = 3500;
// How long the wrong reversal's move may take to its note at all, and the goal.
constexpr int RUN_LIMIT_MS = 15000;
constexpr double GOAL_MS = 5000;
// How long an answer of the mount may take before the link has given up on it.
constexpr int ANSWER_LIMIT_MS = 10000;
// The way off the pole where the mounts start, at the driver's own rate, before the wrong
// reversal: the last degree before a pole decides nothing.
constexpr int OFF_THE_POLE_MS = 4000;
constexpr double OFF_THE_POLE_DEGREES = 2;
// Until its first poll, a second after the connection, a driver may report where it
// pointed before (EQMod: 0 h, 0°).
constexpr int FIRST_POLL_MS = 1500;
const Motion MOVES[] = {Motion::North, Motion::South, Motion::West, Motion::East};

QString way_word(Motion motion) {
    return motion_text(motion).section(QLatin1Char(' '), 0, 0).toLower();
}

// Whether the link offered the one-click fix with the note.
bool fix_offered(const DirectionMismatch& mismatch) {
    return mismatch.fix_offered;
}

// "the coordinates went no clear way: RA 1.02 h -> 13.02 h, Dec 89.9° -> 88.2°, pier side
// WEST -> EAST".
QString coordinates_went(const std::optional<DriverPointing>& before,
                         const std::optional<DriverPointing>& after, const QString& went) {
    QString text = QStringLiteral("the coordinates went ") +
                   (went.isEmpty() ? QStringLiteral("no clear way") : went);
    if (!before || !after)
        return text + QStringLiteral(" (not read)");
    return text + QStringLiteral(": RA %1 h -> %2 h, Dec %3° -> %4°, pier side %5 -> %6")
                      .arg(before->ra_hours, 0, 'f', 4)
                      .arg(after->ra_hours, 0, 'f', 4)
                      .arg(before->dec_degrees, 0, 'f', 3)
                      .arg(after->dec_degrees, 0, 'f', 3)
                      .arg(before->pier_side.isEmpty() ? QStringLiteral("-") : before->pier_side,
                           after->pier_side.isEmpty() ? QStringLiteral("-") : after->pier_side);
}

struct DriverFigures {
    QString device;
    QString not_run; // why the driver did not run at all
    int moves = 0;
    int moves_not_taken = 0;
    int stops_not_confirmed = 0;
    int notes = 0;
    int notes_borne_out = 0;
    int false_notes = 0;
    int fixes_where_as_meant = 0;
    QStringList false_note_texts;
    // The wrong reversal.
    QString reversal_not_run; // why it does not apply to this driver
    PierSide reversal_side = PierSide::Unknown;
    bool reversal_set = false; // the wrong setting: the side's reversal on, or none
    int runs = 0;
    std::vector<double> note_ms;
};

// The stop, until the link says how it went: true when the mount confirmed it.
bool stopped(MountLink& link) {
    QObject context;
    bool confirmed = false;
    bool ended = false;
    QObject::connect(&link, &MountLink::stop_confirmed, &context,
                     [&] { confirmed = ended = true; });
    QObject::connect(&link, &MountLink::stop_unconfirmed, &context, [&] { ended = true; });
    link.stop();
    const auto started = SimulatorRig::Clock::now();
    while (!ended && ms_since(started) < ANSWER_LIMIT_MS)
        pause(20);
    return confirmed;
}

// How a move held and stopped went.
struct HeldMove {
    bool taken = false;   // the mount has it
    bool stopped = false; // the mount confirmed the stop
};

// The move held and stopped, with each mismatch the link reports meanwhile handed to
// `on_mismatch` at once.
template <typename OnMismatch>
HeldMove held_move(MountLink& link, Motion motion, int hold_ms, const OnMismatch& on_mismatch) {
    QObject context;
    QObject::connect(&link, &MountLink::direction_mismatch, &context, on_mismatch);
    HeldMove held;
    QObject::connect(&link, &MountLink::direction_changed, &context,
                     [&held] { held.taken = true; });
    bool answered = false;
    QObject::connect(&link, &MountLink::move_failed, &context, [&answered] { answered = true; });
    link.move(motion);
    const auto started = SimulatorRig::Clock::now();
    while (!held.taken && !answered && ms_since(started) < ANSWER_LIMIT_MS)
        pause(20);
    pause(hold_ms);
    held.stopped = stopped(link);
    return held;
}

// For a move whose notes count for nothing here.
void no_mismatch_expected(const DirectionMismatch&) {}

// Moves by hand at the driver's own rate, each note held against the coordinates from the
// move's start to the note.
void moves_by_hand(const IndiSimulator& server, const SimulatedDriver& driver, MountLink& link,
                   int moves, DriverFigures* figures) {
    struct Note {
        DirectionMismatch mismatch;
        std::optional<DriverPointing> at;
    };
    for (int i = 0; i < moves; ++i) {
        const Motion motion = MOVES[i % 4];
        const bool east_west = direction_of(motion).axis == MotionAxis::WestEast;
        const std::optional<DriverPointing> before = read_pointing(server, driver);
        std::vector<Note> notes;
        const HeldMove held =
            held_move(link, motion, HOLD_MS, [&](const DirectionMismatch& mismatch) {
                notes.push_back({mismatch, read_pointing(server, driver)});
            });
        const std::optional<DriverPointing> after = read_pointing(server, driver);
        ++figures->moves;
        figures->moves_not_taken += held.taken ? 0 : 1;
        figures->stops_not_confirmed += held.stopped ? 0 : 1;
        // The way the whole move went, for a fix offered on a move that went as meant.
        const QString move_went =
            before && after ? way_went(*before, *after, east_west) : QString();
        for (const Note& note : notes) {
            ++figures->notes;
            const QString went =
                before && note.at ? way_went(*before, *note.at, east_west) : QString();
            if (way_word(note.mismatch.went) == went) {
                ++figures->notes_borne_out;
                continue;
            }
            ++figures->false_notes;
            figures->false_note_texts
                << QStringLiteral("%1 moved the mount %2; %3")
                       .arg(way_word(note.mismatch.asked), way_word(note.mismatch.went),
                            coordinates_went(before, note.at, went));
            if (move_went == way_word(motion) && fix_offered(note.mismatch))
                ++figures->fixes_where_as_meant;
        }
    }
}

// The centering rate chosen on the driver itself; false where it has no rates.
bool at_centering_rate(const IndiSimulator& server, MountLink& link) {
    const HandRates rates = link.snapshot().rates();
    const int index = centering_rate_index(rates);
    if (index < 0)
        return false;
    const QString member = rates.list.names.value(index);
    if (member.isEmpty() || !server.set(QStringLiteral("TELESCOPE_SLEW_RATE.%1=On").arg(member)))
        return false;
    const auto started = SimulatorRig::Clock::now();
    while (ms_since(started) < ANSWER_LIMIT_MS) {
        if (link.snapshot().rates().list.current == index)
            return true;
        pause(20);
    }
    return false;
}

// Away from the pole at the driver's own rate: south, or north where the driver's
// simulation turns declination round on this pier side. Empty when it went, else why not.
QString off_the_pole(const IndiSimulator& server, const SimulatedDriver& driver, MountLink& link) {
    for (const Motion motion : {Motion::South, Motion::North}) {
        if (!held_move(link, motion, OFF_THE_POLE_MS, no_mismatch_expected).taken)
            return QStringLiteral("the mount did not take the move");
        const std::optional<DriverPointing> after = read_pointing(server, driver);
        if (after && std::abs(after->dec_degrees) < 90 - OFF_THE_POLE_DEGREES)
            return {};
    }
    return QStringLiteral("its coordinates do not follow a move by hand");
}

// The real wrong reversal at the centering rate, `runs` north moves, each to its note.
void wrong_reversal(const IndiSimulator& server, const SimulatedDriver& driver, MountLink& link,
                    int runs, DriverFigures* figures) {
    if (!driver.has_pier_side) {
        figures->reversal_not_run = QStringLiteral("no pier side");
        return;
    }
    figures->reversal_not_run = off_the_pole(server, driver, link);
    if (!figures->reversal_not_run.isEmpty())
        return;
    const PierSide side = link.snapshot().mount.pier_side();
    if (side == PierSide::Unknown) {
        figures->reversal_not_run = QStringLiteral("no pier side reported off the pole");
        return;
    }
    if (!at_centering_rate(server, link)) {
        figures->reversal_not_run = QStringLiteral("no centering rate taken");
        return;
    }
    // Which setting is wrong on this side: the reversal, where a plain north raises the
    // declination; none, where the driver turns declination round on this side (EQMod's
    // simulation on pier side East).
    const std::optional<DriverPointing> before = read_pointing(server, driver);
    held_move(link, Motion::North, HOLD_MS, no_mismatch_expected);
    const std::optional<DriverPointing> after = read_pointing(server, driver);
    const QString north_went = before && after ? way_went(*before, *after, false) : QString();
    if (north_went.isEmpty()) {
        figures->reversal_not_run =
            QStringLiteral("its coordinates do not follow at the centering rate");
        return;
    }
    figures->reversal_side = side;
    figures->reversal_set = north_went == QLatin1String("north");
    MotionOptions options;
    options.reverse_north_south_pier_east = side == PierSide::East && figures->reversal_set;
    options.reverse_north_south_pier_west = side == PierSide::West && figures->reversal_set;
    link.set_motion_options(options);
    for (int run = 0; run < runs; ++run) {
        ++figures->runs;
        double elapsed = -1;
        const auto started = SimulatorRig::Clock::now();
        {
            QObject context;
            QObject::connect(&link, &MountLink::direction_mismatch, &context,
                             [&](const DirectionMismatch& mismatch) {
                                 if (mismatch.asked == Motion::North && elapsed < 0)
                                     elapsed = ms_since(started);
                             });
            link.move(Motion::North);
            while (elapsed < 0 && ms_since(started) < RUN_LIMIT_MS)
                pause(20);
        }
        stopped(link);
        if (elapsed >= 0)
            figures->note_ms.push_back(elapsed);
    }
    link.set_motion_options(MotionOptions());
}

void run_driver(const SimulatedDriver& driver, int moves, DriverFigures* figures) {
    figures->device = driver.driver.device;
    if (const QString missing = missing_for(driver); !missing.isEmpty()) {
        figures->not_run = missing;
        return;
    }
    IndiSimulator server(driver.driver);
    QString error;
    if (!start_simulated(server, driver, &error)) {
        figures->not_run = error;
        return;
    }
    MountLink link;
    link.check_mount(QStringLiteral("127.0.0.1"), server.port(), driver.driver.device);
    if (!wait_for(link, &MountLink::mount_checked, ANSWER_LIMIT_MS) ||
        link.snapshot().link != LinkStatus::Connected) {
        figures->not_run = QStringLiteral("no session with the driver");
        return;
    }
    pause(FIRST_POLL_MS);
    moves_by_hand(server, driver, link, moves, figures);
    wrong_reversal(server, driver, link, std::max(1, moves / 2), figures);
    link.finish();
}

const char* side_name(PierSide side) {
    return side == PierSide::East ? "East" : "West";
}

void report(const DriverFigures& figures) {
    const std::string device = figures.device.toStdString();
    if (!figures.not_run.isEmpty()) {
        std::printf("  %-16s did not run: %s\n", device.c_str(), qPrintable(figures.not_run));
        bench::print_missing("false direction notes, " + device, "count", "-", "= 0");
        return;
    }
    std::printf("  %-16s %d moves (%d not taken, %d stops not confirmed): %d notes, %d borne out "
                "by its coordinates, %d false, %d fixes on a move that went as meant\n",
                device.c_str(), figures.moves, figures.moves_not_taken, figures.stops_not_confirmed,
                figures.notes, figures.notes_borne_out, figures.false_notes,
                figures.fixes_where_as_meant);
    for (const QString& text : figures.false_note_texts)
        std::printf("  %-16s   false: %s\n", "", qPrintable(text));
    bench::print_result("false direction notes, " + device, figures.false_notes, "count", "= 0",
                        figures.false_notes == 0);
    bench::print_result("fixes offered on a move that went as meant, " + device,
                        figures.fixes_where_as_meant, "count", "= 0",
                        figures.fixes_where_as_meant == 0);
    if (!figures.reversal_not_run.isEmpty()) {
        std::printf("  %-16s wrong reversal: does not apply (%s)\n", device.c_str(),
                    qPrintable(figures.reversal_not_run));
        return;
    }
    const int missed = figures.runs - static_cast<int>(figures.note_ms.size());
    const std::string figure = std::string(figures.reversal_set ? "a reversal" : "no reversal") +
                               " set wrong on pier side " + side_name(figures.reversal_side) +
                               " to its note at the centering rate, " + device;
    bench::print_result("wrong reversals not caught, " + device, missed, "count", "= 0",
                        missed == 0);
    if (figures.note_ms.empty()) {
        bench::print_missing(figure, "ms", "-", "< 5000 ms");
        return;
    }
    std::printf("  %-16s %s set wrong on pier side %s: caught in %zu of %d runs, p50 %.0f ms, "
                "max %.0f ms\n",
                device.c_str(), figures.reversal_set ? "a reversal" : "no reversal",
                side_name(figures.reversal_side), figures.note_ms.size(), figures.runs,
                bench::percentile(figures.note_ms, 0.5),
                *std::max_element(figures.note_ms.begin(), figures.note_ms.end()));
    for (const bench::Percentile& share : bench::PERCENTILES) {
        const double value = bench::percentile(figures.note_ms, share.share);
        bench::print_result(figure + ", " + share.name, value, "ms", "< 5000 ms",
                            missed == 0 && value < GOAL_MS);
    }
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int moves = argc > 1 ? std::atoi(argv[1]) : DEFAULT_MOVES;
    const QVector<SimulatedDriver>& drivers = simulated_drivers();
    const int count = argc > 2 ? std::atoi(argv[2]) : static_cast<int>(drivers.size());
    if (moves <= 0 || count <= 0 || count > drivers.size()) {
        std::fprintf(stderr, "usage: %s [moves [drivers, 1 to %lld]]\n", argv[0],
                     static_cast<long long>(drivers.size()));
        return 2;
    }
    if (const QString missing = IndiSimulator::missing_tools(); !missing.isEmpty()) {
        std::printf("skipped: %s\n", qPrintable(missing));
        return 77;
    }
    std::printf("%d moves by hand on each of %d drivers, all at once\n", moves, count);
    std::fflush(stdout);

    // One thread a driver, each with its own server and link, and figures of its own.
    std::vector<DriverFigures> figures(static_cast<size_t>(count));
    std::vector<std::unique_ptr<QThread>> threads;
    for (int i = 0; i < count; ++i) {
        threads.emplace_back(QThread::create(run_driver, drivers[i], moves, &figures[i]));
        threads.back()->start();
    }
    for (const std::unique_ptr<QThread>& thread : threads)
        thread->wait();

    bench::print_goal("no note of a wrong direction that the driver's own coordinates do not "
                      "bear out, and no fix offered on a move that went the way meant");
    bench::print_goal("the real wrong reversal (north-south reversed for the pier side "
                      "reported) caught in every run, under 5 s at the centering rate");
    for (const DriverFigures& driver : figures)
        report(driver);
    return 0;
}
