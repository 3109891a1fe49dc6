// The mount link's thread against a stand-in INDI server that speaks only the fallback's
// way, a connection per command: what the link reports, in which order, and which
// connections reach the server, when stops are lost, ignored or break off a move still
// under way, and how the program's last stop ends.

#include "indi/ekos_mount_proxy.h"
#include "mount/mount_link.h"
#include "tests/mount/link_signal_log.h"
#include "tests/support/indi/diagnostics_capture.h"
#include "tests/support/indi/recording_indi_server.h"
#include "tests/ui/gui_test_support.h"

#include <QtTest>
#include <atomic>
#include <chrono>
#include <memory>
#include <optional>

Q_DECLARE_METATYPE(Motion)

// Which stand-in server the link is pointed at; none: a port where nothing listens.
using Server = std::optional<RecordingIndiServer::Mode>;
Q_DECLARE_METATYPE(Server)

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

const QString WEST = QStringLiteral("direction_changed(WEST / LEFT)");
const QString ABORT = QStringLiteral("TELESCOPE_ABORT_MOTION ABORT=On");

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

const Server RECORDING = RecordingIndiServer::Mode::Record;
const Server NO_SERVER = std::nullopt;

// A link pointed at a stand-in server, or at a port where nothing listens, with its
// reports logged.
struct LinkFixture {
    explicit LinkFixture(Server mode = RECORDING)
        : server(mode ? std::make_unique<RecordingIndiServer>(*mode) : nullptr)
        , link(std::make_unique<EkosMountProxy>(QStringLiteral("127.0.0.1"),
                                                server ? server->port() : unused_loopback_port()))
        , log(link) {}

    // What a held button does: the move, until the server has it.
    void move_west() {
        link.move(Motion::West);
        QTRY_COMPARE(log.entries, QStringList{WEST});
    }

    // The short form of every connection the server saw end, once there are `count`.
    QStringList received(int count) const {
        server->wait_for_messages(count, 5000);
        return summarize(server->messages());
    }

    const std::unique_ptr<RecordingIndiServer> server;
    MountLink link;
    LinkSignalLog log;
};

} // namespace

class MountLinkTest : public QObject {
    Q_OBJECT

private slots:
    void release_after_a_move_data();
    void release_after_a_move();
    void lost_stops_are_sent_until_acknowledged();
    void stop_that_does_not_halt_ends_in_an_abort();
    void read_back_without_an_answer_confirms_nothing();
    void held_move_is_broken_off_by_a_stop();
    void tracking_and_rate_need_the_mount_s_state();
    void finish_data();
    void finish();
};

void MountLinkTest::release_after_a_move_data() {
    QTest::addColumn<Motion>("motion");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");

    QTest::newRow("west") << Motion::West << "WEST / LEFT" << MOVE_WEST;
    QTest::newRow("east") << Motion::East << "EAST / RIGHT"
                          << "TELESCOPE_MOTION_WE MOTION_EAST=On MOTION_WEST=Off";
    QTest::newRow("north") << Motion::North << "NORTH / UP"
                           << "TELESCOPE_MOTION_NS MOTION_NORTH=On MOTION_SOUTH=Off";
    QTest::newRow("south") << Motion::South << "SOUTH / DOWN"
                           << "TELESCOPE_MOTION_NS MOTION_SOUTH=On MOTION_NORTH=Off";
}

void MountLinkTest::release_after_a_move() {
    QFETCH(Motion, motion);
    QFETCH(QString, text);
    QFETCH(QString, message);

    LinkFixture f;
    f.link.move(motion);
    const QString moved = QStringLiteral("direction_changed(%1)").arg(text);
    QTRY_COMPARE(f.log.entries, QStringList{moved});
    QVERIFY(f.server->mount_moving());

    f.link.stop();
    QTRY_COMPARE(f.log.entries, (QStringList{moved, "stop_under_way", "stop_confirmed"}));
    // Confirmed from the mount's own state, read back after both halves of the stop.
    QCOMPARE(f.received(4), (QStringList{message, STOP_NS, STOP_WE, MOTION_QUERY}));
    QVERIFY(!f.server->mount_moving());
    QCOMPARE(f.server->accepted_count(), 4);
}

void MountLinkTest::lost_stops_are_sent_until_acknowledged() {
    LinkFixture f;
    f.move_west();
    // Both halves of the first stop are read and never acknowledged.
    f.server->swallow_stops(2);
    f.link.stop();

    QTRY_COMPARE_WITH_TIMEOUT(
        f.log.entries, (QStringList{WEST, "stop_under_way", "stop_unconfirmed", "stop_confirmed"}),
        10000);
    // The client reset the unacknowledged connections: nothing of them can reach the
    // mount after the stop that was sent again.
    QTRY_COMPARE(f.server->client_resets(), 2);
    QCOMPARE(f.server->swallowed_count(), 2);
    QCOMPARE(f.received(4), (QStringList{MOVE_WEST, STOP_NS, STOP_WE, MOTION_QUERY}));
    QCOMPARE(f.server->accepted_count(), 6);
    QVERIFY(!f.server->mount_moving());
}

void MountLinkTest::stop_that_does_not_halt_ends_in_an_abort() {
    LinkFixture f;
    f.server->ignore_stops(true);
    f.move_west();
    f.link.stop();

    QTRY_COMPARE(f.log.entries, (QStringList{WEST, "stop_under_way", "stop_unconfirmed",
                                             "stop_unconfirmed", "stop_confirmed"}));
    // Read back still moving, stopped once more, read back still moving: the driver's abort.
    QCOMPARE(f.received(9), (QStringList{MOVE_WEST, STOP_NS, STOP_WE, MOTION_QUERY, STOP_NS,
                                         STOP_WE, MOTION_QUERY, ABORT, MOTION_QUERY}));
    QVERIFY(!f.server->mount_moving());
}

void MountLinkTest::read_back_without_an_answer_confirms_nothing() {
    LinkFixture f;
    f.move_west();
    f.server->leave_motion_queries_unanswered(1);
    DiagnosticsCapture diagnostics;
    f.link.stop();

    // Not confirmed until a read-back gets the mount's answer, a second later.
    QTRY_COMPARE_WITH_TIMEOUT(
        f.log.entries, (QStringList{WEST, "stop_under_way", "stop_unconfirmed", "stop_confirmed"}),
        10000);
    QCOMPARE(f.server->motion_queries(), 2);
    QCOMPARE(f.received(5), (QStringList{MOVE_WEST, STOP_NS, STOP_WE, MOTION_QUERY, MOTION_QUERY}));
    QCOMPARE(diagnostics.finish(),
             QStringList{QStringLiteral("Motion state query error (127.0.0.1:%1): no motion state "
                                        "from the server")
                             .arg(f.server->port())});
}

void MountLinkTest::held_move_is_broken_off_by_a_stop() {
    LinkFixture f;
    f.server->swallow_moves(1);
    DiagnosticsCapture diagnostics;
    f.link.move(Motion::West);
    // The server has read the move and holds it: the link waits for its acknowledgement.
    QTRY_COMPARE(f.server->swallowed_count(), 1);
    const auto asked = Clock::now();
    f.link.stop();

    QTRY_COMPARE(f.log.entries, (QStringList{"stop_under_way", "stop_confirmed"}));
    const double to_confirmed = seconds_since(asked);
    // Broken off, not left to the move's own 1 s time-out.
    QVERIFY2(to_confirmed < 0.9, qPrintable(QString::number(to_confirmed)));
    QTRY_COMPARE(f.server->client_resets(), 1);
    QCOMPARE(f.received(3), (QStringList{STOP_NS, STOP_WE, MOTION_QUERY}));

    // Past the time-out the move would have had: it is not reported failed, not tried
    // again, and the mount never moved.
    QTest::qWait(1200);
    QCOMPARE(f.log.entries, (QStringList{"stop_under_way", "stop_confirmed"}));
    QCOMPARE(f.server->accepted_count(), 4);
    QVERIFY(!f.server->mount_moving());
    QCOMPARE(diagnostics.finish(),
             QStringList{QStringLiteral("INDI Socket error (127.0.0.1:%1): Operation canceled")
                             .arg(f.server->port())});
}

void MountLinkTest::tracking_and_rate_need_the_mount_s_state() {
    // Without a session nothing tells what the mount does now: what the opposite of its
    // tracking is, or which rate is one step on. Nothing is sent, and the link says so.
    LinkFixture f;
    f.link.toggle_tracking();
    f.link.step_slew_rate(1);
    f.link.move(Motion::West);
    QTRY_COMPARE(f.log.entries,
                 (QStringList{"tracking_failed(false)", "slew_rate_failed(—)", WEST}));
    QCOMPARE(f.received(1), QStringList{MOVE_WEST});
}

void MountLinkTest::finish_data() {
    QTest::addColumn<Server>("server");
    QTest::addColumn<bool>("stopped_before");
    QTest::addColumn<int>("limit_ms");
    QTest::addColumn<bool>("confirmed");

    // After a move that the server has, finish() asks for the stop itself.
    QTest::newRow("confirmed") << RECORDING << false << 5000 << true;
    // A dead server: finish() gives up at its limit, whatever step is under way then.
    QTest::newRow("refused") << NO_SERVER << true << 500 << false;
    QTest::newRow("never accepted")
        << Server(RecordingIndiServer::Mode::NeverAccept) << true << 500 << false;
    QTest::newRow("never acknowledged")
        << Server(RecordingIndiServer::Mode::ReadNeverClose) << true << 500 << false;
}

void MountLinkTest::finish() {
    QFETCH(Server, server);
    QFETCH(bool, stopped_before);
    QFETCH(int, limit_ms);
    QFETCH(bool, confirmed);

    LinkFixture f(server);
    DiagnosticsCapture diagnostics;
    if (confirmed) {
        f.move_west();
    } else {
        f.link.move(Motion::West);
    }
    if (stopped_before)
        f.link.stop();

    const auto start = Clock::now();
    QCOMPARE(f.link.finish(std::chrono::milliseconds(limit_ms)), confirmed);
    const double elapsed = seconds_since(start);
    diagnostics.finish();

    // Loose bounds: they tell a confirmation from the limit, and the limit from a hang.
    const double limit = limit_ms / 1000.0;
    if (confirmed) {
        QVERIFY2(elapsed < limit - 1.0, qPrintable(QString::number(elapsed)));
        QCOMPARE(f.received(4), (QStringList{MOVE_WEST, STOP_NS, STOP_WE, MOTION_QUERY}));
    } else {
        QVERIFY2(elapsed > 0.9 * limit && elapsed < limit + 2.0,
                 qPrintable(QString::number(elapsed)));
    }
}

QTEST_GUILESS_MAIN(MountLinkTest)
#include "test_mount_link.moc"
