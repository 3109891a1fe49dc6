// The check of a move's direction against the coordinates the mount reports, on made-up
// mounts (direction_cases): each case of the table decides what it must, at any phase of
// the readings, once at most, and never offers a fix after one move; a fix needs two moves
// that agree; the rate a label states bounds what a reading may change.

#include "mount/direction_check.h"
#include "tests/mount/direction_cases.h"

#include <QtTest>

// Needed for a type used as a test column, as Motion and PierSide are in checkable_data(). The
// macro specialises a Qt template, so it has to stay outside any namespace.
Q_DECLARE_METATYPE(Motion)
Q_DECLARE_METATYPE(PierSide)
Q_DECLARE_METATYPE(DirectionMismatch::Fix)

namespace {

using Verdict = DirectionCheck::Verdict;
using Fix = DirectionMismatch::Fix;
using direction_cases::Case;
using direction_cases::Outcome;
using direction_cases::Variation;

// An hour past the clock's epoch, which keeps the replayed times apart from a default-made
// time_point.
const DirectionCheck::Clock::time_point ORIGIN =
    DirectionCheck::Clock::time_point() + std::chrono::hours(1);

const char* verdict_name(Verdict verdict) {
    switch (verdict) {
    case Verdict::NotYet:
        return "no verdict";
    case Verdict::AsAsked:
        return "as asked";
    case Verdict::Mismatch:
        break;
    }
    return "mismatch";
}

// Gives a copy, which a test may alter freely; its `name` stays valid because the table's names
// are string literals. A name that is not found ends the program through qFatal, which does not
// return, so a mistyped name cannot pass as an empty case.
Case case_named(const char* name) {
    for (const Case& each : direction_cases::table()) {
        if (qstrcmp(each.name, name) == 0)
            return each;
    }
    qFatal("no case \"%s\"", name);
}

// Moves one after another on one check, each `span` after the last.
std::vector<Outcome> run_in_turn(DirectionCheck& check, const std::vector<Case>& moves) {
    std::vector<Outcome> outcomes;
    auto origin = ORIGIN;
    for (const Case& move : moves) {
        outcomes.push_back(direction_cases::run(check, move, Variation(), origin));
        // The cast cuts off the fraction and the added second makes up for it: a span of 17.7 s
        // moves the origin on by 18 s, so it always advances by more than the run used.
        origin += std::chrono::seconds(static_cast<int>(direction_cases::span(move)) + 1);
    }
    return outcomes;
}

} // namespace

// QtTest runs each private slot as a test and pairs it with the slot of the same name ending in
// _data, so the two must be renamed together. The class has no members: each test makes its own
// checks, and none depends on another having run.
class DirectionCheckTest : public QObject {
    Q_OBJECT

private slots:
    void table_data();
    void table();
    void a_fix_needs_two_moves_that_agree_data();
    void a_fix_needs_two_moves_that_agree();
    void mismatch_carries_the_value_it_was_made_for();
    void a_move_that_ended_decides_nothing();
    void speed_limit_data();
    void speed_limit();
    void expected_motion_keeps_the_plain_reversals_only();
    void checkable_data();
    void checkable();
};

void DirectionCheckTest::table_data() {
    QTest::addColumn<int>("row");
    const std::vector<Case> rows = direction_cases::table();
    // Passes the row's index instead of the Case, which would need a metatype. table() builds the
    // same rows in the same order each time, so the index finds the same case in the test.
    for (size_t row = 0; row < rows.size(); ++row)
        QTest::newRow(rows[row].name) << static_cast<int>(row);
}

void DirectionCheckTest::table() {
    QFETCH(int, row);
    const Case mount = direction_cases::table().at(static_cast<size_t>(row));

    // Wherever the readings fall against the move's start, and however late it is confirmed.
    for (const double phase : {0.0, 0.07, 0.13, 0.21}) {
        for (const double confirmation : {0.01, 0.12}) {
            Variation variation;
            // The phases are written for readings 0.25 s apart and scaled to the case's own
            // interval: 0.21 becomes 0.84 s where readings come each second, still within the
            // first interval.
            variation.phase = phase * mount.report_interval / 0.25;
            variation.confirmation = confirmation;
            // A new check for each of the eight combinations, so that no run profits from a
            // verdict of the one before.
            DirectionCheck check;
            const Outcome outcome = direction_cases::run(check, mount, variation, ORIGIN);
            const QByteArray where = QByteArray("phase ") + QByteArray::number(variation.phase) +
                                     ", confirmed after " + QByteArray::number(confirmation) +
                                     " s: " + verdict_name(outcome.verdict) + " at " +
                                     QByteArray::number(outcome.at) + " s";
            // Counted apart from the verdict, since the outcome keeps the first one and would hide
            // a second.
            QVERIFY2(outcome.verdicts <= 1, where.constData());
            QVERIFY2(outcome.verdict == mount.verdict, where.constData());
            // An outcome without a verdict has -1 here and would pass, so the verdict must be
            // compared first, as above.
            if (mount.within > 0)
                QVERIFY2(outcome.at <= mount.within, where.constData());
            // The details are filled in for a mismatch alone, so a row's `went` is not compared
            // for any other verdict.
            if (outcome.verdict != Verdict::Mismatch)
                continue;
            QCOMPARE(outcome.mismatch.asked, mount.expected);
            QCOMPARE(outcome.mismatch.went, mount.went);
            QCOMPARE(outcome.mismatch.sent, mount.sent);
            QCOMPARE(outcome.mismatch.pier_side, mount.pier_side);
            // One move alone never offers the fix.
            QVERIFY2(!outcome.mismatch.fix_offered, where.constData());
        }
    }
}

void DirectionCheckTest::a_fix_needs_two_moves_that_agree_data() {
    QTest::addColumn<QStringList>("moves");
    // Positions in the list of moves, where "forget" takes up a place too. In the first row the
    // second move, number 1, is the first to offer the fix.
    QTest::addColumn<QList<int>>("offered"); // the moves (from 0) whose mismatch offers the fix

    const QString wrong = QStringLiteral("a wrong pier-side reversal");
    // Not a row of the table: the test builds this move, the two beginning with "wrong on" and
    // "wrong with", and the "forget" step itself, and matches them by these exact texts.
    const QString right = QStringLiteral("north at centering on pier side East");
    QTest::newRow("two wrong moves") << QStringList{wrong, wrong} << QList<int>{1};
    QTest::newRow("and a third") << QStringList{wrong, wrong, wrong} << QList<int>{1, 2};
    // A move judged as asked on the same axis and pier side cancels the first mismatch, so the
    // third move counts as a first one again.
    QTest::newRow("a move as meant between them")
        << QStringList{wrong, right, wrong} << QList<int>{};
    QTest::newRow("a move on the other axis between them does not count")
        << QStringList{wrong, QStringLiteral("west at centering"), wrong} << QList<int>{2};
    // These two end without a verdict, so they neither confirm nor cancel the mismatch before
    // them.
    QTest::newRow("moves that decided nothing between them do not count")
        << QStringList{wrong, QStringLiteral("a short move"), QStringLiteral("jitter alone"), wrong}
        << QList<int>{3};
    QTest::newRow("the other pier side")
        << QStringList{wrong, "wrong on pier side West"} << QList<int>{};
    QTest::newRow("made with other reversals")
        << QStringList{wrong, "wrong with the plain reversal on"} << QList<int>{};
    QTest::newRow("another mount between them")
        << QStringList{wrong, "forget", wrong} << QList<int>{};
}

void DirectionCheckTest::a_fix_needs_two_moves_that_agree() {
    QFETCH(QStringList, moves);
    QFETCH(QList<int>, offered);

    Case wrong = case_named("a wrong pier-side reversal");
    Case right = case_named("north at centering");
    // The wrong move is made on pier side East, and the right one must be too: left at West, it
    // would not be evidence about the same reversal.
    right.pier_side = PierSide::East;
    Case other_side = wrong;
    other_side.pier_side = PierSide::West;
    Case other_reversals = wrong;
    // Changes just the settings the move is said to be made with; the legs and the motion sent
    // stay the same, so it is still a mismatch, but not one that agrees with the first.
    other_reversals.options.reverse_north_south = true;

    DirectionCheck check;
    QList<int> seen;
    auto origin = ORIGIN;
    for (int index = 0; index < moves.size(); ++index) {
        const QString& name = moves[index];
        if (name == QLatin1String("forget")) {
            // Takes no time on the replay's clock, so the origin stays where it is.
            check.forget();
            continue;
        }
        const Case move = name == QLatin1String("north at centering on pier side East") ? right
                          : name == QLatin1String("wrong on pier side West")            ? other_side
                          : name == QLatin1String("wrong with the plain reversal on")
                              ? other_reversals
                              : case_named(qPrintable(name));
        const Outcome outcome = direction_cases::run(check, move, Variation(), origin);
        origin += std::chrono::seconds(static_cast<int>(direction_cases::span(move)) + 1);
        // Makes sure that each move was decided as its row says. Without it, an expected empty
        // list would also match a check that gave no verdicts at all.
        QCOMPARE(outcome.verdict, move.verdict);
        if (outcome.verdict == Verdict::Mismatch && outcome.mismatch.fix_offered)
            seen << index;
    }
    QCOMPARE(seen, offered);
}

void DirectionCheckTest::mismatch_carries_the_value_it_was_made_for() {
    // The pier side's reversal was on (wrongly): the fix turns it off.
    Case wrong = case_named("a wrong pier-side reversal");
    wrong.options.reverse_north_south_pier_east = true;
    DirectionCheck check;
    // Run twice because the fix is offered from the second agreeing move on; the first outcome is
    // not looked at.
    const std::vector<Outcome> outcomes = run_in_turn(check, {wrong, wrong});
    QCOMPARE(outcomes[1].verdict, Verdict::Mismatch);
    QCOMPARE(outcomes[1].mismatch.fix, Fix::ReverseNorthSouthPierEast);
    QVERIFY(outcomes[1].mismatch.reversal_on);
    QVERIFY(outcomes[1].mismatch.fix_offered);
    QVERIFY(!outcomes[1].mismatch.horizontal);

    // An alt-az mount going down for up: the plain reversal, judged by altitude.
    Case altaz = case_named("alt-az pointing north");
    // Altitude now falls while declination rises, so declination alone would say north. The
    // mismatch shows that altitude was used. The row's own expected verdict no longer fits, but
    // run() does not read it.
    altaz.legs[0].alt = -direction_cases::CENTERING;
    altaz.legs[0].dec = direction_cases::CENTERING;
    DirectionCheck other;
    const Outcome down = run_in_turn(other, {altaz}).front();
    QCOMPARE(down.verdict, Verdict::Mismatch);
    QCOMPARE(down.mismatch.went, Motion::South);
    // This mount reports no pier side, so the fix is the plain reversal and not one of the two
    // tied to a side.
    QCOMPARE(down.mismatch.fix, Fix::ReverseNorthSouth);
    QVERIFY(!down.mismatch.reversal_on);
    QVERIFY(down.mismatch.horizontal);
}

void DirectionCheckTest::a_move_that_ended_decides_nothing() {
    // The wrong move, its check ended by a stop at once: the readings that follow (the mount
    // still running south) decide nothing.
    Case wrong = case_named("a wrong pier-side reversal");
    // Copied before the first leg is shortened, so it keeps its full 4 s. The check ends at 0.3 s
    // while the mount goes on south, and reports it, until 4.3 s.
    direction_cases::Leg after = wrong.legs[0];
    after.checked = false;
    wrong.legs[0].seconds = 0.3;
    wrong.legs.push_back(after);
    DirectionCheck check;
    const Outcome outcome = run_in_turn(check, {wrong}).front();
    QCOMPARE(outcome.verdict, Verdict::NotYet);
    // The verdict alone would be NotYet by default; the count confirms that none came.
    QCOMPARE(outcome.verdicts, 0);
}

void DirectionCheckTest::speed_limit_data() {
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("labels");
    QTest::addColumn<int>("current");
    // The expected limit is written as a multiple of the sky's rate, and `current` is the index of
    // the rate that is on, with -1 for none.
    QTest::addColumn<double>("times_the_sky");
    const double fastest =
        DirectionCheck::FASTEST_ARCSEC_PER_S / DirectionCheck::SIDEREAL_ARCSEC_PER_S;

    // INDI's base class: named and labelled by position, whatever the speeds (Celestron's
    // "5x" turns the simulated mount at 1200 times the sky's rate).
    QTest::newRow("the base class's positions")
        << QStringList{"1x", "2x", "3x", "4x", "5x"} << QStringList{"1x", "2x", "3x", "4x", "5x"}
        << 4 << fastest;
    // Index 2 has the name "3x" but the label "4x", and 4 is expected: the label counts, not the
    // name.
    QTest::newRow("EQMod's own labels") << QStringList{"1x", "2x", "3x", "4x", "SLEW_MAX"}
                                        << QStringList{"1x", "2x", "4x", "8x", "800x"} << 2 << 4.0;
    QTest::newRow("EQMod's fastest") << QStringList{"1x", "2x", "3x", "4x", "SLEW_MAX"}
                                     << QStringList{"1x", "2x", "4x", "8x", "800x"} << 4 << 800.0;
    // A label may state less than the sky's rate, so its number has to be read as a fraction, not
    // as a whole number.
    QTest::newRow("OnStep's fractions")
        << QStringList{"0", "1", "2"} << QStringList{"0.25x", "0.5x", "1x"} << 0 << 0.25;
    // A label without a number gives no bound, so the fastest rate applies, as it does below when
    // no rate is on.
    QTest::newRow("a word") << QStringList{"1x", "2x", "3x", "4x"}
                            << QStringList{"Guide", "Centering", "Find", "Max"} << 0 << fastest;
    QTest::newRow("no rate on") << QStringList{"1x", "2x"} << QStringList{"1x", "8x"} << -1
                                << fastest;
    QTest::newRow("no rates") << QStringList{} << QStringList{} << -1 << fastest;
}

void DirectionCheckTest::speed_limit() {
    QFETCH(QStringList, names);
    QFETCH(QStringList, labels);
    QFETCH(int, current);
    QFETCH(double, times_the_sky);

    SlewRates rates;
    rates.names = names;
    rates.labels = labels;
    rates.current = current;
    // Some expected values were divided by the sky's rate and are multiplied by it again here.
    // QCOMPARE allows doubles a small relative difference, so the rounding does no harm.
    QCOMPARE(speed_limit_of(rates), times_the_sky * DirectionCheck::SIDEREAL_ARCSEC_PER_S);
}

void DirectionCheckTest::expected_motion_keeps_the_plain_reversals_only() {
    MotionOptions options;
    options.reverse_north_south_pier_east = true;
    options.reverse_north_south_pier_west = true;
    // With both pier reversals on, north is still expected as north: they make up for how the
    // mount is built and do not change what the user means. The plain reversal does, so below it
    // turns the expected motion round.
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
        // Applying the same fix again switches its setting back off. All three settings are
        // compared, so a fix that touched another one would show.
        QCOMPARE(with_fix(fixed, fix).reverse_north_south_pier_east, false);
        QCOMPARE(with_fix(fixed, fix).reverse_north_south_pier_west, false);
        QCOMPARE(with_fix(fixed, fix).reverse_north_south, false);
    }
    QCOMPARE(motion_to_send(Motion::West, with_fix(plain, Fix::ReverseWestEast), PierSide::West),
             Motion::East);
    // The fix for one pier side leaves the other side's reversal as it was.
    QCOMPARE(with_fix(plain, Fix::ReverseNorthSouthPierEast).reverse_north_south_pier_west, false);
}

void DirectionCheckTest::checkable_data() {
    QTest::addColumn<Motion>("wanted");
    QTest::addColumn<QString>("reversals");
    QTest::addColumn<PierSide>("side");
    QTest::addColumn<bool>("checked");

    QTest::newRow("north, nothing reversed, no side")
        << Motion::North << "" << PierSide::Unknown << true;
    // With a pier side known, a mismatch can be put down to that side's own reversal, so the plain
    // one being on does not stand in the way.
    QTest::newRow("north reversed, with a side: the side's reversal is the fix")
        << Motion::North << "ns" << PierSide::West << true;
    QTest::newRow("north reversed, no side: maybe the fix already")
        << Motion::South << "ns" << PierSide::Unknown << false;
    QTest::newRow("north, the pier reversals on, no side")
        << Motion::North << "east west" << PierSide::Unknown << true;
    // The reversal of the other axis has no bearing on a west-east move.
    QTest::newRow("west, nothing reversed") << Motion::West << "ns" << PierSide::Unknown << true;
    // Unlike the north-south rows, knowing the pier side does not make this move checkable.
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

// Makes no application object: the replay runs on made-up times, with no event loop and no
// waiting. The moc file is included after it because the Q_OBJECT class is defined in this source
// file and not in a header.
QTEST_APPLESS_MAIN(DirectionCheckTest)
#include "test_direction_check.moc"
