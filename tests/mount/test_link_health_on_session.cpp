// The link's health on its live session with FakeMountServer: the smoothed round trip in the
// snapshot, measured while the driver talks on its own too; a link turned poor by a slow
// path or by a slow stop, told once per change, in the snapshot as well, but not by a slow
// driver, by one slow first answer, nor by the guide pulse a stop waits for; the cap on the
// rate while it is poor, which brings a faster rate down and stops the wheel there, and is
// lifted without a change of rate when the link is good again; and the round trip of a
// server that answers no ping, measured by asking the driver, at most every ten seconds.

#include "mount/hand_rates.h"
#include "mount/mount_link.h"
#include "tests/mount/link_signal_log.h"
#include "tests/support/indi/diagnostics_capture.h"
#include "tests/support/indi/fake_mount_server.h"

#include <QTimer>
#include <QtTest>
#include <algorithm>
#include <chrono>
#include <functional>

namespace {

using namespace std::chrono_literals;
using Cause = LinkHealthReport::Cause;

const QString MOUNT = QStringLiteral("Mount One");
const QString READY = QStringLiteral("mount_checked(ready)");
constexpr int LIMIT_MS = 10000;
// The smoothed round trip follows a change over several samples, one every two seconds
// while the link is idle: generous, for a loaded machine.
constexpr int HEALTH_LIMIT_MS = 60000;
// The fake mount's rates: "1x" Guide, "2x" Centering, "3x" Find (on at the start), "4x" Max.
constexpr int CENTERING = 1;
constexpr int FIND = 2;

// A link on FakeMountServer's mount with the user's options, its reports logged, each change
// of its health as well, once the server is ready as `prepare` leaves it.
struct HealthLink {
    explicit HealthLink(const MotionOptions& options,
                        const std::function<void(FakeMountServer&)>& prepare = {})
        : log(link) {
        QObject::connect(&link, &MountLink::link_health_changed, &receiver,
                         [this](const LinkHealthReport& report) { changes << report; });
        link.set_motion_options(options);
        if (prepare)
            prepare(server);
        link.check_mount(QStringLiteral("127.0.0.1"), server.port(), MOUNT);
        if (!QTest::qWaitFor([this] { return !log.entries.isEmpty(); }, LIMIT_MS) ||
            log.entries.first() != READY)
            qFatal("no session with the fake mount: %s", qPrintable(log.entries.join(", ")));
        // A driver that talks on its own several times a second, as the simulator does
        // with its position: the round trip is measured all the same.
        chatter.setInterval(250);
        QObject::connect(&chatter, &QTimer::timeout, &receiver,
                         [this] { server.send_message(QStringLiteral("tick")); });
        chatter.start();
    }

    int rate_reports() const {
        return int(std::count_if(log.entries.begin(), log.entries.end(), [](const QString& entry) {
            return entry.startsWith(QLatin1String("slew_rate_changed("));
        }));
    }
    // Steps the wheel and waits until the link has answered it.
    bool step_rate(int step) {
        const int before = rate_reports();
        link.step_slew_rate(step);
        return QTest::qWaitFor([&] { return rate_reports() > before; }, LIMIT_MS);
    }
    int received(const QString& kind, const QString& name = QString()) const {
        const QList<FakeMountServer::Received> all = server.received();
        return int(std::count_if(all.begin(), all.end(), [&](const auto& element) {
            return element.kind == kind && (name.isNull() || element.name == name);
        }));
    }

    FakeMountServer server{MOUNT};
    MountLink link;
    LinkSignalLog log;
    QObject receiver;
    QList<LinkHealthReport> changes;
    QTimer chatter;
};

MotionOptions options_with(std::chrono::milliseconds round_trip, std::chrono::milliseconds stop,
                           bool cap) {
    MotionOptions options;
    options.poor_link_round_trip = round_trip;
    options.poor_link_stop = stop;
    options.cap_rate_on_poor_link = cap;
    return options;
}

} // namespace

class LinkHealthOnSessionTest : public QObject {
    Q_OBJECT

private slots:
    void slow_path_makes_the_link_poor_and_the_cap_holds_the_rate();
    void slow_driver_is_no_poor_link();
    void one_slow_first_answer_is_no_poor_link();
    void slow_stop_makes_the_link_poor_until_a_stop_in_time();
    void stop_waiting_for_a_guide_pulse_is_not_slow();
    void another_server_starts_with_its_own_round_trip();
    void server_without_pings_is_asked_at_most_every_ten_seconds();
};

void LinkHealthOnSessionTest::slow_path_makes_the_link_poor_and_the_cap_holds_the_rate() {
    HealthLink fixture(options_with(300ms, 10000ms, true));
    MountLink& link = fixture.link;
    FakeMountServer& server = fixture.server;
    QTRY_VERIFY_WITH_TIMEOUT(link.snapshot().round_trip.has_value(), LIMIT_MS);
    // Loopback, however busy the machine.
    QVERIFY2(*link.snapshot().round_trip < 240ms,
             qPrintable(QString::number(link.snapshot().round_trip->count())));
    QVERIFY(!link.snapshot().health.poor());
    QCOMPARE(server.slew_rate_index(), FIND);

    server.delay_link(1000);
    QTRY_COMPARE_WITH_TIMEOUT(fixture.changes.size(), 1, HEALTH_LIMIT_MS);
    QCOMPARE(fixture.changes.first().cause, Cause::RoundTrip);
    QVERIFY(fixture.changes.first().round_trip > 300ms);
    // The link selects the cap, as for any change of rate.
    QTRY_COMPARE_WITH_TIMEOUT(server.slew_rate_index(), CENTERING, LIMIT_MS);
    QTRY_VERIFY_WITH_TIMEOUT(
        fixture.log.entries.contains(QStringLiteral("slew_rate_changed(Centering)")), LIMIT_MS);
    // The wheel stops at the cap, and goes down from it as ever.
    QVERIFY(fixture.step_rate(+1));
    QCOMPARE(server.slew_rate_index(), CENTERING);
    QVERIFY(fixture.step_rate(-1));
    QCOMPARE(server.slew_rate_index(), 0);
    QVERIFY(fixture.step_rate(+1));
    QCOMPARE(server.slew_rate_index(), CENTERING);
    // Still poor, still told once, and the snapshot says why.
    const MountSnapshot poor = link.snapshot();
    QCOMPARE(poor.health.cause, Cause::RoundTrip);
    QCOMPARE(poor.health.round_trip, *poor.round_trip);
    QVERIFY(*poor.round_trip > 240ms);
    QCOMPARE(fixture.changes.size(), 1);

    server.delay_link(0);
    QTRY_COMPARE_WITH_TIMEOUT(fixture.changes.size(), 2, HEALTH_LIMIT_MS);
    QVERIFY(!fixture.changes.last().poor());
    QVERIFY(!link.snapshot().health.poor());
    QVERIFY(*link.snapshot().round_trip <= 240ms);
    // Good again, the rate stays where it is; the wheel goes past the cap again.
    QTest::qWait(500);
    QCOMPARE(server.slew_rate_index(), CENTERING);
    QVERIFY(fixture.step_rate(+1));
    QCOMPARE(server.slew_rate_index(), FIND);
    QCOMPARE(fixture.changes.size(), 2);
}

// The server's own ping measures the link: a driver that takes a second over every answer
// (a question for its CONNECTION as much as a command) leaves it good, and still answers.
void LinkHealthOnSessionTest::slow_driver_is_no_poor_link() {
    HealthLink fixture(options_with(300ms, 10000ms, true));
    MountLink& link = fixture.link;
    FakeMountServer& server = fixture.server;
    server.delay_replies(1000);
    const int pings = fixture.received(QStringLiteral("pingRequest"));
    // Five probes: a round trip taken from the driver's answers would be over its limit by
    // the third.
    QTest::qWait(5 * int(IndiSession::ROUND_TRIP_PROBE_INTERVAL.count()));
    QVERIFY(fixture.received(QStringLiteral("pingRequest")) >= pings + 3);
    QVERIFY(fixture.step_rate(-1));
    QCOMPARE(server.slew_rate_index(), CENTERING);
    QVERIFY(fixture.changes.isEmpty());
    QVERIFY2(*link.snapshot().round_trip < 240ms,
             qPrintable(QString::number(link.snapshot().round_trip->count())));
    // Nothing but the session's start asked the driver anything.
    QCOMPARE(fixture.received(QStringLiteral("getProperties"), QStringLiteral("CONNECTION")), 1);
}

// The first answer takes 2 s (the path woke up, the server was busy), every later one a
// moment: the link is good all along, and the cap leaves the rate alone.
void LinkHealthOnSessionTest::one_slow_first_answer_is_no_poor_link() {
    HealthLink fixture(options_with(300ms, 10000ms, true),
                       [](FakeMountServer& server) { server.delay_next_ping_reply(2000); });
    MountLink& link = fixture.link;
    FakeMountServer& server = fixture.server;
    // The first ping goes out as the session becomes ready, the next once it is answered.
    QTRY_VERIFY_WITH_TIMEOUT(link.snapshot().round_trip.has_value(), LIMIT_MS);
    QVERIFY(fixture.received(QStringLiteral("pingRequest")) >= 3);
    QVERIFY2(*link.snapshot().round_trip < 240ms,
             qPrintable(QString::number(link.snapshot().round_trip->count())));
    QTest::qWait(2 * int(IndiSession::ROUND_TRIP_PROBE_INTERVAL.count()));
    QVERIFY(fixture.changes.isEmpty());
    QVERIFY(!link.snapshot().health.poor());
    QCOMPARE(server.slew_rate_index(), FIND);
}

void LinkHealthOnSessionTest::slow_stop_makes_the_link_poor_until_a_stop_in_time() {
    // The round trip's limit out of reach: only the stop counts. No cap.
    HealthLink fixture(options_with(5000ms, 300ms, false));
    MountLink& link = fixture.link;
    FakeMountServer& server = fixture.server;
    const auto move_and_stop = [&] {
        const int confirmed = fixture.log.entries.count(QStringLiteral("stop_confirmed"));
        link.move(Motion::West);
        QTRY_VERIFY_WITH_TIMEOUT(server.moving(), LIMIT_MS);
        link.stop();
        QTRY_COMPARE_WITH_TIMEOUT(fixture.log.entries.count(QStringLiteral("stop_confirmed")),
                                  confirmed + 1, LIMIT_MS);
    };

    move_and_stop();
    QVERIFY(fixture.changes.isEmpty());
    // The driver takes a second to answer: the stop is confirmed late.
    link.move(Motion::West);
    QTRY_VERIFY_WITH_TIMEOUT(server.moving(), LIMIT_MS);
    server.delay_replies(1000);
    link.stop();
    QTRY_COMPARE_WITH_TIMEOUT(fixture.changes.size(), 1, LIMIT_MS);
    QCOMPARE(fixture.changes.first().cause, Cause::SlowStop);
    QVERIFY2(fixture.changes.first().stop_took >= 900ms,
             qPrintable(QString::number(fixture.changes.first().stop_took.count())));
    QCOMPARE(link.snapshot().health.cause, Cause::SlowStop);
    // Without the cap nothing changes the rate.
    QCOMPARE(server.slew_rate_index(), FIND);
    QVERIFY(!fixture.log.entries.join(' ').contains(QLatin1String("slew_rate_changed")));

    // What the driver said meanwhile still comes a second late, and in order: the next stop's
    // answer would wait behind it.
    server.delay_replies(0);
    QTest::qWait(1500);
    // The cap chosen while the link is poor brings the rate down at once.
    link.set_motion_options(options_with(5000ms, 300ms, true));
    QTRY_COMPARE_WITH_TIMEOUT(server.slew_rate_index(), CENTERING, LIMIT_MS);
    QCOMPARE(fixture.changes.size(), 1);
    move_and_stop();
    QTRY_COMPARE_WITH_TIMEOUT(fixture.changes.size(), 2, LIMIT_MS);
    QVERIFY(!fixture.changes.last().poor());
    QVERIFY(!link.snapshot().health.poor());
}

// At the guide-pulse step the stop turns both axes off at once, and its confirmation waits
// for the last pulse to end by itself: the stop's time is the axes', and is not slow.
void LinkHealthOnSessionTest::stop_waiting_for_a_guide_pulse_is_not_slow() {
    MotionOptions options = options_with(5000ms, 500ms, false);
    options.guide_pulse = 2000ms;
    HealthLink fixture(options);
    MountLink& link = fixture.link;
    FakeMountServer& server = fixture.server;
    for (int step = 0; step < 4; ++step)
        QVERIFY(fixture.step_rate(-1));
    QCOMPARE(fixture.log.entries.last(),
             QStringLiteral("slew_rate_changed(%1)").arg(QLatin1String(GUIDE_PULSES_LABEL)));
    link.move(Motion::West);
    QTRY_VERIFY_WITH_TIMEOUT(server.guiding(), LIMIT_MS);
    const auto asked = std::chrono::steady_clock::now();
    link.stop();
    QTRY_VERIFY_WITH_TIMEOUT(fixture.log.entries.contains(QStringLiteral("stop_confirmed")),
                             LIMIT_MS);
    // Confirmed only once the pulse had ended, past the stop's limit.
    QVERIFY(std::chrono::steady_clock::now() - asked > options.poor_link_stop);
    QVERIFY(!server.guiding());
    QTest::qWait(200);
    QVERIFY(fixture.changes.isEmpty());
    QVERIFY(!link.snapshot().health.poor());
}

// What the link measured of one server says nothing of the next one's.
void LinkHealthOnSessionTest::another_server_starts_with_its_own_round_trip() {
    HealthLink fixture(options_with(300ms, 1000ms, false));
    MountLink& link = fixture.link;
    fixture.server.delay_link(1000);
    QTRY_VERIFY_WITH_TIMEOUT(link.snapshot().health.poor(), HEALTH_LIMIT_MS);

    FakeMountServer other(MOUNT);
    link.check_mount(QStringLiteral("127.0.0.1"), other.port(), MOUNT);
    QTRY_COMPARE_WITH_TIMEOUT(fixture.log.entries.count(READY), 2, LIMIT_MS);
    QTRY_VERIFY_WITH_TIMEOUT(link.snapshot().round_trip.has_value(), LIMIT_MS);
    const MountSnapshot snapshot = link.snapshot();
    QVERIFY2(*snapshot.round_trip < 240ms,
             qPrintable(QString::number(snapshot.round_trip->count())));
    QVERIFY(!snapshot.health.poor());
    QCOMPARE(fixture.changes.size(), 1);
}

// A server older than indiserver 1.9.7 answers no ping: the link asks the driver for its
// CONNECTION instead, as often as every other client of the server can bear, and takes the
// driver's answers to commands as well, so that the round trip is known once it has three.
void LinkHealthOnSessionTest::server_without_pings_is_asked_at_most_every_ten_seconds() {
    DiagnosticsCapture diagnostics;
    HealthLink fixture(options_with(300ms, 10000ms, false),
                       [](FakeMountServer& server) { server.answer_pings(false); });
    MountLink& link = fixture.link;
    const QString question = QStringLiteral("CONNECTION");
    const auto questions = [&] {
        return fixture.received(QStringLiteral("getProperties"), question);
    };
    // Two commands, then the question once the first ping has gone unanswered.
    QVERIFY(fixture.step_rate(-1));
    QVERIFY(fixture.step_rate(+1));
    QTRY_COMPARE_WITH_TIMEOUT(questions(), 2, LIMIT_MS); // the session's start's, then the probe's
    const auto first = std::chrono::steady_clock::now();
    QTRY_VERIFY_WITH_TIMEOUT(link.snapshot().round_trip.has_value(), LIMIT_MS);
    QVERIFY(!link.snapshot().health.poor());
    QTRY_COMPARE_WITH_TIMEOUT(questions(), 3, 2 * LIMIT_MS);
    const auto between = std::chrono::steady_clock::now() - first;
    QVERIFY2(between > IndiSession::QUESTION_PROBE_INTERVAL - 500ms,
             qPrintable(QString::number(
                 std::chrono::duration_cast<std::chrono::milliseconds>(between).count())));
    QCOMPARE(fixture.received(QStringLiteral("pingRequest")), 1);
    const QStringList printed = diagnostics.finish();
    QVERIFY2(printed.contains(QStringLiteral("INDI session (127.0.0.1:%1): the server answers no "
                                             "ping: the round trip is measured by asking the "
                                             "driver, every 10 s")
                                  .arg(fixture.server.port())),
             qPrintable(printed.join('\n')));
}

QTEST_MAIN(LinkHealthOnSessionTest)
#include "test_link_health_on_session.moc"
