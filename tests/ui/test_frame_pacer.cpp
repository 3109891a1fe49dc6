// The pace of the window's redraws on the pacer's own clock, which the test moves: a change
// after a quiet frame is drawn at once, the changes within the frame after a draw are drawn
// once at its end, and a draw for another reason takes what was owed with it. After each
// case, a change a quiet frame later is drawn at once again.

#include "ui/frame_pacer.h"

#include <QtTest>
#include <vector>

namespace {

using std::chrono::milliseconds;

struct Step {
    enum Kind { Change, DrawnElsewhere } kind;
    int at_ms;
};

struct Case {
    const char* name;
    std::vector<Step> steps;
    int drawn_during;    // by the pacer, as the steps were taken
    int drawn_after_all; // by the pacer, once any frame owed has ended
};

const Case CASES[] = {
    {"a lone change is drawn at once", {{Step::Change, 0}}, 1, 1},
    {"changes a frame apart are each drawn at once",
     {{Step::Change, 0}, {Step::Change, 16}, {Step::Change, 40}},
     3,
     3},
    {"changes within the frame after a draw are drawn once at its end",
     {{Step::Change, 0}, {Step::Change, 1}, {Step::Change, 8}, {Step::Change, 15}},
     1,
     2},
    {"a draw for another reason takes what was owed with it",
     {{Step::Change, 0}, {Step::Change, 5}, {Step::DrawnElsewhere, 6}},
     1,
     1},
    {"a change just after a draw for another reason waits for the frame's end",
     {{Step::DrawnElsewhere, 0}, {Step::Change, 10}},
     0,
     1},
};

} // namespace

class FramePacerTest : public QObject {
    Q_OBJECT

private slots:
    void paces_draws_data();
    void paces_draws();
};

void FramePacerTest::paces_draws_data() {
    QTest::addColumn<int>("index");
    for (int i = 0; i < int(std::size(CASES)); ++i)
        QTest::newRow(CASES[i].name) << i;
}

void FramePacerTest::paces_draws() {
    QFETCH(int, index);
    const Case& test = CASES[index];
    const FramePacer::Clock::time_point start{std::chrono::hours(1)};
    FramePacer::Clock::time_point now = start;
    int drawn = 0;
    FramePacer pacer([&drawn] { ++drawn; }, [&now] { return now; });
    for (const Step& step : test.steps) {
        now = start + milliseconds(step.at_ms);
        if (step.kind == Step::Change)
            pacer.changed();
        else
            pacer.drawn();
    }
    QCOMPARE(drawn, test.drawn_during);
    // The owed draw comes on a timer of the event loop, at most a frame later.
    QTRY_COMPARE_WITH_TIMEOUT(drawn, test.drawn_after_all, 5000);
    QTest::qWait(3 * int(FramePacer::FRAME.count()));
    QCOMPARE(drawn, test.drawn_after_all);

    now += 2 * FramePacer::FRAME;
    pacer.changed();
    QCOMPARE(drawn, test.drawn_after_all + 1);
}

QTEST_GUILESS_MAIN(FramePacerTest)
#include "test_frame_pacer.moc"
