// The notches' sizes, the notches that wait added up, and the moves refused before they are
// sent, as tables.

#include "focus/focus_steps.h"

#include <QtTest>

namespace {

using TimePoint = FocusStepSizer::TimePoint;
using std::chrono::milliseconds;

// An hour past the clock's epoch, so that no notch in the tables falls on a default TimePoint().
const TimePoint T0 = TimePoint() + std::chrono::hours(1);
using Notches = QVector<QPair<int, int>>;

// A connected absolute focuser; max without a value stands for a driver that gives no FOCUS_MAX.
FocuserReading absolute_focuser(double position, std::optional<double> max) {
    FocuserReading reading;
    reading.present = true;
    reading.connected = true;
    reading.absolute = true;
    reading.position = position;
    reading.max = max;
    return reading;
}

} // namespace

Q_DECLARE_METATYPE(FocuserReading)

class TestFocusSteps : public QObject {
    Q_OBJECT

private slots:
    void notch_sizes_data();
    void notch_sizes();
    void waiting_notches_stay_within_one_move();
    void moves_data();
    void moves();
};

void TestFocusSteps::notch_sizes_data() {
    // Notches as (direction, milliseconds after the one before); the sizes they get.
    QTest::addColumn<Notches>("notches");
    QTest::addColumn<int>("step");
    QTest::addColumn<int>("limit");
    QTest::addColumn<QVector<int>>("sizes");
    // At 100 ms or more between notches, each gets the plain step.
    QTest::newRow("slow turn: one step each")
        << Notches{{1, 0}, {1, 100}, {1, 400}} << 10 << 100 << QVector<int>{10, 10, 10};
    QTest::newRow("slow turn in") << Notches{{-1, 0}, {-1, 150}} << 10 << 100
                                  << QVector<int>{-10, -10};
    // Below 100 ms the size grows as the gap shrinks, here as 10 * 100 / gap: 50 ms gives 20, 25
    // ms gives 40 and 20 ms gives 50.
    QTest::newRow("fast spin: larger steps")
        << Notches{{1, 0}, {1, 50}, {1, 25}, {1, 20}} << 10 << 100 << QVector<int>{10, 20, 40, 50};
    // A gap of 5 ms would give 200 and is held at 100. Two notches at the same instant, a gap of
    // 0, must give the limit too.
    QTest::newRow("a very fast spin stops at the limit")
        << Notches{{1, 0}, {1, 5}, {1, 1}, {1, 0}} << 10 << 100 << QVector<int>{10, 100, 100, 100};
    // The gap is 10 ms throughout, yet the first notch back gets 10, not 100: a change of
    // direction counts as a fresh start.
    QTest::newRow("a turn back starts slow again") << Notches{{1, 0}, {1, 10}, {-1, 10}, {-1, 10}}
                                                   << 10 << 100 << QVector<int>{10, 100, -10, -100};
    QTest::newRow("a limit below the step holds too")
        << Notches{{1, 0}, {-1, 500}} << 50 << 20 << QVector<int>{20, -20};
}

// One sizer takes all the notches of a row, as each size depends on the notch before; a new one
// for each row keeps the rows apart. The gaps add up: 0, 100 and 400 become T0, T0 + 100 and T0 +
// 500.
void TestFocusSteps::notch_sizes() {
    QFETCH(Notches, notches);
    QFETCH(int, step);
    QFETCH(int, limit);
    QFETCH(QVector<int>, sizes);
    FocusStepSizer sizer;
    TimePoint time = T0;
    QVector<int> got;
    for (const auto& [direction, after_ms] : notches) {
        time += milliseconds(after_ms);
        got << sizer.notch(direction, time, {step, limit});
    }
    QCOMPARE(got, sizes);
}

// Thirty notches of 10 would add up to 300; each sum is held to the limit before the next is
// added.
void TestFocusSteps::waiting_notches_stay_within_one_move() {
    const FocusOptions options{10, 100};
    int pending = 0;
    for (int i = 0; i < 30; ++i)
        pending = add_notch(pending, 10, options);
    QCOMPARE(pending, 100);
    // A notch back takes from the most, so that it is felt at once.
    QCOMPARE(add_notch(pending, -10, options), 90);
    // The limit holds inward as well: -95 - 50 = -145 becomes -100.
    QCOMPARE(add_notch(-95, -50, options), -100);
}

// The amount means a target position for an absolute focuser, a count of steps without sign for a
// relative one and milliseconds for a timed one.
void TestFocusSteps::moves_data() {
    QTest::addColumn<FocuserReading>("focuser");
    QTest::addColumn<int>("steps");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("amount");
    const int absolute = int(FocusMove::Kind::Absolute);
    const int past_end = int(FocusMove::Kind::PastEnd);
    QTest::newRow("out within the range") << absolute_focuser(500, 1000) << 100 << absolute << 600;
    QTest::newRow("in within the range") << absolute_focuser(500, 1000) << -100 << absolute << 400;
    QTest::newRow("out to the very end") << absolute_focuser(900, 1000) << 100 << absolute << 1000;
    QTest::newRow("in to 0") << absolute_focuser(100, 1000) << -100 << absolute << 0;
    // The 0 in the refused rows only fills the column; moves() does not compare it.
    QTest::newRow("past FOCUS_MAX: refused") << absolute_focuser(950, 1000) << 100 << past_end << 0;
    QTest::newRow("past 0: refused") << absolute_focuser(50, 1000) << -100 << past_end << 0;
    QTest::newRow("no FOCUS_MAX: only 0 bounds it")
        << absolute_focuser(50, std::nullopt) << 1000 << absolute << 1050;
    // Neither this reading nor the timed one has a position, so no end of the range can be checked
    // and no move is refused.
    FocuserReading relative;
    relative.relative = true;
    QTest::newRow("relative: the steps themselves")
        << relative << -30 << int(FocusMove::Kind::Relative) << 30;
    FocuserReading timed;
    timed.timed = true;
    QTest::newRow("timed: milliseconds") << timed << 250 << int(FocusMove::Kind::Timed) << 250;
    QTest::newRow("nothing to move") << FocuserReading() << 10 << int(FocusMove::Kind::None) << 10;
}

// A refused move must carry a reason, and its amount is left unchecked.
void TestFocusSteps::moves() {
    QFETCH(FocuserReading, focuser);
    QFETCH(int, steps);
    QFETCH(int, kind);
    QFETCH(int, amount);
    const FocusMove move = plan_focus_move(focuser, steps);
    QCOMPARE(int(move.kind), kind);
    if (move.kind == FocusMove::Kind::PastEnd)
        QVERIFY(!move.reason.isEmpty());
    else
        QCOMPARE(move.amount, amount);
    // Checked for every kind, refused moves included: the amount has lost its sign, so -30 comes
    // back as 30 with outward false.
    QCOMPARE(move.outward, steps > 0);
}

// The moc include below has to stay, because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestFocusSteps)
#include "test_focus_steps.moc"
