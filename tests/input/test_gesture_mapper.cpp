// The gesture rules on made-up events and a made-up clock: which request to the mount each
// button and wheel event makes, in order.

#include "input/gesture_mapper.h"
#include "mount/mount_requests.h"

#include <QtTest>
#include <linux/input-event-codes.h>

namespace {

// One input event as handle_event() takes it, with its time in milliseconds from the start of the
// row, not from the step before.
struct Step {
    int at_ms;
    int type;
    int code;
    int value;
};

Step press(int at_ms, int button) {
    return {at_ms, EV_KEY, button, 1};
}
Step release(int at_ms, int button) {
    return {at_ms, EV_KEY, button, 0};
}
Step wheel(int at_ms, int value) {
    return {at_ms, EV_REL, REL_WHEEL, value};
}

// Keeps each request as a word: "west", "stop", "tracking", "rate +1".
class RecordedRequests : public MountRequests {
public:
    void move(Motion motion) override { log << motion_text(motion).section(' ', 0, 0).toLower(); }
    void stop() override { log << QStringLiteral("stop"); }
    void toggle_tracking() override { log << QStringLiteral("tracking"); }
    // Keeps only the sign of the step: a positive one reads "rate +1", zero or a negative one
    // "rate -1".
    void step_slew_rate(int step) override {
        log << QStringLiteral("rate %1").arg(step > 0 ? "+1" : "-1");
    }

    QStringList log;
};

} // namespace

// QTest keeps its data columns as QVariant, so Step must be a known metatype before a
// QVector<Step> can be a column. The macro has to stand at global scope, outside the unnamed
// namespace.
Q_DECLARE_METATYPE(Step)

class GestureMapperTest : public QObject {
    Q_OBJECT

private slots:
    void requests_data();
    void requests();
};

void GestureMapperTest::requests_data() {
    QTest::addColumn<QVector<Step>>("steps");
    QTest::addColumn<QStringList>("log");

    QTest::newRow("first left press: west")
        << QVector<Step>{press(0, BTN_LEFT)} << QStringList{"west"};
    QTest::newRow("first right press: east")
        << QVector<Step>{press(0, BTN_RIGHT)} << QStringList{"east"};
    // The gap runs from the release, not from the press before it: 449 - 100 = 349 ms, just inside
    // the limit. Counted from the first press it would be 449 ms and the answer would be "west".
    QTest::newRow("quick press at 0.349 s -> north")
        << QVector<Step>{press(0, BTN_LEFT), release(100, BTN_LEFT), press(449, BTN_LEFT)}
        << QStringList{"west", "stop", "north"};
    // Here 450 - 100 = 350 ms: the limit itself is already too late, and the button gives its
    // plain direction again.
    QTest::newRow("at 0.350 s -> west")
        << QVector<Step>{press(0, BTN_LEFT), release(100, BTN_LEFT), press(450, BTN_LEFT)}
        << QStringList{"west", "stop", "west"};
    QTest::newRow("right quick press at 0.349 s -> south")
        << QVector<Step>{press(0, BTN_RIGHT), release(100, BTN_RIGHT), press(449, BTN_RIGHT)}
        << QStringList{"east", "stop", "south"};
    QTest::newRow("right at 0.350 s -> east")
        << QVector<Step>{press(0, BTN_RIGHT), release(100, BTN_RIGHT), press(450, BTN_RIGHT)}
        << QStringList{"east", "stop", "east"};
    // The second press comes 300 - 100 = 200 ms after a release and is quick; the third comes 2600
    // - 2000 = 600 ms after one and is plain. So a quick press leaves no lasting change in what
    // the button means.
    QTest::newRow("quick press held, released, pressed again late")
        << QVector<Step>{press(0, BTN_LEFT), release(100, BTN_LEFT), press(300, BTN_LEFT),
                         release(2000, BTN_LEFT), press(2600, BTN_LEFT)}
        << QStringList{"west", "stop", "north", "stop", "west"};
    // The left press comes only 100 ms after the right release, well inside the limit. With one
    // release time shared by both buttons it would ask for "north".
    QTest::newRow("a right release does not make a left press quick")
        << QVector<Step>{press(0, BTN_RIGHT), release(100, BTN_RIGHT), press(200, BTN_LEFT)}
        << QStringList{"east", "stop", "west"};
    QTest::newRow("a left release does not make a right press quick")
        << QVector<Step>{press(0, BTN_LEFT), release(100, BTN_LEFT), press(200, BTN_RIGHT)}
        << QStringList{"west", "stop", "east"};
    // Releasing left at 200 ms stops the mount although right is still down, and the eastward
    // motion is not asked for again.
    QTest::newRow("both held: each release asks for the full stop")
        << QVector<Step>{press(0, BTN_LEFT), press(100, BTN_RIGHT), release(200, BTN_LEFT),
                         release(300, BTN_RIGHT)}
        << QStringList{"west", "east", "stop", "stop"};
    // The second press follows the release by 50 ms and still toggles tracking: the quick-press
    // rule does not touch the middle button.
    QTest::newRow("middle press twice; releases ask nothing")
        << QVector<Step>{press(0, BTN_MIDDLE), release(50, BTN_MIDDLE), press(100, BTN_MIDDLE),
                         release(150, BTN_MIDDLE)}
        << QStringList{"tracking", "tracking"};
    QTest::newRow("wheel: one step per event, whatever its size; 0 is a step down")
        << QVector<Step>{wheel(0, 1), wheel(0, 5), wheel(0, -2), wheel(0, 0)}
        << QStringList{"rate +1", "rate +1", "rate -1", "rate -1"};
    // Key value 2 is the kernel's auto-repeat, which comes while a button is held. A kernel that
    // sends REL_WHEEL_HI_RES sends it beside REL_WHEEL for the same turn, so acting on both would
    // step the rate more than once for one notch. The last entry has a key value that is neither
    // release, press nor repeat.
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
    // Were the repeat at 100 ms taken for a release, the press at 200 ms would come 100 ms after
    // it and ask for "north".
    QTest::newRow("auto-repeat is no release: the next press is plain")
        << QVector<Step>{press(0, BTN_LEFT), {100, EV_KEY, BTN_LEFT, 2}, press(200, BTN_LEFT)}
        << QStringList{"west", "west"};
}

void GestureMapperTest::requests() {
    QFETCH(QVector<Step>, steps);
    QFETCH(QStringList, log);

    // Far from the clock's epoch, so that a release time of zero would be long ago.
    const auto start = std::chrono::steady_clock::time_point(std::chrono::hours(1000));
    auto now = start;
    RecordedRequests mount;
    // The mapper's clock reads `now` by reference, so time passes only when the loop below moves
    // it. The limits can thus be tested to the millisecond without sleeping.
    GestureMapper mapper(mount, [&] { return now; });
    for (const Step& step : steps) {
        // The clock must move before the event is handled, since the mapper can only learn the
        // event's time from it.
        now = start + std::chrono::milliseconds(step.at_ms);
        mapper.handle_event(step.type, step.code, step.value);
    }
    QCOMPARE(mount.log, log);
}

QTEST_GUILESS_MAIN(GestureMapperTest)
#include "test_gesture_mapper.moc"
