// The mount link's own rules on its live session with FakeMountServer, without the guest:
// the held-move limit that the user's options give, also for a move the mount never
// answered; the pier side a move is turned by; guide pulses renewed halfway through their
// length, and the stop that waits for the last one to end; and the heartbeat that gives up
// a session gone silent; and the stop asked for after a confirmed one, which goes out only
// where the mount moves again; the rate that steps up while a move is held, the move sent
// again after each change, and the rate taken back after the release's stop; and the lock
// against bumps, which lets only stops through, stays on when it came by itself during the
// gesture, and is told at once while the link waits on a stop.

#include "indi/ekos_mount_proxy.h"
#include "mount/hand_rates.h"
#include "mount/mount_link.h"
#include "tests/mount/cpu_time.h"
#include "tests/mount/link_signal_log.h"
#include "tests/support/indi/diagnostics_capture.h"
#include "tests/support/indi/fake_mount_server.h"

#include <QtTest>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

Q_DECLARE_METATYPE(FakeMountServer::PierSide)

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

const QString MOUNT = QStringLiteral("Mount One");
const QString READY = QStringLiteral("mount_checked(ready)");
const QString WEST = QStringLiteral("direction_changed(WEST / LEFT)");
constexpr int LIMIT_MS = 10000;

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// A link with the user's options, its session following FakeMountServer's mount once the
// server is ready as `prepare` leaves it.
struct OptionsLink {
    explicit OptionsLink(const MotionOptions& options,
                         const std::function<void(FakeMountServer&)>& prepare = {})
        : link()
        , log(link) {
        link.set_motion_options(options);
        if (prepare)
            prepare(server);
        link.check_mount(QStringLiteral("127.0.0.1"), server.port(), MOUNT);
        if (!QTest::qWaitFor([this] { return !log.entries.isEmpty(); }, LIMIT_MS) ||
            log.entries.first() != READY)
            qFatal("no session with the fake mount: %s", qPrintable(log.entries.join(", ")));
    }

    // A move west and its confirmed stop, the first requests: nothing of ours moves after.
    void move_and_stop() {
        link.move(Motion::West);
        QTRY_COMPARE_WITH_TIMEOUT(log.entries, (QStringList{READY, WEST}), LIMIT_MS);
        link.stop();
        QTRY_COMPARE_WITH_TIMEOUT(log.entries.size(), 4, LIMIT_MS);
    }

    // The commands the server read for `property` with `member` set as `value`.
    int commands(const QString& property, const QString& member, const QString& value) const {
        const QList<FakeMountServer::Received> received = server.received();
        return static_cast<int>(
            std::count_if(received.begin(), received.end(), [&](const auto& element) {
                return element.kind.startsWith(QLatin1String("new")) && element.name == property &&
                       std::any_of(element.members.begin(), element.members.end(),
                                   [&](const FakeMountServer::Member& each) {
                                       return each.name == member && each.value.trimmed() == value;
                                   });
            }));
    }

    FakeMountServer server{MOUNT};
    MountLink link;
    LinkSignalLog log;
};

// The stop's own connections held until the test lets them go: the link's thread waits in
// the stop's step meanwhile.
class HeldStopProxy : public EkosMountProxy {
public:
    MountAnswer send_indi_command(const QString& xml_command) override {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            held_ = true;
            changed_.notify_all();
            // Bounded, for a test that fails before it lets go.
            changed_.wait_for(lock, std::chrono::seconds(30), [this] { return released_; });
        }
        return EkosMountProxy::send_indi_command(xml_command);
    }
    bool held() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return held_ && !released_;
    }
    void release() {
        std::lock_guard<std::mutex> lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool held_ = false;
    bool released_ = false;
};

} // namespace

class LinkOnSessionTest : public QObject {
    Q_OBJECT

private slots:
    void held_move_ends_at_its_limit_data();
    void held_move_ends_at_its_limit();
    void pier_side_turns_the_move_sent_data();
    void pier_side_turns_the_move_sent();
    void guide_pulses_are_renewed_halfway_and_the_stop_waits_for_the_last();
    void silent_session_is_given_up_after_the_heartbeat_limit();
    void stop_after_a_confirmed_stop_data();
    void stop_after_a_confirmed_stop();
    void rate_grows_while_held_data();
    void rate_grows_while_held();
    void move_sent_again_keeps_the_reversal();
    void locked_link_sends_nothing_but_stops();
    void locking_during_a_move_stops_it();
    void locking_drops_a_move_still_queued();
    void lock_comes_by_itself_data();
    void lock_comes_by_itself();
    void gesture_during_which_the_lock_came_ends_locked();
    void lock_is_told_while_the_link_waits_on_a_stop_data();
    void lock_is_told_while_the_link_waits_on_a_stop();
};

void LinkOnSessionTest::held_move_ends_at_its_limit_data() {
    QTest::addColumn<int>("reply_delay_ms");
    QTest::addColumn<int>("limit_s");
    QTest::addColumn<QStringList>("entries");

    QTest::newRow("the mount answered the move")
        << 0 << 1
        << QStringList{READY, WEST, "move_limit_reached(1)", "stop_under_way", "stop_confirmed"};
    // The move went out and its answer came too late: the mount moves all the same. A
    // wheel click meanwhile makes it no longer the latest wish, so it is not tried again,
    // and nothing but the limit would stop it while the button is held.
    const int late = static_cast<int>(MountLink::COMMAND_ANSWER_LIMIT.count()) + 600;
    QTest::newRow("no answer to the move: not confirmed, and the limit still holds")
        << late << 5
        << QStringList{READY,
                       "move_unconfirmed(WEST / LEFT)",
                       "tracking_failed(false)",
                       "move_limit_reached(5)",
                       "stop_under_way",
                       "stop_confirmed"};
}

void LinkOnSessionTest::held_move_ends_at_its_limit() {
    QFETCH(int, reply_delay_ms);
    QFETCH(int, limit_s);
    QFETCH(QStringList, entries);

    MotionOptions options;
    options.move_limit = std::chrono::seconds(limit_s);
    OptionsLink f(options);
    DiagnosticsCapture diagnostics;
    f.server.delay_replies(reply_delay_ms);
    f.link.move(Motion::West);
    if (reply_delay_ms > 0) {
        // Asked while the move waits for its answer; with the session given up after the
        // move, nothing tells what the mount's tracking is.
        QVERIFY(f.server.wait_for([&] { return f.server.moving(); }, LIMIT_MS));
        f.link.toggle_tracking();
    }
    QVERIFY(QTest::qWaitFor([&] { return f.log.entries.size() >= 2; }, LIMIT_MS));
    f.server.delay_replies(0);
    QVERIFY(f.server.moving());

    QTRY_COMPARE_WITH_TIMEOUT(f.log.entries.join(", "), entries.join(", "),
                              LIMIT_MS + limit_s * 1000);
    QVERIFY(!f.server.moving());
    // The move went out once: one without an answer is not sent again.
    QCOMPARE(f.commands(QStringLiteral("TELESCOPE_MOTION_WE"), QStringLiteral("MOTION_WEST"),
                        QStringLiteral("On")),
             1);
    diagnostics.finish();
}

void LinkOnSessionTest::pier_side_turns_the_move_sent_data() {
    QTest::addColumn<FakeMountServer::PierSide>("side");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("member");

    // North-south reversed on pier side West only: the side as the mount reports it when
    // the move goes out decides.
    QTest::newRow("pier side East: north as asked")
        << FakeMountServer::PierSide::East << "NORTH / UP"
        << "MOTION_NORTH";
    QTest::newRow("pier side West: turned round to south")
        << FakeMountServer::PierSide::West << "SOUTH / DOWN"
        << "MOTION_SOUTH";
}

void LinkOnSessionTest::pier_side_turns_the_move_sent() {
    QFETCH(FakeMountServer::PierSide, side);
    QFETCH(QString, text);
    QFETCH(QString, member);

    MotionOptions options;
    options.reverse_north_south_pier_west = true;
    OptionsLink f(options, [side](FakeMountServer& server) { server.set_pier_side(side); });
    const PierSide expected =
        side == FakeMountServer::PierSide::West ? PierSide::West : PierSide::East;
    QTRY_COMPARE_WITH_TIMEOUT(f.link.snapshot().mount.pier_side(), expected, LIMIT_MS);

    f.link.move(Motion::North);
    QTRY_COMPARE_WITH_TIMEOUT(
        f.log.entries, (QStringList{READY, QStringLiteral("direction_changed(%1)").arg(text)}),
        LIMIT_MS);
    QVERIFY(
        f.server.motion(QStringLiteral("TELESCOPE_MOTION_NS")).contains(qMakePair(member, true)));
}

void LinkOnSessionTest::guide_pulses_are_renewed_halfway_and_the_stop_waits_for_the_last() {
    MotionOptions options;
    options.guide_pulse = 1000ms;
    OptionsLink f(options);
    DiagnosticsCapture diagnostics;
    for (int step = 0; step < 8; ++step)
        f.link.step_slew_rate(-1);
    QTRY_COMPARE_WITH_TIMEOUT(
        f.log.entries.last(),
        QStringLiteral("slew_rate_changed(%1)").arg(QLatin1String(GUIDE_PULSES_LABEL)), LIMIT_MS);
    // The steps make one message or, on a busy machine, several.
    const int before_move = f.log.entries.size();

    const auto pulses = [&f] {
        return f.commands(QStringLiteral("TELESCOPE_TIMED_GUIDE_WE"),
                          QStringLiteral("TIMED_GUIDE_W"), QStringLiteral("1000"));
    };
    f.link.move(Motion::West);
    // When each pulse reached the server, as seen from here.
    QVector<Clock::time_point> arrivals;
    const bool renewed = QTest::qWaitFor(
        [&] {
            while (arrivals.size() < pulses())
                arrivals << Clock::now();
            return arrivals.size() >= 5;
        },
        LIMIT_MS);
    QVERIFY2(renewed, qPrintable(QStringLiteral("%1 pulses").arg(arrivals.size())));
    QCOMPARE(f.log.entries.mid(before_move), QStringList{WEST});
    QVERIFY(f.server.guiding());

    // Renewed halfway, so that a late renewal still finds the last pulse running: a renewal
    // at the full length would leave a gap each time.
    QVector<double> intervals;
    for (int i = 1; i < arrivals.size(); ++i)
        intervals << std::chrono::duration<double>(arrivals[i] - arrivals[i - 1]).count();
    std::sort(intervals.begin(), intervals.end());
    const double median = intervals[intervals.size() / 2];
    QVERIFY2(median < 0.75, qPrintable(QStringLiteral("median renewal after %1 s").arg(median)));

    // The stop turns off both axes at once, yet the last pulse runs on until its end.
    f.link.stop();
    bool stopped_while_guiding = false;
    QVERIFY(QTest::qWaitFor(
        [&] {
            const bool guiding = f.server.guiding();
            const bool confirmed = f.log.entries.last() == QLatin1String("stop_confirmed");
            stopped_while_guiding = stopped_while_guiding || (confirmed && guiding);
            return confirmed;
        },
        LIMIT_MS));
    QVERIFY(!stopped_while_guiding);
    QVERIFY(!f.server.guiding());
    QVERIFY(!f.server.moving());
    // Nothing renewed the pulse after the stop.
    const int sent = pulses();
    QTest::qWait(600);
    QCOMPARE(pulses(), sent);
    diagnostics.finish();
}

void LinkOnSessionTest::silent_session_is_given_up_after_the_heartbeat_limit() {
    OptionsLink f(MotionOptions{});
    // The first probes go out as the session becomes ready: let them be answered.
    QTest::qWait(500);
    DiagnosticsCapture diagnostics;
    const int connections = f.server.accepted_count();
    const double cpu_before = cpu_seconds();
    const auto silent_from = Clock::now();
    // Nothing more comes from the server, nor is anything read there: the session is idle,
    // with no command of its own to time out.
    f.server.stall_existing_connections();
    const auto heartbeat = IndiSession::ROUND_TRIP_PROBE_INTERVAL + IndiSession::HEARTBEAT_LIMIT;
    const int wait_ms = static_cast<int>(heartbeat.count()) + LIMIT_MS;
    // The session it opens again is the sign that it gave the silent one up.
    QTRY_VERIFY_WITH_TIMEOUT(f.server.accepted_count() > connections, wait_ms);
    const double silent_for = seconds_since(silent_from);
    const double cpu_used = cpu_seconds() - cpu_before;

    // Given up once a probe has gone unanswered for its limit, not before.
    QVERIFY2(silent_for >= std::chrono::duration<double>(IndiSession::HEARTBEAT_LIMIT).count(),
             qPrintable(QString::number(silent_for)));
    // Meanwhile the link rests: a tight loop of queries would take a core.
    QVERIFY2(cpu_used < 0.2 * silent_for,
             qPrintable(QStringLiteral("%1 s of CPU in %2 s").arg(cpu_used).arg(silent_for)));
    // A new session follows the mount.
    QTRY_VERIFY_WITH_TIMEOUT(f.link.snapshot().link == LinkStatus::Connected, LIMIT_MS);
    const QStringList printed = diagnostics.finish();
    QVERIFY2(!printed.filter(QStringLiteral("no answer from the server for")).isEmpty(),
             qPrintable(printed.join('\n')));
}

void LinkOnSessionTest::stop_after_a_confirmed_stop_data() {
    QTest::addColumn<QString>("member"); // what moves after the stop: empty for nothing
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<int>("stops_sent");

    QTest::newRow("nothing moves: nothing is sent")
        << QString()
        << QStringList{READY, WEST, "stop_under_way", "stop_confirmed", "stop_confirmed"} << 1;
    // Another client's move, or the driver's own: the session reports it, so the stop
    // cannot take the mount for still.
    QTest::newRow("the session reports motion: the stop goes out and is confirmed")
        << QStringLiteral("MOTION_NORTH")
        << QStringList{READY,           WEST, "stop_under_way", "stop_confirmed", "stop_under_way",
                       "stop_confirmed"}
        << 2;
}

void LinkOnSessionTest::stop_after_a_confirmed_stop() {
    QFETCH(QString, member);
    QFETCH(QStringList, entries);
    QFETCH(int, stops_sent);

    OptionsLink f{MotionOptions()};
    DiagnosticsCapture diagnostics;
    f.move_and_stop();
    QVERIFY(!f.server.moving());

    if (!member.isEmpty()) {
        f.server.set_motion(QStringLiteral("TELESCOPE_MOTION_NS"), member);
        QTRY_VERIFY_WITH_TIMEOUT(f.link.snapshot().mount.any_motion(), LIMIT_MS);
    }
    f.link.stop();
    QTRY_COMPARE_WITH_TIMEOUT(f.log.entries, entries, LIMIT_MS);
    QVERIFY(!f.server.moving());
    QTRY_VERIFY_WITH_TIMEOUT(!f.link.stop_pending(), LIMIT_MS);
    QCOMPARE(f.commands(QStringLiteral("TELESCOPE_MOTION_NS"), QStringLiteral("MOTION_NORTH"),
                        QStringLiteral("Off")),
             stops_sent);
    diagnostics.finish();
}

namespace {

// The motion and rate commands the server read, in order: "rate 2x", "WE west", "WE off",
// "NS off", ...
QStringList motion_and_rate_commands(const FakeMountServer& server) {
    QStringList commands;
    for (const FakeMountServer::Received& element : server.received()) {
        if (element.kind != QLatin1String("newSwitchVector"))
            continue;
        QString on = QStringLiteral("off");
        for (const FakeMountServer::Member& member : element.members) {
            if (member.on())
                on = member.name.startsWith(QLatin1String("MOTION_")) ? member.name.mid(7).toLower()
                                                                      : member.name;
        }
        if (element.name == QLatin1String("TELESCOPE_SLEW_RATE"))
            commands << QStringLiteral("rate ") + on;
        else if (element.name.startsWith(QLatin1String("TELESCOPE_MOTION_")))
            commands << element.name.mid(17) + QLatin1Char(' ') + on;
    }
    return commands;
}

// Every command the server has read, stops and all.
int commands_read(const FakeMountServer& server) {
    const QList<FakeMountServer::Received> received = server.received();
    return static_cast<int>(std::count_if(received.begin(), received.end(), [](const auto& each) {
        return each.kind.startsWith(QLatin1String("new"));
    }));
}

} // namespace

void LinkOnSessionTest::rate_grows_while_held_data() {
    QTest::addColumn<bool>("wheel_during_hold");
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QStringList>("commands");
    QTest::addColumn<int>("rate_after");

    // From the slowest, a step each second up to the third rate: the second step is the last.
    const QStringList stop = {"NS off", "WE off"};
    QTest::newRow("two steps to the top; the stop, then the rate of the press")
        << false
        << QStringList{READY,
                       WEST,
                       "slew_rate_changed(Centering)",
                       "slew_rate_changed(Find)",
                       "stop_under_way",
                       "stop_confirmed",
                       "slew_rate_changed(Guide)"}
        << QStringList{"WE west", "rate 2x", "WE off", "WE west", "rate 3x", "WE off", "WE west"} +
               stop + QStringList{"rate 1x"}
        << 0;
    QTest::newRow("a wheel step during the hold: the user's rate stays after the release")
        << true << QStringList{READY,
                               WEST,
                               "slew_rate_changed(Centering)",
                               "slew_rate_changed(Find)",
                               "stop_under_way",
                               "stop_confirmed"}
        << QStringList{"WE west", "rate 2x", "WE off", "WE west", "rate 3x", "WE off", "WE west"} +
               stop
        << 2;
}

void LinkOnSessionTest::rate_grows_while_held() {
    QFETCH(bool, wheel_during_hold);
    QFETCH(QStringList, entries);
    QFETCH(QStringList, commands);
    QFETCH(int, rate_after);

    MotionOptions options;
    options.accelerate_after = 1s;
    options.accelerate_top_rate = 3;
    OptionsLink f(options, [](FakeMountServer& server) { server.set_slew_rate(0); });
    DiagnosticsCapture diagnostics;
    f.link.move(Motion::West);
    QVERIFY(f.server.wait_for([&] { return f.server.slew_rate_index() == 1; }, LIMIT_MS));
    if (wheel_during_hold)
        f.link.step_slew_rate(+1);
    QVERIFY(f.server.wait_for([&] { return f.server.slew_rate_index() == 2; }, LIMIT_MS));
    // Past the time of another step: the top holds it, or the user's step ended them.
    QTest::qWait(1500);
    QCOMPARE(f.server.slew_rate_index(), 2);
    QVERIFY(f.server.moving());
    f.link.stop();
    QTRY_COMPARE_WITH_TIMEOUT(f.log.entries, entries, LIMIT_MS);
    QTRY_VERIFY_WITH_TIMEOUT(!f.link.stop_pending(), LIMIT_MS);
    QCOMPARE(motion_and_rate_commands(f.server), commands);
    QCOMPARE(f.server.slew_rate_index(), rate_after);
}

// The move that a wheel step sends again during a held move goes the way the first one went,
// after the user's reversal, not the way the button says.
void LinkOnSessionTest::move_sent_again_keeps_the_reversal() {
    MotionOptions options;
    options.reverse_west_east = true;
    OptionsLink f(options);
    DiagnosticsCapture diagnostics;
    const QString east = QStringLiteral("direction_changed(EAST / RIGHT)");
    f.link.move(Motion::West);
    QTRY_COMPARE_WITH_TIMEOUT(f.log.entries, (QStringList{READY, east}), LIMIT_MS);
    f.link.step_slew_rate(+1);
    QTRY_COMPARE_WITH_TIMEOUT(f.log.entries.size(), 3, LIMIT_MS);
    QVERIFY(f.server.wait_for([&] { return motion_and_rate_commands(f.server).size() == 4; },
                              LIMIT_MS));
    QCOMPARE(motion_and_rate_commands(f.server),
             (QStringList{"WE east", "rate 4x", "WE off", "WE east"}));
    QCOMPARE(f.server.motion(QStringLiteral("TELESCOPE_MOTION_WE")),
             (QList<QPair<QString, bool>>{{"MOTION_WEST", false}, {"MOTION_EAST", true}}));
    f.link.stop();
    QTRY_VERIFY_WITH_TIMEOUT(!f.link.stop_pending(), LIMIT_MS);
    QVERIFY(!f.server.moving());
}

// While locked the presses and the wheel reach the mount no more, nor the focuser; a stop
// always does, and unlocked the next press moves again.
void LinkOnSessionTest::locked_link_sends_nothing_but_stops() {
    OptionsLink f{MotionOptions()};
    DiagnosticsCapture diagnostics;
    f.move_and_stop();
    f.log.entries.clear();

    // The focuser's stand-in, unlocked: focusing is told, each notch refused.
    const int before = commands_read(f.server);
    f.link.set_focusing(true);
    f.link.focus_step(1, Clock::now());
    QTRY_COMPARE_WITH_TIMEOUT(
        f.log.entries, (QStringList{"focusing_changed(true)", "focus_step_failed(no focuser)"}),
        LIMIT_MS);
    f.log.entries.clear();

    // Nothing of ours moves: locking sends nothing.
    f.link.toggle_lock(Clock::now());
    QVERIFY(f.link.input_locked());
    f.link.move(Motion::East);
    f.link.toggle_tracking();
    f.link.step_slew_rate(1);
    f.link.focus_step(-1, Clock::now());
    f.link.stop(); // the release of the refused press: nothing moves, nothing to send
    QTRY_COMPARE_WITH_TIMEOUT(
        f.log.entries,
        (QStringList{"lock_changed(true)", "refused_while_locked", "refused_while_locked",
                     "refused_while_locked", "refused_while_locked", "stop_confirmed"}),
        LIMIT_MS);
    QTest::qWait(300);
    QCOMPARE(commands_read(f.server), before);

    // Another client moves the mount: a stop asked for while locked still goes.
    f.log.entries.clear();
    f.server.set_motion(QStringLiteral("TELESCOPE_MOTION_NS"), QStringLiteral("MOTION_NORTH"));
    QTRY_VERIFY_WITH_TIMEOUT(f.link.snapshot().mount.any_motion(), LIMIT_MS);
    f.link.stop();
    QTRY_COMPARE_WITH_TIMEOUT(f.log.entries, (QStringList{"stop_under_way", "stop_confirmed"}),
                              LIMIT_MS);
    QVERIFY(!f.server.moving());
    QCOMPARE(commands_read(f.server), before + 2); // both halves of the stop, nothing else

    f.log.entries.clear();
    f.link.toggle_lock(Clock::now());
    f.link.move(Motion::East);
    QTRY_COMPARE_WITH_TIMEOUT(
        f.log.entries, (QStringList{"lock_changed(false)", "direction_changed(EAST / RIGHT)"}),
        LIMIT_MS);
    QVERIFY(f.server.moving());
    f.link.stop();
    QTRY_VERIFY_WITH_TIMEOUT(!f.server.moving(), LIMIT_MS);
    diagnostics.finish();
}

void LinkOnSessionTest::locking_during_a_move_stops_it() {
    OptionsLink f{MotionOptions()};
    DiagnosticsCapture diagnostics;
    f.link.move(Motion::West);
    QTRY_COMPARE_WITH_TIMEOUT(f.log.entries, (QStringList{READY, WEST}), LIMIT_MS);
    QVERIFY(f.server.moving());

    f.link.toggle_lock(Clock::now());
    QTRY_COMPARE_WITH_TIMEOUT(
        f.log.entries,
        (QStringList{READY, WEST, "lock_changed(true)", "stop_under_way", "stop_confirmed"}),
        LIMIT_MS);
    QVERIFY(!f.server.moving());
    // The button's release that follows: the stop the lock made has been confirmed.
    f.link.stop();
    QTRY_COMPARE_WITH_TIMEOUT(f.log.entries.size(), 6, LIMIT_MS);
    QCOMPARE(f.log.entries.last(), QStringLiteral("stop_confirmed"));
    QCOMPARE(f.commands(QStringLiteral("TELESCOPE_MOTION_NS"), QStringLiteral("MOTION_NORTH"),
                        QStringLiteral("Off")),
             1);
    diagnostics.finish();
}

// A press just before the lock, its move queued behind a slow command: it never goes out.
void LinkOnSessionTest::locking_drops_a_move_still_queued() {
    OptionsLink f{MotionOptions()};
    DiagnosticsCapture diagnostics;
    f.move_and_stop();
    f.server.delay_replies(1000);
    f.link.toggle_tracking();
    QVERIFY(f.server.wait_for(
        [&] {
            return f.commands(QStringLiteral("TELESCOPE_TRACK_STATE"), QStringLiteral("TRACK_ON"),
                              QStringLiteral("On")) == 1;
        },
        LIMIT_MS));
    f.link.move(Motion::East);
    f.link.toggle_lock(Clock::now());
    f.server.delay_replies(0);
    QTRY_VERIFY_WITH_TIMEOUT(f.log.entries.contains(QStringLiteral("lock_changed(true)")),
                             LIMIT_MS);
    QTRY_VERIFY_WITH_TIMEOUT(!f.link.stop_pending(), LIMIT_MS);
    QTest::qWait(1500); // the tracking change answered, and whatever would follow it
    QCOMPARE(f.commands(QStringLiteral("TELESCOPE_MOTION_WE"), QStringLiteral("MOTION_EAST"),
                        QStringLiteral("On")),
             0);
    QVERIFY(!f.server.moving());
    diagnostics.finish();
}

void LinkOnSessionTest::lock_comes_by_itself_data() {
    QTest::addColumn<int>("after_ms");
    QTest::addColumn<bool>("hold");

    QTest::newRow("after the time without a request") << 400 << false;
    QTest::newRow("never while a move is held; then from its stop") << 400 << true;
    QTest::newRow("off: never") << 0 << false;
}

void LinkOnSessionTest::lock_comes_by_itself() {
    QFETCH(int, after_ms);
    QFETCH(bool, hold);

    MotionOptions options;
    options.lock_after = std::chrono::milliseconds(after_ms);
    OptionsLink f{options};
    DiagnosticsCapture diagnostics;
    const QStringList locked{"lock_changed(true)"};
    if (hold) {
        f.link.move(Motion::West);
        QTRY_COMPARE_WITH_TIMEOUT(f.log.entries.last(), WEST, LIMIT_MS);
        f.log.entries.clear();
        QTest::qWait(3 * after_ms);
        QCOMPARE(f.log.entries, QStringList());
    } else {
        f.log.entries.clear();
    }
    // Counted from the last request: the stop.
    const auto since = Clock::now();
    f.link.stop();
    if (after_ms == 0) {
        QTest::qWait(1500);
        QVERIFY(!f.log.entries.contains(locked.first()));
        QVERIFY(!f.link.input_locked());
        return;
    }
    QTRY_VERIFY_WITH_TIMEOUT(f.log.entries.contains(locked.first()), LIMIT_MS);
    // On time: the link's own wait ends when it is due, however quiet the session is.
    const double waited = seconds_since(since);
    QVERIFY2(waited >= after_ms / 1000.0 && waited < after_ms / 1000.0 + 3.0,
             qPrintable(QString::number(waited)));
    QVERIFY(f.link.input_locked());
    f.link.move(Motion::East);
    QTRY_COMPARE_WITH_TIMEOUT(f.log.entries.last(), QStringLiteral("refused_while_locked"),
                              LIMIT_MS);
    QVERIFY(!f.server.moving());
    diagnostics.finish();
}

// The wheel button pressed just before the lock came by itself: held on for the gesture, it
// leaves the lock on, as the user meant, and says so again.
void LinkOnSessionTest::gesture_during_which_the_lock_came_ends_locked() {
    MotionOptions options;
    options.lock_after = 400ms;
    OptionsLink f{options};
    DiagnosticsCapture diagnostics;
    f.log.entries.clear();
    f.link.stop(); // the first since the start: it goes out, and the wait counts from it
    const auto pressed = Clock::now() + 100ms;
    QTRY_VERIFY_WITH_TIMEOUT(f.log.entries.contains(QStringLiteral("lock_changed(true)")),
                             LIMIT_MS);
    f.link.toggle_lock(pressed);
    QVERIFY(f.link.input_locked());
    // Said again from whichever thread took the news first: the lock's own, whose report
    // reaches the log through this thread's event loop, or this one, whose reaches it at once.
    QTRY_COMPARE_WITH_TIMEOUT(f.log.entries.count(QStringLiteral("lock_changed(true)")), 2,
                              LIMIT_MS);
    f.link.move(Motion::West);
    QTRY_COMPARE_WITH_TIMEOUT(f.log.entries,
                              (QStringList{"stop_under_way", "stop_confirmed", "lock_changed(true)",
                                           "lock_changed(true)", "refused_while_locked"}),
                              LIMIT_MS);
    QVERIFY(!f.server.moving());
    // The next gesture unlocks.
    f.link.toggle_lock(Clock::now());
    QVERIFY(!f.link.input_locked());
    diagnostics.finish();
}

void LinkOnSessionTest::lock_is_told_while_the_link_waits_on_a_stop_data() {
    QTest::addColumn<bool>("by_itself");
    QTest::newRow("the gesture") << false;
    QTest::newRow("the lock that comes by itself") << true;
}

// The session stops answering, so the stop goes on connections of its own, which are held:
// the link's thread waits in the stop's step, and the lock is told all the same.
void LinkOnSessionTest::lock_is_told_while_the_link_waits_on_a_stop() {
    QFETCH(bool, by_itself);
    FakeMountServer server{MOUNT};
    auto owned = std::make_unique<HeldStopProxy>();
    HeldStopProxy& proxy = *owned;
    MountLink link(std::move(owned));
    LinkSignalLog log(link);
    MotionOptions options;
    options.lock_after = by_itself ? 300ms : 0ms;
    link.set_motion_options(options);
    link.check_mount(QStringLiteral("127.0.0.1"), server.port(), MOUNT);
    QTRY_COMPARE_WITH_TIMEOUT(log.entries, QStringList{READY}, LIMIT_MS);
    link.move(Motion::West);
    QTRY_COMPARE_WITH_TIMEOUT(log.entries, (QStringList{READY, WEST}), LIMIT_MS);
    DiagnosticsCapture diagnostics;
    server.stall_existing_connections();
    link.stop();
    QTRY_VERIFY_WITH_TIMEOUT(proxy.held(), LIMIT_MS);
    if (!by_itself)
        link.toggle_lock(Clock::now());
    QTRY_VERIFY_WITH_TIMEOUT(log.entries.contains(QStringLiteral("lock_changed(true)")), LIMIT_MS);
    QVERIFY(proxy.held());
    QCOMPARE(log.entries, (QStringList{READY, WEST, "stop_under_way", "lock_changed(true)"}));
    QVERIFY(link.stop_pending());

    proxy.release();
    server.unstall();
    QTRY_VERIFY_WITH_TIMEOUT(log.entries.contains(QStringLiteral("stop_confirmed")), 3 * LIMIT_MS);
    QVERIFY(!server.moving());
    QVERIFY(link.input_locked());
    diagnostics.finish();
}

QTEST_GUILESS_MAIN(LinkOnSessionTest)
#include "test_link_on_session.moc"
