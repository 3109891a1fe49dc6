// Bounds that hold whatever the server sends. A server that floods the connection with
// valid updates must not hold a stop, an abort, a move, a wait or a read past its own
// limit; a session that fails as soon as it is up backs off instead of reconnecting at
// once, and says so once; and a start against a server that cannot be followed names what
// the server sent (or that it sent nothing), not a server that could not be reached.
// Reopening the session against a server whose connect stalls never holds up the stop's
// own retries.

#include "indi/ekos_mount_proxy.h"
#include "indi/indi_commands.h"
#include "indi/indi_session.h"
#include "mount/mount_link.h"
#include "tests/mount/link_signal_log.h"
#include "tests/support/indi/diagnostics_capture.h"
#include "tests/support/indi/recording_indi_server.h"
#include "tests/support/indi/scripted_indi_server.h"

#include <QtTest>
#include <chrono>
#include <mutex>
#include <poll.h>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Milliseconds = std::chrono::milliseconds;

const QString MOUNT = QStringLiteral("Mount One");
// Room above each bound: an order of magnitude above what load adds, and far below the
// flood, which the old waits sat through whole.
constexpr Milliseconds MARGIN{1500};
constexpr Milliseconds FLOOD_FOR{8000};
constexpr int LIMIT_MS = 10000;

QByteArray switch_vector(const char* property, const char* members) {
    return QByteArray("<defSwitchVector device=\"Mount One\" name=\"") + property +
           "\" state=\"Idle\" perm=\"rw\" rule=\"OneOfMany\">" + members + "</defSwitchVector>\n";
}

// The mount's first definitions, moving west, closed by the answer to the named query.
QByteArray definitions() {
    const QByteArray connection =
        switch_vector("CONNECTION", "<defSwitch name=\"CONNECT\">On</defSwitch>"
                                    "<defSwitch name=\"DISCONNECT\">Off</defSwitch>");
    return connection +
           switch_vector("TELESCOPE_MOTION_NS",
                         "<defSwitch name=\"MOTION_NORTH\">Off</defSwitch>"
                         "<defSwitch name=\"MOTION_SOUTH\">Off</defSwitch>") +
           switch_vector("TELESCOPE_MOTION_WE", "<defSwitch name=\"MOTION_WEST\">On</defSwitch>"
                                                "<defSwitch name=\"MOTION_EAST\">Off</defSwitch>") +
           connection;
}

// About 16 KiB of the mount's coordinates, as a driver sends them while it moves.
QByteArray coordinate_burst(const char* kind) {
    QByteArray burst;
    for (int i = 0; burst.size() < 16 * 1024; ++i) {
        burst += QByteArray("<") + kind +
                 "NumberVector device=\"Mount One\" name=\"EQUATORIAL_EOD_COORD\" state=\"Busy\">"
                 "<oneNumber name=\"RA\">" +
                 QByteArray::number(5 + i * 1e-4, 'f', 6) +
                 "</oneNumber><oneNumber name=\"DEC\">-12.5</oneNumber></" + kind +
                 "NumberVector>\n";
    }
    return burst;
}

// Waits for the client's first bytes (its query), at most a second.
void await_query(int fd, ScriptedIndiServer& server) {
    pollfd entry{fd, POLLIN, 0};
    ::poll(&entry, 1, 1000);
    server.drain(fd);
}

// Answers nothing the client asks, and sends `burst` at full speed for FLOOD_FOR.
ScriptedIndiServer::Script flood(const QByteArray& burst) {
    return [burst](int fd, ScriptedIndiServer& server) {
        await_query(fd, server);
        const auto end = Clock::now() + FLOOD_FOR;
        if (!server.send_all(fd, definitions()))
            return;
        while (Clock::now() < end && server.drain(fd) && server.send_all(fd, burst)) {
        }
        server.hold(fd);
    };
}

Milliseconds since(Clock::time_point start) {
    return std::chrono::duration_cast<Milliseconds>(Clock::now() - start);
}

enum class Wait { Stop, Abort, Move, Until, ReadToEnd };

// A stop's own connections that fail at once, each send's time kept.
class FailingProxy : public EkosMountProxy {
public:
    MountAnswer send_indi_command(const QString&) override {
        std::lock_guard<std::mutex> lock(mutex);
        sent_at.push_back(Clock::now());
        return {MountAnswer::Kind::Failed};
    }
    std::vector<Clock::time_point> sends() {
        std::lock_guard<std::mutex> lock(mutex);
        return sent_at;
    }

    std::mutex mutex;
    std::vector<Clock::time_point> sent_at;
};

} // namespace

Q_DECLARE_METATYPE(Wait)

class TrafficBoundsTest : public QObject {
    Q_OBJECT

private slots:
    void waits_end_at_their_deadline_under_a_flood_data();
    void waits_end_at_their_deadline_under_a_flood();
    void link_stop_and_check_keep_their_bounds_under_a_flood();
    void a_session_that_fails_once_up_backs_off();
    void reopening_the_session_yields_to_the_stops_retries();
    void start_names_what_the_server_sent_data();
    void start_names_what_the_server_sent();
};

void TrafficBoundsTest::waits_end_at_their_deadline_under_a_flood_data() {
    QTest::addColumn<Wait>("wait");
    QTest::addColumn<int>("limit_ms");
    const int stop_limit = int(RoundTripEstimate::MAX_STOP_LIMIT.count());
    const int command_limit = int(MountLink::COMMAND_ANSWER_LIMIT.count());
    QTest::newRow("the stop on the session") << Wait::Stop << stop_limit;
    QTest::newRow("the abort on the session") << Wait::Abort << stop_limit;
    QTest::newRow("a move on the session") << Wait::Move << command_limit;
    QTest::newRow("a wait for the mount's state") << Wait::Until << 1000;
    QTest::newRow("a one-shot connection's read to the end") << Wait::ReadToEnd << 1000;
}

void TrafficBoundsTest::waits_end_at_their_deadline_under_a_flood() {
    QFETCH(Wait, wait);
    QFETCH(int, limit_ms);
    const Milliseconds limit(limit_ms);
    ScriptedIndiServer server(flood(coordinate_burst("set")));

    if (wait == Wait::ReadToEnd) {
        TcpSocket socket;
        QVERIFY(socket.connect_to(QStringLiteral("127.0.0.1"), server.port(), 1s).done());
        QVERIFY(socket.write_all(indi_commands::stop_xml(MOUNT).toUtf8(), 1s).done());
        const auto started = Clock::now();
        QCOMPARE(socket.read_to_end(limit).status, SocketResult::Status::TimedOut);
        QVERIFY2(since(started) < limit + MARGIN,
                 qPrintable(QString::number(since(started).count())));
        return;
    }

    IndiSession session;
    session.set_target({QStringLiteral("127.0.0.1"), server.port(), MOUNT});
    QVERIFY(session.open().done());
    QCOMPARE(session
                 .wait_until([&] { return session.phase() == IndiSession::Phase::Ready; },
                             Clock::now() + 5s)
                 .kind,
             MountAnswer::Kind::Confirmed);
    QVERIFY(session.mount().any_motion());

    const auto started = Clock::now();
    MountAnswer answer = MountAnswer::Kind::Confirmed;
    if (wait == Wait::Until) {
        answer = session.wait_until([] { return false; }, started + limit);
    } else {
        CommandCheck check = wait == Wait::Stop    ? CommandCheck::stop()
                             : wait == Wait::Abort ? CommandCheck::abort()
                                                   : CommandCheck::move(Motion::North);
        const QString xml = wait == Wait::Stop    ? indi_commands::stop_xml(MOUNT)
                            : wait == Wait::Abort ? indi_commands::abort_xml(MOUNT)
                                                  : indi_commands::move_xml(MOUNT, Motion::North);
        answer = session.command(xml.toUtf8(), check, limit);
    }
    const Milliseconds waited = since(started);
    QCOMPARE(answer.kind, MountAnswer::Kind::NoAnswer);
    QVERIFY2(waited >= limit - 10ms && waited < limit + MARGIN,
             qPrintable(QString::number(waited.count())));
    // Flooded, not dead: the session goes on.
    QCOMPARE(session.phase(), IndiSession::Phase::Ready);
}

void TrafficBoundsTest::link_stop_and_check_keep_their_bounds_under_a_flood() {
    // Definitions that never end: the start ends at its own limit all the same.
    {
        ScriptedIndiServer server(flood(coordinate_burst("def")));
        MountLink link;
        LinkSignalLog log(link);
        const auto started = Clock::now();
        link.check_mount(QStringLiteral("127.0.0.1"), server.port(), MOUNT);
        QTRY_COMPARE_WITH_TIMEOUT(log.entries.size(), 1, int((FLOOD_FOR + MARGIN).count()));
        QVERIFY2(since(started) < MountLink::CHECK_LIMIT + MARGIN,
                 qPrintable(QString::number(since(started).count())));
        QCOMPARE(log.entries.first(), QStringLiteral("mount_checked(ready)"));
    }
    // A stop that nothing answers, on the session or on the stop's own connections (which
    // the server floods too): the first round ends within the session's bound and two
    // one-shot sends, and the link says the stop is not confirmed yet.
    ScriptedIndiServer server(flood(coordinate_burst("set")));
    MountLink link;
    LinkSignalLog log(link);
    link.check_mount(QStringLiteral("127.0.0.1"), server.port(), MOUNT);
    QTRY_COMPARE_WITH_TIMEOUT(log.entries, QStringList{"mount_checked(ready)"}, LIMIT_MS);
    DiagnosticsCapture diagnostics;
    const auto started = Clock::now();
    link.stop();
    QTRY_VERIFY_WITH_TIMEOUT(log.entries.contains(QStringLiteral("stop_unconfirmed")),
                             int((FLOOD_FOR + MARGIN).count()));
    const Milliseconds bound =
        RoundTripEstimate::MAX_STOP_LIMIT + 2 * EkosMountProxy::SOCKET_TIMEOUT + MARGIN;
    QVERIFY2(since(started) < bound, qPrintable(QString::number(since(started).count())));
    // Flooded, not dead: the session was kept.
    QCOMPARE(link.snapshot().link, LinkStatus::Connected);
    diagnostics.finish();
}

void TrafficBoundsTest::a_session_that_fails_once_up_backs_off() {
    // Ready, then gone: the server closes after its first definitions, every time.
    ScriptedIndiServer server([](int fd, ScriptedIndiServer& server) {
        await_query(fd, server);
        server.send_all(fd, definitions());
    });
    DiagnosticsCapture diagnostics;
    MountLink link;
    LinkSignalLog log(link);
    link.check_mount(QStringLiteral("127.0.0.1"), server.port(), MOUNT);
    QTRY_COMPARE_WITH_TIMEOUT(log.entries.size(), 1, LIMIT_MS);
    const int before = server.accepted_count();
    QTest::qWait(4000);
    // The back-off's doubling from 250 ms allows 5 attempts in 4 s (at once, then after
    // 0.25, 0.5, 1 and 2 s), and at its longest 8 a minute; reconnecting at once on each
    // failure made hundreds.
    const int made = server.accepted_count() - before;
    QVERIFY2(made <= 8, qPrintable(QString::number(made)));
    const QStringList printed = diagnostics.finish();
    const QString cause =
        QStringLiteral("INDI session (127.0.0.1:%1): the server closed the connection")
            .arg(server.port());
    QVERIFY2(printed.contains(cause), qPrintable(printed.join('\n')));
    // One line per change of cause: a failure said once is not said again until another
    // came between (which a loaded machine can bring, such as a subscription that timed
    // out), so never more lines than failures.
    for (int i = 1; i < printed.size(); ++i)
        QVERIFY2(printed[i] != printed[i - 1], qPrintable(printed.join('\n')));
    QVERIFY2(printed.size() <= made + 1, qPrintable(printed.join('\n')));
}

void TrafficBoundsTest::reopening_the_session_yields_to_the_stops_retries() {
    // Every connect to this server stalls for the whole of its time-out, and every stop
    // fails at once: the stop is tried again each RETRY_INTERVAL, while the session keeps
    // trying to reopen in between.
    RecordingIndiServer server(RecordingIndiServer::Mode::NeverAccept);
    auto owned = std::make_unique<FailingProxy>();
    FailingProxy& proxy = *owned;
    MountLink link(std::move(owned));
    LinkSignalLog log(link);
    DiagnosticsCapture diagnostics;
    link.check_mount(QStringLiteral("127.0.0.1"), server.port(), MOUNT);
    QTRY_COMPARE_WITH_TIMEOUT(log.entries.size(), 1, LIMIT_MS);
    link.stop();
    QTest::qWait(8000);
    const std::vector<Clock::time_point> sends = proxy.sends();
    QVERIFY2(sends.size() >= 8, qPrintable(QString::number(sends.size())));
    // Two halves a try; a try due while the session reopened would have waited for its
    // connect, up to a second more.
    for (size_t i = 2; i + 1 < sends.size(); i += 2) {
        const auto gap = std::chrono::duration_cast<Milliseconds>(sends[i] - sends[i - 2]);
        QVERIFY2(gap < LinkSchedule::RETRY_INTERVAL + 500ms,
                 qPrintable(QString::number(gap.count())));
    }
    diagnostics.finish();
}

void TrafficBoundsTest::start_names_what_the_server_sent_data() {
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("then_close");
    QTest::addColumn<QString>("error");

    QByteArray huge = definitions().left(definitions().indexOf('\n') + 1) +
                      "<defTextVector device=\"Mount One\" name=\"HUGE\"><defText name=\"T\">";
    huge += QByteArray(2 << 20, 'x');
    QTest::newRow("what is not INDI") << QByteArray("HTTP/1.1 400 Bad Request\r\n\r\n") << false
                                      << "the server sent something that is not INDI XML";
    QTest::newRow("an element past the bound")
        << huge << false << "the server sent a message larger than 1024 KiB";
    QTest::newRow("a close at once") << QByteArray() << true << "the server closed the connection";
    QTest::newRow("nothing at all")
        << QByteArray() << false << "the server answered nothing within *";
}

void TrafficBoundsTest::start_names_what_the_server_sent() {
    QFETCH(QByteArray, reply);
    QFETCH(bool, then_close);
    QFETCH(QString, error);

    ScriptedIndiServer server([&](int fd, ScriptedIndiServer& server) {
        await_query(fd, server);
        if (!server.send_all(fd, reply) || then_close)
            return;
        server.hold(fd);
    });
    DiagnosticsCapture diagnostics;
    MountLink link;
    LinkSignalLog log(link);
    link.check_mount(QStringLiteral("127.0.0.1"), server.port(), MOUNT);
    QTRY_COMPARE_WITH_TIMEOUT(log.entries.size(), 1, LIMIT_MS);
    QCOMPARE(log.entries.first(), QStringLiteral("mount_checked(server fault)"));
    if (error.endsWith('*'))
        QVERIFY2(log.last_check.error.startsWith(error.chopped(1)),
                 qPrintable(log.last_check.error));
    else
        QCOMPARE(log.last_check.error, error);
    QVERIFY(log.last_check.devices.isEmpty());
    diagnostics.finish();
}

QTEST_GUILESS_MAIN(TrafficBoundsTest)
#include "test_traffic_bounds.moc"
