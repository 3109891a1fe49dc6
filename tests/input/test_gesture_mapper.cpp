// The gesture rules on made-up events with exact kernel times and a made-up clock: which
// request to the mount each button and wheel event makes, in order, with the debounce's
// bounces, its held-back releases and its timers.

#include "input/gesture_mapper.h"
#include "mount/mount_requests.h"

#include <QtTest>
#include <linux/input-event-codes.h>

namespace {

// An event at its kernel time, or (type CLOCK) the clock at `at_ms` and the timers handled.
struct Step {
    int at_ms;
    int type;
    int code;
    int value;
};

constexpr int CLOCK = -1;

Step press(int at_ms, int button) {
    return {at_ms, EV_KEY, button, 1};
}
Step release(int at_ms, int button) {
    return {at_ms, EV_KEY, button, 0};
}
Step wheel(int at_ms, int value) {
    return {at_ms, EV_REL, REL_WHEEL, value};
}
// The loop wakes at `at_ms` with nothing to read; the log gets "@at_ms" after what went out.
Step clock(int at_ms) {
    return {at_ms, CLOCK, 0, 0};
}

// Far from the clock's epoch, so that a release time of zero would be long ago.
const auto START = std::chrono::steady_clock::time_point(std::chrono::hours(1000));

// Keeps each request as a word: "west", "stop", "tracking", "rate +1", and "lock(0)" with
// the time its gesture began.
class RecordedRequests : public MountRequests {
public:
    void move(Motion motion) override { log << motion_text(motion).section(' ', 0, 0).toLower(); }
    void stop() override { log << QStringLiteral("stop"); }
    void toggle_tracking() override { log << QStringLiteral("tracking"); }
    void step_slew_rate(int step) override {
        log << QStringLiteral("rate %1").arg(step > 0 ? "+1" : "-1");
    }
    void toggle_lock(std::chrono::steady_clock::time_point began) override {
        log << QStringLiteral("lock(%1)")
                   .arg(std::chrono::duration_cast<std::chrono::milliseconds>(began - START)
                            .count());
    }

    QStringList log;
};

} // namespace

Q_DECLARE_METATYPE(Step)

class GestureMapperTest : public QObject {
    Q_OBJECT

private slots:
    void requests_data();
    void requests();
    void next_timer_data();
    void next_timer();
};

void GestureMapperTest::requests_data() {
    QTest::addColumn<QVector<Step>>("steps");
    QTest::addColumn<QStringList>("log");

    QTest::newRow("first left press: west")
        << QVector<Step>{press(0, BTN_LEFT)} << QStringList{"west"};
    QTest::newRow("first right press: east")
        << QVector<Step>{press(0, BTN_RIGHT)} << QStringList{"east"};
    QTest::newRow("quick press at 0.349 s -> north")
        << QVector<Step>{press(0, BTN_LEFT), release(100, BTN_LEFT), press(449, BTN_LEFT)}
        << QStringList{"west", "stop", "north"};
    QTest::newRow("at 0.350 s -> west")
        << QVector<Step>{press(0, BTN_LEFT), release(100, BTN_LEFT), press(450, BTN_LEFT)}
        << QStringList{"west", "stop", "west"};
    QTest::newRow("right quick press at 0.349 s -> south")
        << QVector<Step>{press(0, BTN_RIGHT), release(100, BTN_RIGHT), press(449, BTN_RIGHT)}
        << QStringList{"east", "stop", "south"};
    QTest::newRow("right at 0.350 s -> east")
        << QVector<Step>{press(0, BTN_RIGHT), release(100, BTN_RIGHT), press(450, BTN_RIGHT)}
        << QStringList{"east", "stop", "east"};
    QTest::newRow("quick press held, released, pressed again late")
        << QVector<Step>{press(0, BTN_LEFT), release(100, BTN_LEFT), press(300, BTN_LEFT),
                         release(2000, BTN_LEFT), press(2600, BTN_LEFT)}
        << QStringList{"west", "stop", "north", "stop", "west"};
    QTest::newRow("a right release does not make a left press quick")
        << QVector<Step>{press(0, BTN_RIGHT), release(100, BTN_RIGHT), press(200, BTN_LEFT)}
        << QStringList{"east", "stop", "west"};
    QTest::newRow("a left release does not make a right press quick")
        << QVector<Step>{press(0, BTN_LEFT), release(100, BTN_LEFT), press(200, BTN_RIGHT)}
        << QStringList{"west", "stop", "east"};
    QTest::newRow("both held: each release asks for the full stop")
        << QVector<Step>{press(0, BTN_LEFT), press(100, BTN_RIGHT), release(200, BTN_LEFT),
                         release(300, BTN_RIGHT)}
        << QStringList{"west", "east", "stop", "stop"};
    QTest::newRow("middle click twice: tracking on each release")
        << QVector<Step>{press(0, BTN_MIDDLE), release(50, BTN_MIDDLE), press(100, BTN_MIDDLE),
                         release(150, BTN_MIDDLE)}
        << QStringList{"tracking", "tracking"};
    QTest::newRow("wheel: one step per event, whatever its size; 0 is a step down")
        << QVector<Step>{wheel(0, 1), wheel(0, 5), wheel(0, -2), wheel(0, 0)}
        << QStringList{"rate +1", "rate +1", "rate -1", "rate -1"};
    QTest::newRow("events that do nothing") << QVector<Step>{{0, EV_KEY, BTN_LEFT, 2},
                                                             {0, EV_KEY, BTN_RIGHT, 2},
                                                             {0, EV_KEY, BTN_MIDDLE, 0},
                                                             {0, EV_KEY, BTN_MIDDLE, 2},
                                                             {0, EV_KEY, BTN_SIDE, 1},
                                                             {0, EV_KEY, BTN_EXTRA, 1},
                                                             {0, EV_KEY, KEY_A, 1},
                                                             {0, EV_REL, REL_X, 5},
                                                             {0, EV_REL, REL_Y, -5},
                                                             {0, EV_REL, REL_HWHEEL, 1},
                                                             {0, EV_REL, REL_WHEEL_HI_RES, 120},
                                                             {0, EV_SYN, SYN_REPORT, 0},
                                                             {0, EV_SYN, SYN_DROPPED, 0},
                                                             {0, EV_MSC, MSC_SCAN, 1},
                                                             {0, EV_KEY, BTN_LEFT, 3}}
                                            << QStringList{};
    QTest::newRow("auto-repeat is no release, and a press while down asks nothing")
        << QVector<Step>{press(0, BTN_LEFT), {100, EV_KEY, BTN_LEFT, 2}, press(200, BTN_LEFT)}
        << QStringList{"west"};

    // The quick-press window between the events' own times, however late they are read.
    QTest::newRow("late batch: a release and a press 500 ms later read together -> west")
        << QVector<Step>{press(0, BTN_LEFT), clock(50), release(100, BTN_LEFT),
                         press(600, BTN_LEFT), clock(700)}
        << QStringList{"west", "@50", "stop", "west", "@700"};
    QTest::newRow("late batch: a release and a press 300 ms later read together -> north")
        << QVector<Step>{press(0, BTN_LEFT), release(100, BTN_LEFT), press(400, BTN_LEFT),
                         clock(2000)}
        << QStringList{"west", "stop", "north", "@2000"};
    QTest::newRow("late batch of the right button: 350 ms -> east")
        << QVector<Step>{press(0, BTN_RIGHT), release(100, BTN_RIGHT), press(450, BTN_RIGHT),
                         clock(2000)}
        << QStringList{"east", "stop", "east", "@2000"};
    QTest::newRow("a held-back release is settled by a later wheel step's time")
        << QVector<Step>{press(0, BTN_LEFT), release(500, BTN_LEFT), wheel(600, 1)}
        << QStringList{"west", "stop", "rate +1"};
    QTest::newRow("a wheel step within the hold goes out before the release")
        << QVector<Step>{press(0, BTN_LEFT), release(500, BTN_LEFT), wheel(505, 1)}
        << QStringList{"west", "rate +1", "stop"};

    // Bounce as the switch closes: one press, held.
    QTest::newRow("bouncing press: one press, held, no north")
        << QVector<Step>{press(0, BTN_LEFT), release(2, BTN_LEFT),    press(3, BTN_LEFT),
                         clock(1000),        release(2000, BTN_LEFT), clock(2012)}
        << QStringList{"west", "@1000", "stop", "@2012"};
    QTest::newRow("a press chattering many times: one press")
        << QVector<Step>{press(0, BTN_RIGHT),   release(1, BTN_RIGHT), press(2, BTN_RIGHT),
                         release(4, BTN_RIGHT), press(5, BTN_RIGHT),   release(20, BTN_RIGHT),
                         press(40, BTN_RIGHT),  clock(1000),           release(2000, BTN_RIGHT)}
        << QStringList{"east", "@1000", "stop"};
    QTest::newRow("a quick press that bounces stays north")
        << QVector<Step>{press(0, BTN_LEFT),     release(100, BTN_LEFT), press(300, BTN_LEFT),
                         release(302, BTN_LEFT), press(303, BTN_LEFT),   clock(1000)}
        << QStringList{"west", "stop", "north", "@1000"};
    QTest::newRow("a middle press that bounces toggles tracking once")
        << QVector<Step>{press(0, BTN_MIDDLE), release(2, BTN_MIDDLE), press(3, BTN_MIDDLE),
                         release(500, BTN_MIDDLE)}
        << QStringList{"tracking"};

    // Bounce while held and as the switch opens: the release held back, one release.
    QTest::newRow("contact lost while held: the same press goes on")
        << QVector<Step>{press(0, BTN_LEFT), release(500, BTN_LEFT), press(505, BTN_LEFT),
                         clock(1000), release(2000, BTN_LEFT)}
        << QStringList{"west", "@1000", "stop"};
    QTest::newRow("chattering release: one release, once the chatter has settled")
        << QVector<Step>{press(0, BTN_LEFT),   release(500, BTN_LEFT),
                         press(501, BTN_LEFT), release(503, BTN_LEFT),
                         clock(514),           clock(515),
                         clock(2000)}
        << QStringList{"west", "@514", "stop", "@515", "@2000"};
    QTest::newRow("release chatter past the hold: still one release")
        << QVector<Step>{press(0, BTN_LEFT),   release(500, BTN_LEFT), clock(512),
                         press(513, BTN_LEFT), release(514, BTN_LEFT), clock(2000)}
        << QStringList{"west", "stop", "@512", "@2000"};
    QTest::newRow("contact lost past the hold comes back as the same motion, not north")
        << QVector<Step>{press(0, BTN_LEFT),
                         release(500, BTN_LEFT),
                         clock(512),
                         press(515, BTN_LEFT),
                         clock(539),
                         clock(540),
                         release(2000, BTN_LEFT)}
        << QStringList{"west", "stop", "@512", "@539", "west", "@540", "stop"};

    // Every release ends in a stop, and one held back goes out when its time runs out.
    QTest::newRow("a release after a press held long is held back 12 ms")
        << QVector<Step>{press(0, BTN_LEFT), release(100, BTN_LEFT), clock(111), clock(112)}
        << QStringList{"west", "@111", "stop", "@112"};
    QTest::newRow("a tap's release is held back until 25 ms after it")
        << QVector<Step>{press(0, BTN_LEFT), release(10, BTN_LEFT), clock(34), clock(35)}
        << QStringList{"west", "@34", "stop", "@35"};
    QTest::newRow("a release never seen pressed stops at once")
        << QVector<Step>{release(0, BTN_LEFT), clock(0)} << QStringList{"stop", "@0"};
    QTest::newRow("the other button pressed within the hold: the stop goes first")
        << QVector<Step>{press(0, BTN_LEFT), release(500, BTN_LEFT), press(505, BTN_RIGHT)}
        << QStringList{"west", "stop", "east"};

    // The lock: the wheel button held 2 s, on the events' own times. Nothing else locks,
    // and the lock moves nothing and toggles no tracking.
    constexpr int M = BTN_MIDDLE;
    QTest::newRow("lock: a wheel click toggles tracking on its release, no lock")
        << QVector<Step>{press(0, M), clock(200), release(300, M), clock(2500)}
        << QStringList{"@200", "tracking", "@2500"};
    QTest::newRow("lock: the wheel held 1.9 s is a click")
        << QVector<Step>{press(0, M), clock(1500), release(1900, M), clock(2100)}
        << QStringList{"@1500", "tracking", "@2100"};
    QTest::newRow("lock: the wheel held 2 s locks once; its release asks nothing")
        << QVector<Step>{press(0, M), clock(1999), clock(2000), release(2500, M), clock(5000)}
        << QStringList{"@1999", "lock(0)", "@2000", "@5000"};
    QTest::newRow("lock: released at 2 s exactly")
        << QVector<Step>{press(0, M), release(2000, M)} << QStringList{"lock(0)"};
    QTest::newRow("lock: a release at 1.999 s read past 2 s is still a click")
        << QVector<Step>{press(0, M), release(1999, M), clock(2005), clock(2011)}
        << QStringList{"@2005", "tracking", "@2011"};
    QTest::newRow("lock: held 2 s twice locks and unlocks")
        << QVector<Step>{press(0, M), release(2100, M), press(3000, M), release(5100, M)}
        << QStringList{"lock(0)", "lock(3000)"};
    QTest::newRow("lock: a click right after the lock toggles tracking")
        << QVector<Step>{press(0, M), clock(2000), release(2100, M), press(2500, M),
                         release(2600, M)}
        << QStringList{"lock(0)", "@2000", "tracking"};
    QTest::newRow("lock: a bouncing wheel press held 2 s locks once")
        << QVector<Step>{press(0, M), release(2, M), press(3, M), clock(2000), release(2200, M)}
        << QStringList{"lock(0)", "@2000"};
    QTest::newRow("lock: contact lost on the held wheel is the same hold")
        << QVector<Step>{press(0, M), release(1000, M), press(1005, M), clock(2000),
                         release(2500, M)}
        << QStringList{"lock(0)", "@2000"};
    QTest::newRow("lock: the wheel held while left is held")
        << QVector<Step>{press(0, BTN_LEFT), press(500, M),    clock(2499),
                         clock(2500),        release(2600, M), release(3000, BTN_LEFT)}
        << QStringList{"west", "@2499", "lock(500)", "@2500", "stop"};
    QTest::newRow("lock: a left click while the wheel is held, then the lock")
        << QVector<Step>{press(0, M), press(1000, BTN_LEFT), release(1500, BTN_LEFT), clock(2000),
                         release(2100, M)}
        << QStringList{"west", "stop", "lock(0)", "@2000"};
    // Many wheels turn a notch as they are pressed: no step while the button is down.
    QTest::newRow("lock: the wheel turned while its button is held steps no rate")
        << QVector<Step>{press(0, M), wheel(5, 1),    wheel(500, -1),
                         clock(2000), wheel(2100, 1), release(2500, M)}
        << QStringList{"lock(0)", "@2000"};
    QTest::newRow("lock: a notch as the wheel is clicked leaves the rate, not the click")
        << QVector<Step>{press(0, M), wheel(3, -1), release(150, M)} << QStringList{"tracking"};
    QTest::newRow("lock: the wheel steps again once its button is up")
        << QVector<Step>{press(0, M), release(150, M), wheel(200, 1)}
        << QStringList{"tracking", "rate +1"};
    QTest::newRow("lock: both buttons held 2 s only move and stop")
        << QVector<Step>{press(0, BTN_LEFT), press(20, BTN_RIGHT), clock(2500),
                         release(2600, BTN_LEFT), release(2610, BTN_RIGHT)}
        << QStringList{"west", "east", "@2500", "stop", "stop"};
    QTest::newRow("lock: a quick second press held 2 s is north only")
        << QVector<Step>{press(0, BTN_LEFT), release(100, BTN_LEFT), press(300, BTN_LEFT),
                         clock(2500), release(3000, BTN_LEFT)}
        << QStringList{"west", "stop", "north", "@2500", "stop"};
    QTest::newRow("lock: right held 3 s is east only")
        << QVector<Step>{press(0, BTN_RIGHT), clock(3000), release(3000, BTN_RIGHT)}
        << QStringList{"east", "@3000", "stop"};
}

namespace {

// The steps fed to a mapper whose clock moves only at the CLOCK steps: events are taken at
// their own times, whenever they are read.
struct MapperRun {
    explicit MapperRun(const QVector<Step>& steps) {
        for (const Step& step : steps) {
            if (step.type == CLOCK) {
                now = START + std::chrono::milliseconds(step.at_ms);
                mapper.handle_timers();
                mount.log << QStringLiteral("@%1").arg(step.at_ms);
            } else {
                mapper.handle_event(step.type, step.code, step.value,
                                    START + std::chrono::milliseconds(step.at_ms));
            }
        }
    }

    RecordedRequests mount;
    std::chrono::steady_clock::time_point now = START;
    GestureMapper mapper{mount, [this] {
                             return now;
                         }};
};

} // namespace

void GestureMapperTest::requests() {
    QFETCH(QVector<Step>, steps);
    QFETCH(QStringList, log);

    MapperRun run(steps);
    // Long after: whatever is still held back goes out.
    run.now = START + std::chrono::hours(1);
    run.mapper.handle_timers();
    QCOMPARE(run.mount.log, log);

    // With both direction buttons last released, the last move is followed by a stop.
    bool held = false;
    for (const Step& step : steps) {
        if (step.type == EV_KEY && (step.code == BTN_LEFT || step.code == BTN_RIGHT) &&
            (step.value == 0 || step.value == 1))
            held = step.value == 1;
    }
    const QStringList& got = run.mount.log;
    const auto last_move = std::find_if(got.rbegin(), got.rend(), [](const QString& entry) {
        return entry != "stop" && !entry.startsWith('@') && !entry.startsWith("rate") &&
               entry != "tracking" && !entry.startsWith("lock");
    });
    if (!held && last_move != got.rend())
        QVERIFY2(std::find(got.rbegin(), last_move, QString("stop")) != last_move,
                 qPrintable(got.join(", ")));
}

void GestureMapperTest::next_timer_data() {
    QTest::addColumn<QVector<Step>>("steps");
    QTest::addColumn<int>("timer_ms"); // -1: none

    QTest::newRow("nothing held back: no timer") << QVector<Step>{press(0, BTN_LEFT)} << -1;
    QTest::newRow("a release held back: its end")
        << QVector<Step>{press(0, BTN_LEFT), release(100, BTN_LEFT)} << 112;
    QTest::newRow("the earlier of two buttons'")
        << QVector<Step>{press(0, BTN_LEFT), press(1, BTN_RIGHT), release(100, BTN_RIGHT),
                         release(105, BTN_LEFT)}
        << 117;
    QTest::newRow("once it has gone out: none")
        << QVector<Step>{press(0, BTN_LEFT), release(100, BTN_LEFT), clock(112)} << -1;
    QTest::newRow("the wheel button held: the lock's time")
        << QVector<Step>{press(0, BTN_MIDDLE), clock(1000)} << 2000;
    QTest::newRow("the wheel's release held back: its end, before the lock's")
        << QVector<Step>{press(0, BTN_MIDDLE), release(1995, BTN_MIDDLE)} << 2007;
    QTest::newRow("once the lock has gone out: none")
        << QVector<Step>{press(0, BTN_MIDDLE), clock(2000)} << -1;
}

// The capture loop's wait ends at this time, so a held-back release goes out without a
// further event.
void GestureMapperTest::next_timer() {
    QFETCH(QVector<Step>, steps);
    QFETCH(int, timer_ms);

    MapperRun run(steps);
    const std::optional<std::chrono::steady_clock::time_point> timer = run.mapper.next_timer();
    if (timer_ms < 0)
        QVERIFY(!timer);
    else
        QCOMPARE(timer, std::optional(START + std::chrono::milliseconds(timer_ms)));
}

QTEST_GUILESS_MAIN(GestureMapperTest)
#include "test_gesture_mapper.moc"
