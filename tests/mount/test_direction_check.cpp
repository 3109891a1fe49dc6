// The check of a move's direction against the coordinates the mount reports, on made-up
// readings one second apart: it decides only on a change well above noise and tracking,
// after a few readings, once per move; a flip, a goto or a pole decide nothing; east-west
// only where the sky's own turn cannot swamp it, across 0 h too.

#include "mount/direction_check.h"

#include <QtTest>

Q_DECLARE_METATYPE(Motion)
Q_DECLARE_METATYPE(PierSide)
Q_DECLARE_METATYPE(DirectionCheck::Verdict)
Q_DECLARE_METATYPE(DirectionMismatch::Fix)

namespace {

using Verdict = DirectionCheck::Verdict;
using Fix = DirectionMismatch::Fix;

constexpr double SIDEREAL = DirectionCheck::SIDEREAL_ARCSEC_PER_S;
// The simulator's centering rate, 0.5°/s, in seconds of arc a second.
constexpr double CENTERING = 1800;

// What the mount does while the move runs, one reading a second from the confirmation on.
struct Path {
    double ra_hours = 6;
    double dec_degrees = 30;
    double ra_arcsec_per_s = 0; // of hour angle, as reported: the sky's turn included
    double dec_arcsec_per_s = 0;
    bool tracking = false;
    int readings = 10;        // after the one at the confirmation
    double jitter_arcsec = 0; // added to each reading, in turn + and -
    int pier_flip_at = -1;    // from this reading on, the other pier side
    int slewing_at = -1;      // this reading is taken in a goto
    int turns_round_at = -1;  // from this reading on, declination goes back
    PierSide pier_side = PierSide::West;
};

DirectionReading reading_at(const Path& path, int index) {
    const auto start = DirectionCheck::Clock::time_point() + std::chrono::hours(1);
    const double jitter = index % 2 == 0 ? path.jitter_arcsec : -path.jitter_arcsec;
    double dec_seconds = index;
    if (path.turns_round_at >= 0 && index > path.turns_round_at)
        dec_seconds = 2.0 * path.turns_round_at - index;
    DirectionReading reading;
    reading.position.ra_hours =
        std::fmod(path.ra_hours + (path.ra_arcsec_per_s * index + jitter) / 3600 / 15 + 24, 24);
    reading.position.dec_degrees =
        path.dec_degrees + (path.dec_arcsec_per_s * dec_seconds + jitter) / 3600;
    reading.tracking = path.tracking;
    reading.slewing = index == path.slewing_at;
    reading.pier_side = path.pier_side;
    if (path.pier_flip_at >= 0 && index >= path.pier_flip_at)
        reading.pier_side = path.pier_side == PierSide::West ? PierSide::East : PierSide::West;
    reading.at = start + std::chrono::seconds(index);
    return reading;
}

struct Outcome {
    Verdict verdict = Verdict::NotYet;
    int at = -1; // the reading that decided
    DirectionMismatch mismatch;
};

// Feeds the whole path; the first verdict that is not NotYet, and no second one after it.
Outcome run(DirectionCheck& check, Motion expected, const Path& path) {
    check.begin({expected, expected, path.pier_side}, reading_at(path, 0));
    Outcome outcome;
    for (int index = 1; index <= path.readings; ++index) {
        const Verdict verdict = check.add(reading_at(path, index));
        if (verdict == Verdict::NotYet)
            continue;
        if (outcome.at >= 0) {
            outcome.at = -2; // decided twice
            break;
        }
        outcome = {verdict, index, check.mismatch()};
    }
    return outcome;
}

Path north_south(double dec_rate) {
    Path path;
    path.dec_arcsec_per_s = dec_rate;
    return path;
}

Path west_east(double ra_rate, bool tracking) {
    Path path;
    path.ra_arcsec_per_s = ra_rate;
    path.tracking = tracking;
    return path;
}

} // namespace

Q_DECLARE_METATYPE(Path)

class DirectionCheckTest : public QObject {
    Q_OBJECT

private slots:
    void verdict_data();
    void verdict();
    void decides_once_per_move();
    void a_move_that_ended_decides_nothing();
    void expected_motion_keeps_the_plain_reversals_only();
    void checkable_data();
    void checkable();
};

void DirectionCheckTest::verdict_data() {
    QTest::addColumn<Motion>("expected");
    QTest::addColumn<Path>("path");
    QTest::addColumn<Verdict>("verdict");
    QTest::addColumn<int>("at"); // -1: never
    QTest::addColumn<Motion>("went");
    QTest::addColumn<Fix>("fix");

    const auto row = [](const char* name, Motion expected, Path path, Verdict verdict, int at,
                        Motion went = Motion::North, Fix fix = Fix::ReverseNorthSouth) {
        QTest::newRow(name) << expected << path << verdict << at << went << fix;
    };
    const Motion N = Motion::North, S = Motion::South, W = Motion::West, E = Motion::East;

    row("north goes north", N, north_south(CENTERING), Verdict::AsAsked, 3);
    row("south goes south", S, north_south(-CENTERING), Verdict::AsAsked, 3);
    row("north goes south on pier side West", N, north_south(-CENTERING), Verdict::Mismatch, 3, S,
        Fix::ReverseNorthSouthPierWest);
    Path east_side = north_south(CENTERING);
    east_side.pier_side = PierSide::East;
    row("south goes north on pier side East", S, east_side, Verdict::Mismatch, 3, N,
        Fix::ReverseNorthSouthPierEast);
    Path no_side = north_south(-CENTERING);
    no_side.pier_side = PierSide::Unknown;
    row("no pier side reported: the plain reversal", N, no_side, Verdict::Mismatch, 3, S,
        Fix::ReverseNorthSouth);

    Path too_few = north_south(-CENTERING);
    too_few.readings = DirectionCheck::MIN_READINGS - 1;
    row("too few updates, however far", N, too_few, Verdict::NotYet, -1);
    Path jitter = north_south(0);
    jitter.jitter_arcsec = 40;
    jitter.readings = 60;
    row("noise alone", N, jitter, Verdict::NotYet, -1);
    Path drift = north_south(-1);
    drift.readings = 120;
    row("a tracking drift over a long hold", N, drift, Verdict::NotYet, -1);
    // About half the sky's rate, as a mount's guide rate may be: 60" after 8 s.
    row("a slow rate, later", N, north_south(-8), Verdict::Mismatch, 8, S,
        Fix::ReverseNorthSouthPierWest);
    Path noisy = north_south(CENTERING);
    noisy.jitter_arcsec = 4;
    row("noise on a real move", N, noisy, Verdict::AsAsked, 3);
    Path turned = north_south(CENTERING);
    turned.turns_round_at = 2;
    row("turns round on the way", S, turned, Verdict::NotYet, -1);

    Path pole = north_south(CENTERING);
    pole.dec_degrees = 88;
    row("towards the pole", S, pole, Verdict::NotYet, -1);
    Path south_pole = north_south(-CENTERING);
    south_pole.dec_degrees = -89.5;
    row("at the south pole", N, south_pole, Verdict::NotYet, -1);
    Path flip = north_south(-CENTERING);
    flip.pier_flip_at = 2;
    row("a flip during the move", N, flip, Verdict::NotYet, -1);
    Path goto_ = north_south(-CENTERING);
    goto_.slewing_at = 2;
    row("a goto during the move", N, goto_, Verdict::NotYet, -1);
    Path after_goto = north_south(-CENTERING);
    after_goto.slewing_at = 0;
    row("the last reading was in a goto: the count starts after it", N, after_goto,
        Verdict::Mismatch, 4, S, Fix::ReverseNorthSouthPierWest);

    // Right ascension falls as the mount turns west, rises by the sky's rate untracked.
    row("west while tracking", W, west_east(-CENTERING, true), Verdict::AsAsked, 3, W,
        Fix::ReverseWestEast);
    row("east goes west while tracking", E, west_east(-CENTERING, true), Verdict::Mismatch, 3, W,
        Fix::ReverseWestEast);
    row("west at the sky's rate while tracking", W, west_east(-SIDEREAL, true), Verdict::AsAsked, 4,
        W, Fix::ReverseWestEast);
    row("west untracked at centering", W, west_east(SIDEREAL - CENTERING, false), Verdict::AsAsked,
        3, W, Fix::ReverseWestEast);
    row("east untracked at centering", E, west_east(SIDEREAL + CENTERING, false), Verdict::AsAsked,
        3, E, Fix::ReverseWestEast);
    row("west untracked at the sky's rate shows no change", E, west_east(0, false), Verdict::NotYet,
        -1);
    row("east untracked at the sky's rate shows twice it", W, west_east(2 * SIDEREAL, false),
        Verdict::NotYet, -1);
    row("untracked, just under four times the sky's rate", W, west_east(3.9 * SIDEREAL, false),
        Verdict::NotYet, -1);
    Path wrap_down = west_east(-CENTERING, true);
    wrap_down.ra_hours = 0.05;
    row("west across 0 h", W, wrap_down, Verdict::AsAsked, 3, W, Fix::ReverseWestEast);
    Path wrap_up = west_east(CENTERING, true);
    wrap_up.ra_hours = 23.95;
    row("east across 24 h", W, wrap_up, Verdict::Mismatch, 3, E, Fix::ReverseWestEast);
}

void DirectionCheckTest::verdict() {
    QFETCH(Motion, expected);
    QFETCH(Path, path);
    QFETCH(Verdict, verdict);
    QFETCH(int, at);
    QFETCH(Motion, went);
    QFETCH(Fix, fix);

    DirectionCheck check;
    const Outcome outcome = run(check, expected, path);
    QCOMPARE(outcome.verdict, verdict);
    QCOMPARE(outcome.at, at);
    if (verdict == Verdict::Mismatch) {
        QCOMPARE(outcome.mismatch.asked, expected);
        QCOMPARE(outcome.mismatch.went, went);
        QCOMPARE(outcome.mismatch.fix, fix);
        QCOMPARE(outcome.mismatch.pier_side, path.pier_side);
    }
}

void DirectionCheckTest::decides_once_per_move() {
    DirectionCheck check;
    Path path = north_south(-CENTERING);
    path.readings = 20;
    // run() marks a second verdict in the same move.
    QCOMPARE(run(check, Motion::North, path).at, 3);
    QVERIFY(!check.running());
    // The next move decides again, from its own start.
    const Outcome next = run(check, Motion::South, path);
    QCOMPARE(next.verdict, Verdict::AsAsked);
    QCOMPARE(next.at, 3);
}

void DirectionCheckTest::a_move_that_ended_decides_nothing() {
    DirectionCheck check;
    const Path path = north_south(-CENTERING);
    check.begin({Motion::North, Motion::North, path.pier_side}, reading_at(path, 0));
    QCOMPARE(check.add(reading_at(path, 1)), Verdict::NotYet);
    check.end();
    for (int index = 2; index < 10; ++index)
        QCOMPARE(check.add(reading_at(path, index)), Verdict::NotYet);
}

void DirectionCheckTest::expected_motion_keeps_the_plain_reversals_only() {
    MotionOptions options;
    options.reverse_north_south_pier_east = true;
    options.reverse_north_south_pier_west = true;
    QCOMPARE(expected_motion(Motion::North, options), Motion::North);
    options.reverse_north_south = true;
    QCOMPARE(expected_motion(Motion::North, options), Motion::South);
    QCOMPARE(expected_motion(Motion::West, options), Motion::West);
    options.reverse_west_east = true;
    QCOMPARE(expected_motion(Motion::West, options), Motion::East);

    // Each fix turns round its one setting, and the direction sent with it.
    const MotionOptions plain;
    for (const auto& [fix, side] : {std::pair{Fix::ReverseNorthSouthPierEast, PierSide::East},
                                    std::pair{Fix::ReverseNorthSouthPierWest, PierSide::West},
                                    std::pair{Fix::ReverseNorthSouth, PierSide::Unknown}}) {
        const MotionOptions fixed = with_fix(plain, fix);
        QCOMPARE(motion_to_send(Motion::North, fixed, side), Motion::South);
        QCOMPARE(with_fix(fixed, fix).reverse_north_south_pier_east, false);
        QCOMPARE(with_fix(fixed, fix).reverse_north_south_pier_west, false);
        QCOMPARE(with_fix(fixed, fix).reverse_north_south, false);
    }
    QCOMPARE(motion_to_send(Motion::West, with_fix(plain, Fix::ReverseWestEast), PierSide::West),
             Motion::East);
    QCOMPARE(with_fix(plain, Fix::ReverseNorthSouthPierEast).reverse_north_south_pier_west, false);
}

void DirectionCheckTest::checkable_data() {
    QTest::addColumn<Motion>("wanted");
    QTest::addColumn<QString>("reversals");
    QTest::addColumn<PierSide>("side");
    QTest::addColumn<bool>("checked");

    QTest::newRow("north, nothing reversed, no side")
        << Motion::North << "" << PierSide::Unknown << true;
    QTest::newRow("north reversed, with a side: the side's reversal is the fix")
        << Motion::North << "ns" << PierSide::West << true;
    QTest::newRow("north reversed, no side: maybe the fix already")
        << Motion::South << "ns" << PierSide::Unknown << false;
    QTest::newRow("north, the pier reversals on, no side")
        << Motion::North << "east west" << PierSide::Unknown << true;
    QTest::newRow("west, nothing reversed") << Motion::West << "ns" << PierSide::Unknown << true;
    QTest::newRow("west reversed: maybe the fix already")
        << Motion::East << "we" << PierSide::East << false;
}

void DirectionCheckTest::checkable() {
    QFETCH(Motion, wanted);
    QFETCH(QString, reversals);
    QFETCH(PierSide, side);
    QFETCH(bool, checked);

    MotionOptions options;
    options.reverse_north_south = reversals.contains(QLatin1String("ns"));
    options.reverse_west_east = reversals.contains(QLatin1String("we"));
    options.reverse_north_south_pier_east = reversals.contains(QLatin1String("east"));
    options.reverse_north_south_pier_west = reversals.contains(QLatin1String("west"));
    QCOMPARE(direction_checkable(wanted, options, side), checked);
}

QTEST_APPLESS_MAIN(DirectionCheckTest)
#include "test_direction_check.moc"
