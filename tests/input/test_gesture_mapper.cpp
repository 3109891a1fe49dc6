// The gesture rules on made-up events with exact kernel times and a made-up clock: which
// request to the mount and the focuser each button and wheel event makes, in order, with the
// debounce's bounces, its held-back releases and its timers; the buttons beyond the three
// main ones as the user gives them actions; the gestures that turn the wheel into the
// focuser, which must never step a rate or move the mount.

#include "input/gesture_mapper.h"
#include "mount/focus_requests.h"
#include "mount/mount_requests.h"

#include <QtTest>
#include <linux/input-event-codes.h>

namespace {

// An event at its kernel time, or (type CLOCK) the clock at `at_ms` and the timers handled.
struct Step {
    // Milliseconds after START; MapperRun adds the two to get a time point.
    int at_ms;
    // An EV_ type of the kernel, or CLOCK, for which code and value go unread.
    int type;
    int code;
    int value;
};

// Negative, so that it cannot be taken for an event type of the kernel: those count up from 0,
// which is EV_SYN.
constexpr int CLOCK = -1;

// Key events carry 1 for a press, 0 for a release and 2 for auto-repeat. Rows that need a repeat,
// or a value outside these, write the Step out in braces.
Step press(int at_ms, int button) {
    return {at_ms, EV_KEY, button, 1};
}
Step release(int at_ms, int button) {
    return {at_ms, EV_KEY, button, 0};
}
Step wheel(int at_ms, int value) {
    return {at_ms, EV_REL, REL_WHEEL, value};
}
// The wheel tilted, right for a value above 0: one event, or one of a held tilt's repeats.
Step tilt(int at_ms, int value) {
    return {at_ms, EV_REL, REL_HWHEEL, value};
}
// The loop wakes at `at_ms` with nothing to read; the log gets "@at_ms" after what went out.
Step clock(int at_ms) {
    return {at_ms, CLOCK, 0, 0};
}

// Far from the clock's epoch, so that a release time of zero would be long ago.
const auto START = std::chrono::steady_clock::time_point(std::chrono::hours(1000));

// Keeps each request as a word: "west", "stop", "tracking", "rate +1", "lock(0)" with the
// time its gesture began, "focus +1(120)" with the notch's time, "focusing on".
class RecordedRequests : public MountRequests, public FocusRequests {
public:
    // Keeps the first word of motion_text() in lower case, the form that is_move() looks for.
    void move(Motion motion) override { log << motion_text(motion).section(' ', 0, 0).toLower(); }
    void stop() override { log << QStringLiteral("stop"); }
    void toggle_tracking() override { log << QStringLiteral("tracking"); }
    void step_slew_rate(int step) override {
        log << QStringLiteral("rate %1").arg(step > 0 ? "+1" : "-1");
    }
    // The time is logged relative to START, so a row can tell a hold counted from its first
    // contact from one counted from a later bounce: "lock(0)" against "lock(3)".
    void toggle_lock(std::chrono::steady_clock::time_point began) override {
        log << QStringLiteral("lock(%1)")
                   .arg(std::chrono::duration_cast<std::chrono::milliseconds>(began - START)
                            .count());
    }
    void focus_step(int step, TimePoint time) override {
        log << QStringLiteral("focus %1(%2)")
                   .arg(step > 0 ? "+1" : "-1")
                   .arg(
                       std::chrono::duration_cast<std::chrono::milliseconds>(time - START).count());
    }
    void set_focusing(bool on) override {
        log << (on ? QStringLiteral("focusing on") : QStringLiteral("focusing off"));
    }

    // One list for the mount and the focuser, to which MapperRun also adds its "@" marks. A row
    // thus checks the order across both of them and against the clock, not just the order within
    // one.
    QStringList log;
};

using Choice = std::pair<ButtonAction ButtonActions::*, ButtonAction>;

// The default actions with the choices given.
ButtonActions actions(std::initializer_list<Choice> choices, bool focus_on_double_click = false) {
    // Starts from the default member values, so a row names just the buttons it changes and the
    // others keep what they do by default.
    ButtonActions chosen;
    // Each choice holds a pointer to a member, and .* reaches that member in this object. A button
    // named twice keeps the later action.
    for (const auto& [button, action] : choices)
        chosen.*button = action;
    chosen.focus_on_wheel_double_click = focus_on_double_click;
    return chosen;
}

// Shared by the rows that try the wheel's double click and change no other button.
const ButtonActions FOCUS_ON_DOUBLE_CLICK = actions({}, true);
// Pointers to members rather than values: they name which button a choice sets, as in
// actions({{SIDE, ButtonAction::North}}).
constexpr auto SIDE = &ButtonActions::side;
constexpr auto EXTRA = &ButtonActions::extra;
constexpr auto FORWARD = &ButtonActions::forward;
constexpr auto BACK = &ButtonActions::back;
constexpr auto TILT_LEFT = &ButtonActions::tilt_left;
constexpr auto TILT_RIGHT = &ButtonActions::tilt_right;

// Whole words are compared, so the "@" marks and the entries that carry a time or a step do not
// count as moves.
bool is_move(const QString& entry) {
    return entry == "north" || entry == "south" || entry == "east" || entry == "west";
}

// Once everything is released and every timer has run out, the last move has had its stop.
bool last_move_stopped(const QStringList& log) {
    // Both searches run backwards from the end of the log. The second one stops at the last move,
    // so it looks just at what came after it: for "west, stop, north" it finds no stop and the
    // answer is false, although an earlier move was stopped. A log without a move passes.
    const auto last_move = std::find_if(log.rbegin(), log.rend(), is_move);
    return last_move == log.rend() ||
           std::find(log.rbegin(), last_move, QString("stop")) != last_move;
}

} // namespace

// Qt Test keeps row values in QVariant, which needs these types declared to the meta-type system.
// The macro has to stand outside the unnamed namespace and before the first addColumn or QFETCH
// that uses the type. QVector<Step> needs no declaration of its own once Step has one.
Q_DECLARE_METATYPE(Step)
Q_DECLARE_METATYPE(ButtonActions)
Q_DECLARE_METATYPE(ButtonAction)

class GestureMapperTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs the slot whose name ends in _data first, to fill the table, and then calls the
    // slot without that ending once for each row. The two names must stay in step.
    void requests_data();
    void requests();
    void next_timer_data();
    void next_timer();
    void mapped_actions_data();
    void mapped_actions();
    void focusing_never_steps_a_rate_nor_moves_data();
    void focusing_never_steps_a_rate_nor_moves();
    void a_held_button_ends_as_it_was_pressed_data();
    void a_held_button_ends_as_it_was_pressed();
};

// Rows for the default button actions. The expected log also holds what goes out after the last
// step, because requests() lets the remaining timers run out before it compares. A row that ends
// with a release therefore lists its stop even when no clock step follows.
void GestureMapperTest::requests_data() {
    QTest::addColumn<QVector<Step>>("steps");
    QTest::addColumn<QStringList>("log");

    QTest::newRow("first left press: west")
        << QVector<Step>{press(0, BTN_LEFT)} << QStringList{"west"};
    QTest::newRow("first right press: east")
        << QVector<Step>{press(0, BTN_RIGHT)} << QStringList{"east"};
    // The window runs from the release to the next press, not from press to press: 449 - 100 = 349
    // ms gives north. The next row has 450 - 100 = 350 ms, which is already too late, so the limit
    // itself lies outside the window.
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
    // The north press was released at 2000 and the next press comes 600 ms later, so it is a first
    // press again. Having moved north once leaves no trace in the next motion.
    QTest::newRow("quick press held, released, pressed again late")
        << QVector<Step>{press(0, BTN_LEFT), release(100, BTN_LEFT), press(300, BTN_LEFT),
                         release(2000, BTN_LEFT), press(2600, BTN_LEFT)}
        << QStringList{"west", "stop", "north", "stop", "west"};
    // The gap of 100 ms is well inside the window, but the release belongs to the other button.
    // Release times have to be kept for each button apart, or this press would turn into north.
    QTest::newRow("a right release does not make a left press quick")
        << QVector<Step>{press(0, BTN_RIGHT), release(100, BTN_RIGHT), press(200, BTN_LEFT)}
        << QStringList{"east", "stop", "west"};
    QTest::newRow("a left release does not make a right press quick")
        << QVector<Step>{press(0, BTN_LEFT), release(100, BTN_LEFT), press(200, BTN_RIGHT)}
        << QStringList{"west", "stop", "east"};
    // The first stop goes out although right is still down, and east is not asked for again.
    // Whoever changes this must keep the second stop as well, since the last release has to end in
    // one.
    QTest::newRow("both held: each release asks for the full stop")
        << QVector<Step>{press(0, BTN_LEFT), press(100, BTN_RIGHT), release(200, BTN_LEFT),
                         release(300, BTN_RIGHT)}
        << QStringList{"west", "east", "stop", "stop"};
    // The toggle belongs to the release, as the press may still grow into the lock's hold. With
    // the double click given nothing, the two quick clicks stay two toggles.
    QTest::newRow("middle click twice: tracking on each release")
        << QVector<Step>{press(0, BTN_MIDDLE), release(50, BTN_MIDDLE), press(100, BTN_MIDDLE),
                         release(150, BTN_MIDDLE)}
        << QStringList{"tracking", "tracking"};
    // The size of the value is ignored and 0 falls on the down side, so the test for a step up is
    // "above 0" and not "0 or above".
    QTest::newRow("wheel: one step per event, whatever its size; 0 is a step down")
        << QVector<Step>{wheel(0, 1), wheel(0, 5), wheel(0, -2), wheel(0, 0)}
        << QStringList{"rate +1", "rate +1", "rate -1", "rate -1"};
    // The wheel's high-resolution event is in the list because the kernel sends it beside the
    // plain wheel event; acting on both would double the steps. The side buttons and the tilt are
    // silent here just because nothing is assigned to them by default. The middle release has no
    // press before it and so is no click.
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
    // No release separates the two presses, so the second is not a new press. The row leaves the
    // button down and therefore expects no stop; requests() skips its stop check for such rows.
    QTest::newRow("auto-repeat is no release, and a press while down asks nothing")
        << QVector<Step>{press(0, BTN_LEFT), {100, EV_KEY, BTN_LEFT, 2}, press(200, BTN_LEFT)}
        << QStringList{"west"};

    // The quick-press window between the events' own times, however late they are read.
    QTest::newRow("late batch: a release and a press 500 ms later read together -> west")
        << QVector<Step>{press(0, BTN_LEFT), clock(50), release(100, BTN_LEFT),
                         press(600, BTN_LEFT), clock(700)}
        << QStringList{"west", "@50", "stop", "west", "@700"};
    // The press is 400 - 100 = 300 ms after the release by the events' own times. The clock has
    // not moved from START when they are handled, and its later jump to 2000 changes nothing.
    QTest::newRow("late batch: a release and a press 300 ms later read together -> north")
        << QVector<Step>{press(0, BTN_LEFT), release(100, BTN_LEFT), press(400, BTN_LEFT),
                         clock(2000)}
        << QStringList{"west", "stop", "north", "@2000"};
    QTest::newRow("late batch of the right button: 350 ms -> east")
        << QVector<Step>{press(0, BTN_RIGHT), release(100, BTN_RIGHT), press(450, BTN_RIGHT),
                         clock(2000)}
        << QStringList{"east", "stop", "east", "@2000"};
    // The hold of the release ends at 500 + 12 = 512. The wheel event at 600 shows that this time
    // has passed, though no clock step has said so, and the stop goes out first to keep the log in
    // time order.
    QTest::newRow("a held-back release is settled by a later wheel step's time")
        << QVector<Step>{press(0, BTN_LEFT), release(500, BTN_LEFT), wheel(600, 1)}
        << QStringList{"west", "stop", "rate +1"};
    // Here 505 is before the hold's end at 512, so the release may still prove to be a bounce and
    // cannot be sent yet. Its stop comes from settle() after the last step.
    QTest::newRow("a wheel step within the hold goes out before the release")
        << QVector<Step>{press(0, BTN_LEFT), release(500, BTN_LEFT), wheel(505, 1)}
        << QStringList{"west", "rate +1", "stop"};

    // Bounce as the switch closes: one press, held.
    QTest::newRow("bouncing press: one press, held, no north")
        << QVector<Step>{press(0, BTN_LEFT), release(2, BTN_LEFT),    press(3, BTN_LEFT),
                         clock(1000),        release(2000, BTN_LEFT), clock(2012)}
        << QStringList{"west", "@1000", "stop", "@2012"};
    // The gap from 20 to 40 is longer than the 12 ms hold. It is still bridged because a release
    // soon after its press is held for 25 ms, here until 45.
    QTest::newRow("a press chattering many times: one press")
        << QVector<Step>{press(0, BTN_RIGHT),   release(1, BTN_RIGHT), press(2, BTN_RIGHT),
                         release(4, BTN_RIGHT), press(5, BTN_RIGHT),   release(20, BTN_RIGHT),
                         press(40, BTN_RIGHT),  clock(1000),           release(2000, BTN_RIGHT)}
        << QStringList{"east", "@1000", "stop"};
    // The release at 302 and the press at 303 must not start a fresh quick-press count. The motion
    // chosen at 300 stays, with neither a stop nor a second north.
    QTest::newRow("a quick press that bounces stays north")
        << QVector<Step>{press(0, BTN_LEFT),     release(100, BTN_LEFT), press(300, BTN_LEFT),
                         release(302, BTN_LEFT), press(303, BTN_LEFT),   clock(1000)}
        << QStringList{"west", "stop", "north", "@1000"};
    // The release at 2 is taken back by the press at 3, so one release is left to toggle: the one
    // at 500, which goes out once 12 ms have passed.
    QTest::newRow("a middle press that bounces toggles tracking once")
        << QVector<Step>{press(0, BTN_MIDDLE), release(2, BTN_MIDDLE), press(3, BTN_MIDDLE),
                         release(500, BTN_MIDDLE)}
        << QStringList{"tracking"};

    // Bounce while held and as the switch opens: the release held back, one release.
    QTest::newRow("contact lost while held: the same press goes on")
        << QVector<Step>{press(0, BTN_LEFT), release(500, BTN_LEFT), press(505, BTN_LEFT),
                         clock(1000), release(2000, BTN_LEFT)}
        << QStringList{"west", "@1000", "stop"};
    // The hold is counted from the last release of the chatter, 503 + 12 = 515, not from the first
    // at 500. That is why the clock at 514 still finds nothing to send.
    QTest::newRow("chattering release: one release, once the chatter has settled")
        << QVector<Step>{press(0, BTN_LEFT),   release(500, BTN_LEFT),
                         press(501, BTN_LEFT), release(503, BTN_LEFT),
                         clock(514),           clock(515),
                         clock(2000)}
        << QStringList{"west", "@514", "stop", "@515", "@2000"};
    // The stop has already gone out at 512 when the contact closes again for 1 ms. So short a
    // press makes no move, and its release no second stop.
    QTest::newRow("release chatter past the hold: still one release")
        << QVector<Step>{press(0, BTN_LEFT),   release(500, BTN_LEFT), clock(512),
                         press(513, BTN_LEFT), release(514, BTN_LEFT), clock(2000)}
        << QStringList{"west", "stop", "@512", "@2000"};
    // The press at 515 comes just after the stop and may be chatter, so it has to last 25 ms
    // before it moves the mount: nothing at 539, west at 540. It is 15 ms after the release, which
    // the quick-press rule alone would turn into north; the row wants the interrupted motion back.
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
    // This press lasted 10 ms, so its release gets the longer hold of 25 ms: 10 + 25 = 35. The row
    // before it, with a press of 100 ms, gets 12 ms and ends at 112.
    QTest::newRow("a tap's release is held back until 25 ms after it")
        << QVector<Step>{press(0, BTN_LEFT), release(10, BTN_LEFT), clock(34), clock(35)}
        << QStringList{"west", "@34", "stop", "@35"};
    // The mapper starts without knowing the button is down, and still has to pass the stop on.
    // There is no earlier press that a bounce could continue, so nothing is held back.
    QTest::newRow("a release never seen pressed stops at once")
        << QVector<Step>{release(0, BTN_LEFT), clock(0)} << QStringList{"stop", "@0"};
    // The hold would run until 512, but the press of the other button at 505 cuts it short. Sent
    // after east, the stop would halt the new move, since a stop is for the whole mount.
    QTest::newRow("the other button pressed within the hold: the stop goes first")
        << QVector<Step>{press(0, BTN_LEFT), release(500, BTN_LEFT), press(505, BTN_RIGHT)}
        << QStringList{"west", "stop", "east"};

    // The lock: the wheel button held 2 s, on the events' own times. Nothing else locks,
    // and the lock moves nothing and toggles no tracking.
    constexpr int M = BTN_MIDDLE;
    // The "@200" with nothing before it shows that the press alone asks for nothing. The release
    // is held until 312 and goes out at the next wake-up, the one at 2500.
    QTest::newRow("lock: a wheel click toggles tracking on its release, no lock")
        << QVector<Step>{press(0, M), clock(200), release(300, M), clock(2500)}
        << QStringList{"@200", "tracking", "@2500"};
    QTest::newRow("lock: the wheel held 1.9 s is a click")
        << QVector<Step>{press(0, M), clock(1500), release(1900, M), clock(2100)}
        << QStringList{"@1500", "tracking", "@2100"};
    // The lock goes out while the button is still down, at the first wake-up that reaches 2000.
    // The release at 2500 then has to be swallowed, or the same gesture would also toggle
    // tracking.
    QTest::newRow("lock: the wheel held 2 s locks once; its release asks nothing")
        << QVector<Step>{press(0, M), clock(1999), clock(2000), release(2500, M), clock(5000)}
        << QStringList{"@1999", "lock(0)", "@2000", "@5000"};
    // No clock step lies between the two events, so the lock comes from their times alone. A hold
    // of exactly 2000 ms counts as long enough.
    QTest::newRow("lock: released at 2 s exactly")
        << QVector<Step>{press(0, M), release(2000, M)} << QStringList{"lock(0)"};
    // At 2005 the lock's time has passed, but a release at 1999 is already waiting and must win
    // over it. The click goes out when its hold ends, 1999 + 12 = 2011.
    QTest::newRow("lock: a release at 1.999 s read past 2 s is still a click")
        << QVector<Step>{press(0, M), release(1999, M), clock(2005), clock(2011)}
        << QStringList{"@2005", "tracking", "@2011"};
    QTest::newRow("lock: held 2 s twice locks and unlocks")
        << QVector<Step>{press(0, M), release(2100, M), press(3000, M), release(5100, M)}
        << QStringList{"lock(0)", "lock(3000)"};
    // What swallows the release after a lock must be cleared with that release; otherwise this
    // next click would be lost.
    QTest::newRow("lock: a click right after the lock toggles tracking")
        << QVector<Step>{press(0, M), clock(2000), release(2100, M), press(2500, M),
                         release(2600, M)}
        << QStringList{"lock(0)", "@2000", "tracking"};
    // The hold counts from the first contact at 0 and not from the bounce at 3, so it is complete
    // at 2000 and is logged as lock(0). Counted from 3, it would still be short at that wake-up.
    QTest::newRow("lock: a bouncing wheel press held 2 s locks once")
        << QVector<Step>{press(0, M), release(2, M), press(3, M), clock(2000), release(2200, M)}
        << QStringList{"lock(0)", "@2000"};
    // The gap of 5 ms is inside the release's hold, so the press goes on with its start time of 0.
    // A fresh start at 1005 would put the lock off until 3005.
    QTest::newRow("lock: contact lost on the held wheel is the same hold")
        << QVector<Step>{press(0, M), release(1000, M), press(1005, M), clock(2000),
                         release(2500, M)}
        << QStringList{"lock(0)", "@2000"};
    // The two holds are timed apart: the wheel button went down at 500, so its lock is due at
    // 2500. The west move under way gets no stop from the lock, just from its own release.
    QTest::newRow("lock: the wheel held while left is held")
        << QVector<Step>{press(0, BTN_LEFT), press(500, M),    clock(2499),
                         clock(2500),        release(2600, M), release(3000, BTN_LEFT)}
        << QStringList{"west", "@2499", "lock(500)", "@2500", "stop"};
    // A direction button used in the middle of the hold neither ends it nor starts it again.
    QTest::newRow("lock: a left click while the wheel is held, then the lock")
        << QVector<Step>{press(0, M), press(1000, BTN_LEFT), release(1500, BTN_LEFT), clock(2000),
                         release(2100, M)}
        << QStringList{"west", "stop", "lock(0)", "@2000"};
    // Many wheels turn a notch as they are pressed: no step while the button is down.
    QTest::newRow("lock: the wheel turned while its button is held steps no rate")
        << QVector<Step>{press(0, M), wheel(5, 1),    wheel(500, -1),
                         clock(2000), wheel(2100, 1), release(2500, M)}
        << QStringList{"lock(0)", "@2000"};
    // The notch is dropped, and it does not spoil the click either: 150 ms later the release still
    // toggles tracking.
    QTest::newRow("lock: a notch as the wheel is clicked leaves the rate, not the click")
        << QVector<Step>{press(0, M), wheel(3, -1), release(150, M)} << QStringList{"tracking"};
    // The release is settled at 150 + 12 = 162, before the notch at 200, so the wheel is free to
    // step again.
    QTest::newRow("lock: the wheel steps again once its button is up")
        << QVector<Step>{press(0, M), release(150, M), wheel(200, 1)}
        << QStringList{"tracking", "rate +1"};
    QTest::newRow("lock: both buttons held 2 s only move and stop")
        << QVector<Step>{press(0, BTN_LEFT), press(20, BTN_RIGHT), clock(2500),
                         release(2600, BTN_LEFT), release(2610, BTN_RIGHT)}
        << QStringList{"west", "east", "@2500", "stop", "stop"};
    // The second press is held for 2200 ms, long enough for the lock on the wheel button, but a
    // direction button does not lock.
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
    // The actions are set before the first step, so that no event is handled under the defaults by
    // mistake. The members, the mapper among them, are built before this body runs.
    explicit MapperRun(const QVector<Step>& steps, const ButtonActions& actions = {}) {
        mapper.set_actions(actions);
        run(steps);
    }

    // May be called again to go on with the same mapper, as the test that changes the actions in
    // the middle of a hold does.
    void run(const QVector<Step>& steps) {
        for (const Step& step : steps) {
            if (step.type == CLOCK) {
                // The clock is moved before the timers are handled, because the mapper asks for
                // the time through its callback and would otherwise still see the time of the
                // wake-up before.
                now = START + std::chrono::milliseconds(step.at_ms);
                mapper.handle_timers();
                // The mark is added after the timers have run, so a request that stands just
                // before "@512" went out at that wake-up or earlier, and one that stands after it
                // went out later.
                mount.log << QStringLiteral("@%1").arg(step.at_ms);
            } else {
                mapper.handle_event(step.type, step.code, step.value,
                                    START + std::chrono::milliseconds(step.at_ms));
            }
        }
    }

    // Long after: whatever is still held back goes out.
    void settle() {
        // An hour is far beyond the steps of the rows and the longest wait they show, the focus
        // mode's 15 s. No "@" mark is added, so rows need not mention this wake-up.
        now = START + std::chrono::hours(1);
        mapper.handle_timers();
    }

    // Declared before the mapper, which is built with references to it.
    RecordedRequests mount;
    std::chrono::steady_clock::time_point now = START;
    // The same object serves as mount and focuser, which puts both kinds of request into one log.
    // The callback holds this object's address, so a MapperRun must stay where it was built and
    // not be copied.
    GestureMapper mapper{mount, mount, [this] {
                             return now;
                         }};
};

} // namespace

void GestureMapperTest::requests() {
    QFETCH(QVector<Step>, steps);
    QFETCH(QStringList, log);

    MapperRun run(steps);
    // Sends what is still held back, such as the stop of a release that was the row's last step.
    // Without it, these rows would end one entry short.
    run.settle();
    QCOMPARE(run.mount.log, log);

    // With both direction buttons last released, the last move is followed by a stop.
    bool held = false;
    // The last press or release of a direction button decides. Values such as 2 are passed over,
    // as auto-repeat says nothing new about whether a button is down.
    for (const Step& step : steps) {
        if (step.type == EV_KEY && (step.code == BTN_LEFT || step.code == BTN_RIGHT) &&
            (step.value == 0 || step.value == 1))
            held = step.value == 1;
    }
    // A check on top of the comparison: it also catches a row whose expected log itself forgets
    // the stop.
    if (!held)
        QVERIFY2(last_move_stopped(run.mount.log), qPrintable(run.mount.log.join(", ")));
}

void GestureMapperTest::next_timer_data() {
    QTest::addColumn<QVector<Step>>("steps");
    QTest::addColumn<int>("timer_ms"); // -1: none

    QTest::newRow("nothing held back: no timer") << QVector<Step>{press(0, BTN_LEFT)} << -1;
    // 100 + 12 = 112, the end of the usual hold.
    QTest::newRow("a release held back: its end")
        << QVector<Step>{press(0, BTN_LEFT), release(100, BTN_LEFT)} << 112;
    QTest::newRow("the earlier of two buttons'")
        << QVector<Step>{press(0, BTN_LEFT), press(1, BTN_RIGHT), release(100, BTN_RIGHT),
                         release(105, BTN_LEFT)}
        << 117;
    QTest::newRow("once it has gone out: none")
        << QVector<Step>{press(0, BTN_LEFT), release(100, BTN_LEFT), clock(112)} << -1;
    // With the button still down, the next thing due is the lock, 2000 ms after the press at 0.
    // The clock step at 1000 shows that a wake-up in between does not move it.
    QTest::newRow("the wheel button held: the lock's time")
        << QVector<Step>{press(0, BTN_MIDDLE), clock(1000)} << 2000;
    // Once a release is waiting, the lock is no longer what comes next: 1995 + 12 = 2007 is given
    // and not 2000.
    QTest::newRow("the wheel's release held back: its end, before the lock's")
        << QVector<Step>{press(0, BTN_MIDDLE), release(1995, BTN_MIDDLE)} << 2007;
    QTest::newRow("once the lock has gone out: none")
        << QVector<Step>{press(0, BTN_MIDDLE), clock(2000)} << -1;
    // Each repeat puts the end off, so it is counted from the repeat at 100: 100 + 300 = 400.
    QTest::newRow("a tilt given a move: its end, from its last repeat")
        << QVector<Step>{tilt(0, -1), tilt(100, -1)} << 400;
    QTest::newRow("a tilt given nothing: none") << QVector<Step>{tilt(0, 1)} << -1;
    // The release has passed its own hold at 112, and the click now waits for a possible second
    // one until 100 + 350 = 450. The wait counts from the release itself, not from the time it was
    // settled.
    QTest::newRow("a wheel click that a second may follow: when none can")
        << QVector<Step>{press(0, BTN_MIDDLE), release(100, BTN_MIDDLE), clock(125)} << 450;
    // The double click is complete at 150, but the notch at 1000 is the later input, so the mode
    // lasts until 1000 + 15000 = 16000.
    QTest::newRow("the focus mode: its end, from the last input")
        << QVector<Step>{press(0, BTN_MIDDLE),
                         release(50, BTN_MIDDLE),
                         press(100, BTN_MIDDLE),
                         release(150, BTN_MIDDLE),
                         clock(200),
                         wheel(1000, 1)}
        << 16000;
}

// The capture loop's wait ends at this time, so a held-back release goes out without a
// further event.
void GestureMapperTest::next_timer() {
    QFETCH(QVector<Step>, steps);
    QFETCH(int, timer_ms);

    // One set of actions serves the whole table. The left tilt has a move and the right one has
    // none, which the two tilt rows rely on, and the click rows need the double click to be given
    // the focus mode. The run is not settled, since that would use up the timer under test.
    MapperRun run(steps, actions({{TILT_LEFT, ButtonAction::West}}, true));
    const std::optional<std::chrono::steady_clock::time_point> timer = run.mapper.next_timer();
    // An empty result means that nothing is due and the wait needs no end of its own.
    if (timer_ms < 0)
        QVERIFY(!timer);
    else
        QCOMPARE(timer, std::optional(START + std::chrono::milliseconds(timer_ms)));
}

void GestureMapperTest::mapped_actions_data() {
    QTest::addColumn<ButtonActions>("actions");
    QTest::addColumn<QVector<Step>>("steps");
    QTest::addColumn<QStringList>("log");

    constexpr int M = BTN_MIDDLE;
    // Held, as the main buttons: the press moves, the release (held back 12 ms) stops.
    QTest::newRow("side given north: held, its release stops")
        << actions({{SIDE, ButtonAction::North}})
        << QVector<Step>{press(0, BTN_SIDE), clock(1000), release(1500, BTN_SIDE), clock(1512)}
        << QStringList{"north", "@1000", "stop", "@1512"};
    // The gaps between the buttons are far longer than the holds, so each stop belongs plainly to
    // the button before it. None of these moves depends on which side button is used, just on the
    // action given to it.
    QTest::newRow("extra given south, forward east, back west")
        << actions({{EXTRA, ButtonAction::South},
                    {FORWARD, ButtonAction::East},
                    {BACK, ButtonAction::West}})
        << QVector<Step>{press(0, BTN_EXTRA),      release(500, BTN_EXTRA),
                         press(1000, BTN_FORWARD), release(1500, BTN_FORWARD),
                         press(2000, BTN_BACK),    release(2500, BTN_BACK)}
        << QStringList{"south", "stop", "east", "stop", "west", "stop"};
    // The gap of 200 ms would make a main button's second press quick. An assigned button has a
    // single direction, so it repeats that one.
    QTest::newRow("a side button's quick second press is the same move, not another")
        << actions({{SIDE, ButtonAction::East}})
        << QVector<Step>{press(0, BTN_SIDE), release(100, BTN_SIDE), press(300, BTN_SIDE),
                         release(800, BTN_SIDE)}
        << QStringList{"east", "stop", "east", "stop"};
    // Both ends of the press chatter, and the debounce treats them as it does for a main button:
    // the contact lost at 2 is bridged, and the one stop is due at 1005 + 12 = 1017.
    QTest::newRow("a bouncing side button: one move, one stop")
        << actions({{SIDE, ButtonAction::West}})
        << QVector<Step>{press(0, BTN_SIDE),      release(2, BTN_SIDE),  press(3, BTN_SIDE),
                         release(1000, BTN_SIDE), press(1003, BTN_SIDE), release(1005, BTN_SIDE)}
        << QStringList{"west", "stop"};
    QTest::newRow("a side button's release never seen pressed stops at once")
        << actions({{SIDE, ButtonAction::North}}) << QVector<Step>{release(0, BTN_SIDE), clock(0)}
        << QStringList{"stop", "@0"};
    QTest::newRow("a side move and a main one: each release stops")
        << actions({{SIDE, ButtonAction::North}})
        << QVector<Step>{press(0, BTN_SIDE), press(100, BTN_LEFT), release(200, BTN_SIDE),
                         release(300, BTN_LEFT)}
        << QStringList{"north", "west", "stop", "stop"};
    // Unlike the wheel button's click, this one acts on the press, since no longer hold has to be
    // told apart from it. The releases ask for nothing, least of all a stop.
    QTest::newRow("side given tracking: on its press, once")
        << actions({{SIDE, ButtonAction::Tracking}})
        << QVector<Step>{press(0, BTN_SIDE), release(100, BTN_SIDE), press(500, BTN_SIDE),
                         release(600, BTN_SIDE)}
        << QStringList{"tracking", "tracking"};
    // The first hold, 1900 ms long, gives nothing at all: a short press has a second meaning on
    // the wheel button but not here. The second starts at 3000 and locks at 5000.
    QTest::newRow("side given the lock: held 2 s, as the wheel button")
        << actions({{SIDE, ButtonAction::Lock}})
        << QVector<Step>{press(0, BTN_SIDE),    release(1900, BTN_SIDE),
                         press(3000, BTN_SIDE), clock(4999),
                         clock(5000),           release(5500, BTN_SIDE)}
        << QStringList{"@4999", "lock(3000)", "@5000"};
    // The same wheel event means a rate step before and after the hold and a focus step during it.
    // The last notch at 3000 is far enough from the one at 1700 to be a turn of its own.
    QTest::newRow("side given focus: the wheel to the focuser while held")
        << actions({{SIDE, ButtonAction::Focus}})
        << QVector<Step>{wheel(0, 1),     press(1000, BTN_SIDE),   wheel(1500, 1),
                         wheel(1700, -1), release(2000, BTN_SIDE), wheel(3000, -1)}
        << QStringList{"rate +1",        "focusing on",  "focus +1(1500)",
                       "focus -1(1700)", "focusing off", "rate -1"};

    // The tilt: held while its repeats come, ended TILT_HOLD after the last.
    QTest::newRow("a single tilt given west: a nudge, stopped by the rules' own timer")
        << actions({{TILT_LEFT, ButtonAction::West}})
        << QVector<Step>{tilt(0, -1), clock(299), clock(300)}
        << QStringList{"west", "@299", "stop", "@300"};
    // The longest gap between repeats, from 200 to 400, is under 300 ms, so it is all one tilt,
    // due to end at 400 + 300 = 700. The value of 2 counts as a direction like the value of 1.
    QTest::newRow("a held tilt's repeats: one move, one stop after the last")
        << actions({{TILT_RIGHT, ButtonAction::East}})
        << QVector<Step>{tilt(0, 1),   tilt(100, 1), tilt(200, 1),
                         tilt(400, 2), clock(699),   clock(700)}
        << QStringList{"east", "@699", "stop", "@700"};
    // The left tilt would have lasted until 300, but the opposite tilt at 100 replaces it, with
    // its stop sent before the new move. The second one then ends at 100 + 300 = 400.
    QTest::newRow("a tilt the other way ends the first at once")
        << actions({{TILT_LEFT, ButtonAction::West}, {TILT_RIGHT, ButtonAction::East}})
        << QVector<Step>{tilt(0, -1), tilt(100, 1), clock(400)}
        << QStringList{"west", "stop", "east", "stop", "@400"};
    // No wake-up comes between the two tilts, yet the first was over at 300 by the event times.
    // The tilt at 1000 must therefore bring the overdue stop before it starts a move of its own.
    QTest::newRow("tilts read late: ended by their own times")
        << actions({{TILT_LEFT, ButtonAction::West}})
        << QVector<Step>{tilt(0, -1), tilt(1000, -1), clock(2000)}
        << QStringList{"west", "stop", "west", "stop", "@2000"};
    // The first three events are one tilt. The one at 1000 comes 800 ms after the last repeat,
    // past the 300 ms that keep a tilt going, and so counts as a second.
    QTest::newRow("a tilt given tracking: once per tilt, whatever its repeats")
        << actions({{TILT_RIGHT, ButtonAction::Tracking}})
        << QVector<Step>{tilt(0, 1), tilt(100, 1), tilt(200, 1), tilt(1000, 1)}
        << QStringList{"tracking", "tracking"};
    // A tilt has no lasting press to hold the focus with, so it switches the mode instead. The
    // repeat at 100 must not switch it straight back, while the separate tilt at 2000 does.
    QTest::newRow("a tilt given focus: the focus mode on, then off")
        << actions({{TILT_LEFT, ButtonAction::Focus}})
        << QVector<Step>{tilt(0, -1), tilt(100, -1), wheel(1000, 1), tilt(2000, -1), wheel(3000, 1)}
        << QStringList{"focusing on", "focus +1(1000)", "focusing off", "rate +1"};
    // The events at 2000 and 4000 are far enough apart to be tilts of their own, and none of them
    // amounts to a lock.
    QTest::newRow("a tilt takes no lock")
        << actions({{TILT_LEFT, ButtonAction::Lock}})
        << QVector<Step>{tilt(0, -1), tilt(100, -1), tilt(2000, -1), tilt(4000, -1)}
        << QStringList{};

    // The wheel's double click: the focus mode. The single click's tracking waits out the
    // quick-press window.
    QTest::newRow("double click given focus: a click toggles tracking 350 ms after it")
        << FOCUS_ON_DOUBLE_CLICK
        << QVector<Step>{press(0, M), release(100, M), clock(449), clock(450)}
        << QStringList{"@449", "tracking", "@450"};
    // 449 - 100 = 349 ms, just inside the window. The first click's tracking was still waiting and
    // has to be dropped, as the two clicks together now mean one thing. The closing "focusing off"
    // comes from settle(), when the mode's time has run out.
    QTest::newRow("double click given focus: a second click within 350 ms is the mode")
        << FOCUS_ON_DOUBLE_CLICK << QVector<Step>{press(0, M),     release(100, M), press(449, M),
                                                  release(500, M), clock(1000),     wheel(1100, 1)}
        << QStringList{"focusing on", "@1000", "focus +1(1100)", "focusing off"};
    // At 450 the wait of the first click is just over, so its tracking goes out and the press
    // starts a new click. That one waits until 500 + 350 = 850 and is found due at 1000.
    QTest::newRow("double click given focus: 350 ms after the click, two clicks")
        << FOCUS_ON_DOUBLE_CLICK
        << QVector<Step>{press(0, M), release(100, M), press(450, M), release(500, M), clock(1000)}
        << QStringList{"tracking", "tracking", "@1000"};
    // The second pair of clicks at 2000 to 2300 switches the mode off and toggles no tracking. The
    // notch at 3000 comes long after the last turn and steps the rate again.
    QTest::newRow("double click given focus: another double click leaves the mode")
        << FOCUS_ON_DOUBLE_CLICK
        << QVector<Step>{press(0, M),      release(100, M), press(200, M),    release(300, M),
                         wheel(1000, 1),   press(2000, M),  release(2100, M), press(2200, M),
                         release(2300, M), wheel(3000, 1)}
        << QStringList{"focusing on", "focus +1(1000)", "focusing off", "rate +1"};
    // The press at 200 follows the first click by 100 ms, so that click's tracking is dropped. The
    // press then grows into a lock counted from 200, and its release at 2500 must not complete a
    // double click.
    QTest::newRow("double click given focus: the second press held 2 s locks, no mode")
        << FOCUS_ON_DOUBLE_CLICK << QVector<Step>{press(0, M), release(100, M),  press(200, M),
                                                  clock(2200), release(2500, M), clock(5000)}
        << QStringList{"lock(200)", "@2200", "@5000"};
    // A hold that locked is not a click, so it leaves nothing waiting for a second one and no
    // tracking follows within the window.
    QTest::newRow("double click given focus: the lock's hold is as ever")
        << FOCUS_ON_DOUBLE_CLICK << QVector<Step>{press(0, M), release(2100, M), clock(5000)}
        << QStringList{"lock(0)", "@5000"};

    // Just the wheel button is heard here. Its clicks are 100 ms apart, which would be a double
    // click if that had been given the focus mode; without it both toggle tracking.
    QTest::newRow("nothing given: side buttons and tilts do nothing")
        << ButtonActions{} << QVector<Step>{press(0, BTN_SIDE),      release(100, BTN_SIDE),
                                            press(200, BTN_EXTRA),   release(300, BTN_EXTRA),
                                            press(400, BTN_FORWARD), release(500, BTN_FORWARD),
                                            press(600, BTN_BACK),    release(700, BTN_BACK),
                                            tilt(800, -1),           tilt(900, 1),
                                            press(1000, M),          release(1100, M),
                                            press(1200, M),          release(1300, M)}
        << QStringList{"tracking", "tracking"};
}

namespace {

// The row's steps with its actions, to the end of every timer: the log as the row has it,
// and every move stopped. The log, for more checks.
QStringList run_row_to_its_end() {
    // QFETCH reads from the row that is being run, so it works in a helper as well, provided that
    // the calling test has columns with these names and types.
    QFETCH(ButtonActions, actions);
    QFETCH(QVector<Step>, steps);
    QFETCH(QStringList, log);

    MapperRun run(steps, actions);
    run.settle();
    // As one line each, so that a failure shows both whole.
    const QString got = run.mount.log.join(", ");
    // On a failure the test macros return from the function around them without a value, which
    // this function could not do as it returns a list. Inside the lambda they leave just the
    // lambda, so the caller still gets a log and must ask Qt Test itself whether the row has
    // failed.
    [&] {
        QCOMPARE(got, log.join(", "));
        QVERIFY2(last_move_stopped(run.mount.log), qPrintable(got));
    }();
    return run.mount.log;
}

} // namespace

// What each button beyond the three main ones does with the action it is given.
void GestureMapperTest::mapped_actions() {
    run_row_to_its_end();
}

void GestureMapperTest::focusing_never_steps_a_rate_nor_moves_data() {
    QTest::addColumn<ButtonActions>("actions");
    QTest::addColumn<QVector<Step>>("steps");
    QTest::addColumn<QStringList>("log");

    constexpr int M = BTN_MIDDLE;
    // Two ways into focusing that behave differently: the side button focuses while it is held,
    // the tilt switches a mode that outlasts it.
    const ButtonActions side_focus = actions({{SIDE, ButtonAction::Focus}});
    const ButtonActions tilt_focus = actions({{TILT_RIGHT, ButtonAction::Focus}});
    // The wheel's double click at 0 ms: the mode is on from 300 ms.
    const QVector<Step> double_click{press(0, M), release(100, M), press(200, M), release(300, M)};

    QTest::newRow("wheel turns with the focus button held")
        << side_focus
        << QVector<Step>{press(0, BTN_SIDE), wheel(500, 1), wheel(700, 1), wheel(900, -1),
                         release(1500, BTN_SIDE)}
        << QStringList{"focusing on", "focus +1(500)", "focus +1(700)", "focus -1(900)",
                       "focusing off"};
    QTest::newRow("wheel turns in the focus mode")
        << FOCUS_ON_DOUBLE_CLICK << double_click + QVector<Step>{wheel(1000, -1), wheel(1300, -1)}
        << QStringList{"focusing on", "focus -1(1000)", "focus -1(1300)", "focusing off"};
    // The notches are 10 ms apart, shorter than the button's debounce. None is merged or dropped,
    // and each carries its own event time to the focuser rather than the time at which it was
    // read.
    QTest::newRow("a fast spin in focus: each notch at its own time")
        << side_focus
        << QVector<Step>{press(0, BTN_SIDE), wheel(100, 1), wheel(110, 1), wheel(120, 1),
                         release(1000, BTN_SIDE)}
        << QStringList{"focusing on", "focus +1(100)", "focus +1(110)", "focus +1(120)",
                       "focusing off"};
    // The release at 500 might still be a bounce until 512, so the button counts as held at 505
    // and the notch belongs to the focuser.
    QTest::newRow("a notch within the focus button's held-back release still focuses")
        << side_focus << QVector<Step>{press(0, BTN_SIDE), release(500, BTN_SIDE), wheel(505, 1)}
        << QStringList{"focusing on", "focus +1(505)", "focusing off"};
    // Bridged contacts must not switch focusing off and on again, as that would show up as extra
    // entries. The end is due at 1006 + 12 = 1018.
    QTest::newRow("a bouncing focus button: focusing once")
        << side_focus
        << QVector<Step>{press(0, BTN_SIDE),     release(2, BTN_SIDE),    press(3, BTN_SIDE),
                         wheel(300, 1),          release(1000, BTN_SIDE), press(1004, BTN_SIDE),
                         release(1006, BTN_SIDE)}
        << QStringList{"focusing on", "focus +1(300)", "focusing off"};
    // The focus button's release shares the debounce with the moving buttons but must not share
    // their stop: west goes on until its own release at 3000.
    QTest::newRow("focus entered and left while west is held: no stop, no other move")
        << side_focus
        << QVector<Step>{press(0, BTN_LEFT), press(500, BTN_SIDE), wheel(700, 1),
                         release(1000, BTN_SIDE), release(3000, BTN_LEFT)}
        << QStringList{"west", "focusing on", "focus +1(700)", "focusing off", "stop"};
    QTest::newRow("west pressed and released while focusing: its move and stop only")
        << side_focus
        << QVector<Step>{press(0, BTN_SIDE),     press(200, BTN_LEFT), wheel(400, -1),
                         release(600, BTN_LEFT), wheel(900, 1),        release(1200, BTN_SIDE)}
        << QStringList{"focusing on", "west",          "focus -1(400)",
                       "stop",        "focus +1(900)", "focusing off"};
    // Nothing closes the mode in the steps, so "focusing off" stands after the stop: it comes from
    // settle(), once 15 s have gone by without input.
    QTest::newRow("the double click while east is held: the mode, no tracking, no stop")
        << FOCUS_ON_DOUBLE_CLICK
        << QVector<Step>{press(0, BTN_RIGHT), press(100, M), release(200, M),         press(300, M),
                         release(400, M),     wheel(600, 1), release(2000, BTN_RIGHT)}
        << QStringList{"east", "focusing on", "focus +1(600)", "stop", "focusing off"};
    // The second double click, from 1100 to 1400, ends the mode before the wake-up at 1500. The
    // stop comes after that mark, which shows that it belongs to the release of east.
    QTest::newRow("the mode left while east is held: no stop")
        << FOCUS_ON_DOUBLE_CLICK
        << double_click + QVector<Step>{press(1000, BTN_RIGHT),  press(1100, M),   release(1200, M),
                                        press(1300, M),          release(1400, M), clock(1500),
                                        release(3000, BTN_RIGHT)}
        << QStringList{"focusing on", "east", "focusing off", "@1500", "stop"};
    QTest::newRow("a tilt given focus, while north is held on a side button")
        << actions({{TILT_RIGHT, ButtonAction::Focus}, {EXTRA, ButtonAction::North}})
        << QVector<Step>{press(0, BTN_EXTRA), tilt(100, 1), wheel(1000, 1), tilt(2000, 1),
                         release(3000, BTN_EXTRA)}
        << QStringList{"north", "focusing on", "focus +1(1000)", "focusing off", "stop"};
    // Two rules meet here. With the wheel button down the notches at 500 and 2200 are dropped,
    // even though the side button would send them to the focuser; after its release the notch at
    // 3000 focuses again, so the lock has not ended the focusing.
    QTest::newRow("the lock while focusing: the wheel held steps nothing, the focus goes on")
        << side_focus << QVector<Step>{press(0, BTN_SIDE), press(100, M),          wheel(500, 1),
                                       clock(2100),        wheel(2200, -1),        release(2500, M),
                                       wheel(3000, 1),     release(3500, BTN_SIDE)}
        << QStringList{"focusing on", "lock(100)", "@2100", "focus +1(3000)", "focusing off"};
    // The press at 1000 is held for 2 s and locks, so it is neither a click nor half of a double
    // click, and the mode is still on for the notch at 3500.
    QTest::newRow("the lock in the focus mode")
        << FOCUS_ON_DOUBLE_CLICK
        << double_click +
               QVector<Step>{press(1000, M), clock(3000), release(3100, M), wheel(3500, 1)}
        << QStringList{"focusing on", "lock(1000)", "@3000", "focus +1(3500)", "focusing off"};
    // The notch at 10000 renews the time, which gives 10000 + 15000 = 25000 instead of a count
    // from the double click. One millisecond earlier the mode is still on.
    QTest::newRow("the mode ends by itself 15 s after the last input, and only then")
        << FOCUS_ON_DOUBLE_CLICK
        << double_click +
               QVector<Step>{wheel(10000, 1), clock(24999), clock(25000), wheel(26000, 1)}
        << QStringList{"focusing on",  "focus +1(10000)", "@24999",
                       "focusing off", "@25000",          "rate +1"};
    // No clock step is there to end the mode. The notch at 15999 is 14999 ms after the one before
    // it and still focuses; the next comes 15501 ms later, so the mode must be ended first and the
    // notch then steps the rate.
    QTest::newRow("the mode's end read late: notches before it focus, those after step")
        << tilt_focus
        << QVector<Step>{tilt(0, 1), wheel(1000, 1), wheel(15999, 1), wheel(31500, -1)}
        << QStringList{"focusing on", "focus +1(1000)", "focus +1(15999)", "focusing off",
                       "rate -1"};
    // The press of west at 1000 is an input too and renews the mode's time, so it ends at 16000
    // rather than at 15000. The move itself carries on until the button is released.
    QTest::newRow("the mode ends by itself while west is held: no stop")
        << tilt_focus
        << QVector<Step>{tilt(0, 1), press(1000, BTN_LEFT), clock(16000), release(20000, BTN_LEFT)}
        << QStringList{"focusing on", "west", "focusing off", "@16000", "stop"};
    // The notches after the release follow one another by less than 200 ms, the last by 199, so
    // they are still the same spin. They are dropped, as the user meant them for the focuser and a
    // rate step would come as a surprise.
    QTest::newRow("a spin coasting past the focus button's release goes nowhere")
        << side_focus
        << QVector<Step>{press(0, BTN_SIDE), wheel(100, 1), wheel(150, 1), release(180, BTN_SIDE),
                         wheel(200, 1),      wheel(350, 1), wheel(549, 1)}
        << QStringList{"focusing on", "focus +1(100)", "focus +1(150)", "focusing off"};
    // The notch at 1210 falls within the last release's hold, which ends at 1212, and the one at
    // 1300 comes after it. Neither may step the rate, nor may they focus once the mode is being
    // left.
    QTest::newRow("a spin past the double click that leaves the mode goes nowhere")
        << FOCUS_ON_DOUBLE_CLICK
        << double_click + QVector<Step>{wheel(1000, 1),   wheel(1040, 1), press(1050, M),
                                        release(1100, M), press(1150, M), release(1200, M),
                                        wheel(1210, 1),   wheel(1300, 1)}
        << QStringList{"focusing on", "focus +1(1000)", "focus +1(1040)", "focusing off"};
    // The release at 300 leaves the other focus button down, so focusing has to depend on whether
    // some button still holds it, not on the latest release. The log shows a single on and a
    // single off.
    QTest::newRow("two buttons given focus: focusing until the last is up")
        << actions({{SIDE, ButtonAction::Focus}, {EXTRA, ButtonAction::Focus}})
        << QVector<Step>{press(0, BTN_SIDE), press(100, BTN_EXTRA),   release(300, BTN_SIDE),
                         wheel(600, 1),      release(900, BTN_EXTRA), wheel(1500, 1)}
        << QStringList{"focusing on", "focus +1(600)", "focusing off", "rate +1"};
    // The mode and the held button overlap, and the focuser hears of it just at the outer ends.
    // The press at 400 adds no second "focusing on", and the double click that ends at 850 takes
    // away the mode but not the hold, so the notch at 1200 still focuses.
    QTest::newRow("the focus button held across the mode's double click: one focusing")
        << actions({{SIDE, ButtonAction::Focus}}, true)
        << double_click +
               QVector<Step>{press(400, BTN_SIDE), wheel(600, -1),          press(700, M),
                             release(750, M),      press(800, M),           release(850, M),
                             wheel(1200, -1),      release(1500, BTN_SIDE), wheel(2000, 1)}
        << QStringList{"focusing on", "focus -1(600)", "focus -1(1200)", "focusing off", "rate +1"};
    // The tilt has no release, so its stop comes from its own timer, due at 100 + 300 = 400 and
    // sent at the wake-up at 1000. Focusing stays on through it.
    QTest::newRow("a tilt given west held while focusing: its move and stop only")
        << actions({{SIDE, ButtonAction::Focus}, {TILT_LEFT, ButtonAction::West}})
        << QVector<Step>{press(0, BTN_SIDE), tilt(100, -1), wheel(200, 1), clock(1000),
                         release(1500, BTN_SIDE)}
        << QStringList{"focusing on", "west", "focus +1(200)", "stop", "@1000", "focusing off"};
    QTest::newRow("unmapped buttons and tilts around the focus mode do nothing")
        << FOCUS_ON_DOUBLE_CLICK
        << double_click + QVector<Step>{press(400, BTN_SIDE), release(500, BTN_SIDE),
                                        tilt(600, -1),        tilt(700, 1),
                                        press(800, BTN_BACK), release(900, BTN_BACK),
                                        wheel(1200, 1)}
        << QStringList{"focusing on", "focus +1(1200)", "focusing off"};
}

// Turning the wheel into the focuser, in and out of it, with a move held or the lock:
// never a rate step while focusing, and no move or stop but those of the direction buttons.
void GestureMapperTest::focusing_never_steps_a_rate_nor_moves() {
    const QStringList log = run_row_to_its_end();
    // The helper returns its log even when the comparison has failed, so this keeps a second,
    // confusing failure from being reported on top of the first.
    if (QTest::currentTestFailed())
        return;
    // Follows the log as the focuser would, to check the rule on its own rather than trust each
    // row's expected text. The state changes before the check, so a rate step right after
    // "focusing off" is allowed.
    bool focusing = false;
    for (const QString& entry : log) {
        if (entry.startsWith("focusing"))
            focusing = entry == "focusing on";
        QVERIFY2(!(focusing && entry.startsWith("rate")), qPrintable(log.join(", ")));
    }
    // The helper has already let the timers run out, so whatever turned focusing on must also have
    // turned it off by the end of the log.
    QVERIFY2(!focusing, "focusing outlived every button and the mode's time");
}

void GestureMapperTest::a_held_button_ends_as_it_was_pressed_data() {
    QTest::addColumn<ButtonAction>("pressed_as");
    QTest::addColumn<QStringList>("log");
    QTest::newRow("a move still ends with its stop")
        << ButtonAction::South << QStringList{"south", "stop"};
    QTest::newRow("a focus hold still ends")
        << ButtonAction::Focus << QStringList{"focusing on", "focusing off"};
    QTest::newRow("a hold for the lock no longer locks") << ButtonAction::Lock << QStringList{};
}

// The user gives the held button another action (or none) before its release.
void GestureMapperTest::a_held_button_ends_as_it_was_pressed() {
    QFETCH(ButtonAction, pressed_as);
    QFETCH(QStringList, log);

    // The press is handled with the row's action in force, so that the button is already held when
    // the assignment is taken away.
    MapperRun run({press(0, BTN_SIDE)}, actions({{SIDE, pressed_as}}));
    // Back to the defaults, under which the side button does nothing. What the press began must be
    // remembered with the button: looked up anew at the release, a move would lose its stop and
    // the mount would run on.
    run.mapper.set_actions({});
    run.run({release(1000, BTN_SIDE), clock(5000)});
    run.settle();
    // The mark is the same in every row and says nothing about how the hold ended, so it is
    // removed and the table lists just the requests.
    run.mount.log.removeAll("@5000");
    QCOMPARE(run.mount.log, log);
}

// Runs the tests with a core application and no window system, so no display is needed. The moc
// output is included below because the Q_OBJECT class is defined in a source file and not in a
// header.
QTEST_GUILESS_MAIN(GestureMapperTest)
#include "test_gesture_mapper.moc"
