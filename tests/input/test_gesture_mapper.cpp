// The gesture rules on made-up events and a made-up clock: which mount command each
// button and wheel event sends, and which signal follows it, in order.

#include "input/gesture_mapper.h"
#include "tests/support/indi/recording_mount_proxy.h"
#include "tests/support/indi/slew_rate_replies.h"

#include <QSignalSpy>
#include <QtTest>
#include <linux/input-event-codes.h>

namespace {

constexpr int FLUSH = -1; // not an event: the capture loop's flush after a batch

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
Step flush(int at_ms) {
    return {at_ms, FLUSH, 0, 0};
}

const QStringList STOP = {"stop NS", "stop WE", "direction: STOPPED (Stop)"};

// Names the messages the real proxy builds for each command, so that a log reads
// "west" rather than a switch vector.
QString describe(const QString& xml) {
    static const QHash<QString, QString> names = [] {
        QHash<QString, QString> known;
        auto learn = [&](const QStringList& labels,
                         const std::function<void(EkosMountProxy&)>& command) {
            RecordingMountProxy proxy;
            proxy.slew_rate_names = DEFAULT_RATE_NAMES;
            proxy.slew_rates = DEFAULT_RATE_LABELS;
            command(proxy);
            for (int i = 0; i < labels.size(); ++i)
                known.insert(proxy.sent.value(i), labels[i]);
        };
        learn({"north"}, [](EkosMountProxy& p) { p.move_north(); });
        learn({"south"}, [](EkosMountProxy& p) { p.move_south(); });
        learn({"east"}, [](EkosMountProxy& p) { p.move_east(); });
        learn({"west"}, [](EkosMountProxy& p) { p.move_west(); });
        learn({"stop NS", "stop WE"}, [](EkosMountProxy& p) { p.stop(); });
        learn({"tracking on", "tracking off"}, [](EkosMountProxy& p) {
            p.toggle_tracking();
            p.toggle_tracking();
        });
        for (int i = 0; i < DEFAULT_RATE_NAMES.size(); ++i)
            learn({QStringLiteral("rate %1").arg(i)},
                  [i](EkosMountProxy& p) { p.set_slew_rate(i); });
        return known;
    }();
    return names.value(xml, QStringLiteral("unknown message: ") + xml);
}

} // namespace

Q_DECLARE_METATYPE(Step)

class GestureMapperTest : public QObject {
    Q_OBJECT

private slots:
    void commands_then_signals_data();
    void commands_then_signals();
};

void GestureMapperTest::commands_then_signals_data() {
    QTest::addColumn<QVector<Step>>("steps");
    QTest::addColumn<int>("rate_index"); // -1: no rate list
    QTest::addColumn<int>("send_ms");    // how long each message blocks
    QTest::addColumn<QStringList>("log");

    const QStringList west = {"west", "direction: WEST / LEFT"};
    const QStringList east = {"east", "direction: EAST / RIGHT"};
    const QStringList north = {"north", "direction: NORTH / UP"};
    const QStringList south = {"south", "direction: SOUTH / DOWN"};

    QTest::newRow("first left press: west") << QVector<Step>{press(0, BTN_LEFT)} << 1 << 0 << west;
    QTest::newRow("first right press: east")
        << QVector<Step>{press(0, BTN_RIGHT)} << 1 << 0 << east;
    QTest::newRow("quick press at 0.349 s -> north")
        << QVector<Step>{press(0, BTN_LEFT), release(100, BTN_LEFT), press(449, BTN_LEFT)} << 1 << 0
        << west + STOP + north;
    QTest::newRow("at 0.350 s -> west")
        << QVector<Step>{press(0, BTN_LEFT), release(100, BTN_LEFT), press(450, BTN_LEFT)} << 1 << 0
        << west + STOP + west;
    QTest::newRow("right quick press at 0.349 s -> south")
        << QVector<Step>{press(0, BTN_RIGHT), release(100, BTN_RIGHT), press(449, BTN_RIGHT)} << 1
        << 0 << east + STOP + south;
    QTest::newRow("right at 0.350 s -> east")
        << QVector<Step>{press(0, BTN_RIGHT), release(100, BTN_RIGHT), press(450, BTN_RIGHT)} << 1
        << 0 << east + STOP + east;
    QTest::newRow("quick press held, released, pressed again late")
        << QVector<Step>{press(0, BTN_LEFT), release(100, BTN_LEFT), press(300, BTN_LEFT),
                         release(2000, BTN_LEFT), press(2600, BTN_LEFT)}
        << 1 << 0 << west + STOP + north + STOP + west;
    QTest::newRow("a right release does not make a left press quick")
        << QVector<Step>{press(0, BTN_RIGHT), release(100, BTN_RIGHT), press(200, BTN_LEFT)} << 1
        << 0 << east + STOP + west;
    QTest::newRow("a left release does not make a right press quick")
        << QVector<Step>{press(0, BTN_LEFT), release(100, BTN_LEFT), press(200, BTN_RIGHT)} << 1
        << 0 << west + STOP + east;
    QTest::newRow("both held: each release sends the full stop")
        << QVector<Step>{press(0, BTN_LEFT), press(100, BTN_RIGHT), release(200, BTN_LEFT),
                         release(300, BTN_RIGHT)}
        << 1 << 0 << west + east + STOP + STOP;
    QTest::newRow("the release time is taken before its slow stop")
        << QVector<Step>{press(0, BTN_LEFT), release(2000, BTN_LEFT), press(3300, BTN_LEFT)} << 1
        << 1000 << west + STOP + west;
    QTest::newRow("middle press twice: on, then off; releases send nothing")
        << QVector<Step>{press(0, BTN_MIDDLE), release(50, BTN_MIDDLE), press(100, BTN_MIDDLE),
                         release(150, BTN_MIDDLE)}
        << 1 << 0
        << QStringList{"tracking on", "tracking: true", "tracking off", "tracking: false"};
    QTest::newRow("wheel up at the last rate resends it")
        << QVector<Step>{wheel(0, 1), flush(0)} << 3 << 0
        << QStringList{"rate 3", "rate: 4x (Max)"};
    QTest::newRow("wheel down at the first rate resends it")
        << QVector<Step>{wheel(0, -1), flush(0)} << 0 << 0
        << QStringList{"rate 0", "rate: 1x (Guide)"};
    QTest::newRow("wheel -2 is one step down") << QVector<Step>{wheel(0, -2), flush(0)} << 2 << 0
                                               << QStringList{"rate 1", "rate: 2x (Centering)"};
    QTest::newRow("wheel +5 is one step up") << QVector<Step>{wheel(0, 5), flush(0)} << 1 << 0
                                             << QStringList{"rate 2", "rate: 3x (Find)"};
    QTest::newRow("wheel value 0 counts as a step down")
        << QVector<Step>{wheel(0, 0), flush(0)} << 2 << 0
        << QStringList{"rate 1", "rate: 2x (Centering)"};
    QTest::newRow("steps read together: one message, every label")
        << QVector<Step>{wheel(0, 1), wheel(0, 1), wheel(0, 1), wheel(0, 1), flush(0)} << 0 << 0
        << QStringList{"rate 3", "rate: 2x (Centering)", "rate: 3x (Find)", "rate: 4x (Max)",
                       "rate: 4x (Max)"};
    QTest::newRow("steps in separate batches: one message each")
        << QVector<Step>{wheel(0, 1), flush(0), wheel(10, -1), flush(10)} << 1 << 0
        << QStringList{"rate 2", "rate: 3x (Find)", "rate 1", "rate: 2x (Centering)"};
    QTest::newRow("wheel steps then a release: the rate goes out before the stop")
        << QVector<Step>{press(0, BTN_LEFT), wheel(100, 1), wheel(100, 1), release(100, BTN_LEFT),
                         flush(100)}
        << 1 << 0 << west + QStringList{"rate 3", "rate: 3x (Find)", "rate: 4x (Max)"} + STOP;
    QTest::newRow("wheel steps then a press or the middle button: the rate goes first")
        << QVector<Step>{wheel(0, -1), press(0, BTN_RIGHT), wheel(10, 1), press(10, BTN_MIDDLE)}
        << 2 << 0
        << QStringList{"rate 1", "rate: 2x (Centering)"} + east +
               QStringList{"rate 2", "rate: 3x (Find)", "tracking on", "tracking: true"};
    QTest::newRow("wheel without a rate list: nothing")
        << QVector<Step>{wheel(0, 1), wheel(0, -1), flush(0)} << -1 << 0 << QStringList{};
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
                                                             {0, EV_KEY, BTN_LEFT, 3},
                                                             flush(0)}
                                            << 1 << 0 << QStringList{};
    QTest::newRow("auto-repeat is no release: the next press is plain")
        << QVector<Step>{press(0, BTN_LEFT), {100, EV_KEY, BTN_LEFT, 2}, press(200, BTN_LEFT)} << 1
        << 0 << west + west;
}

void GestureMapperTest::commands_then_signals() {
    QFETCH(QVector<Step>, steps);
    QFETCH(int, rate_index);
    QFETCH(int, send_ms);
    QFETCH(QStringList, log);

    // Far from the clock's epoch, so that a release time of zero would be long ago.
    auto now = std::chrono::steady_clock::time_point(std::chrono::hours(1000));
    const auto start = now;
    RecordingMountProxy proxy;
    if (rate_index >= 0) {
        proxy.slew_rate_names = DEFAULT_RATE_NAMES;
        proxy.slew_rates = DEFAULT_RATE_LABELS;
        proxy.current_rate_idx = rate_index;
    }
    QStringList seen;
    proxy.on_send = [&](const QString& xml) {
        seen << describe(xml);
        now += std::chrono::milliseconds(send_ms);
    };
    GestureMapper mapper(proxy, [&] { return now; });
    QSignalSpy directions(&mapper, &GestureMapper::direction_changed);
    QSignalSpy rates(&mapper, &GestureMapper::slew_rate_changed);
    QSignalSpy tracking(&mapper, &GestureMapper::tracking_changed);
    connect(&mapper, &GestureMapper::direction_changed,
            [&](const QString& text) { seen << "direction: " + text; });
    connect(&mapper, &GestureMapper::slew_rate_changed,
            [&](const QString& label) { seen << "rate: " + label; });
    connect(&mapper, &GestureMapper::tracking_changed,
            [&](bool on) { seen << QStringLiteral("tracking: %1").arg(on ? "true" : "false"); });

    for (const Step& step : steps) {
        now = std::max(now, start + std::chrono::milliseconds(step.at_ms));
        if (step.type == FLUSH)
            mapper.flush();
        else
            mapper.handle_event(step.type, step.code, step.value);
    }

    QCOMPARE(seen, log);
    QCOMPARE(directions.count(), log.filter(QRegularExpression("^direction: ")).size());
    QCOMPARE(rates.count(), log.filter(QRegularExpression("^rate: ")).size());
    QCOMPARE(tracking.count(), log.filter(QRegularExpression("^tracking: ")).size());
}

QTEST_GUILESS_MAIN(GestureMapperTest)
#include "test_gesture_mapper.moc"
