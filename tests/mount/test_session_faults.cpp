// The live session against servers and links that fail it: a link that stops passing the
// session's connection on (new connections still pass), a server that restarts while
// control runs, and a server that floods the session, sends a message too large, XML
// that is not well-formed, another device's properties or markup in its labels. The stop
// is always confirmed, memory stays bounded, the link's thread rests between messages, and
// a session that cannot be followed any more starts afresh with a clear error.

#include "indi/ekos_mount_proxy.h"
#include "mount/mount_link.h"
#include "platform/interruptible_wait.h"
#include "tests/mount/cpu_time.h"
#include "tests/mount/link_signal_log.h"
#include "tests/support/indi/diagnostics_capture.h"
#include "tests/support/indi/fake_mount_server.h"
#include "tests/support/indi/recording_indi_server.h"

#include <QtTest>
#include <atomic>
#include <ctime>
#include <functional>
#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

const QString MOUNT = QStringLiteral("Mount One");
const QString WEST = QStringLiteral("direction_changed(WEST / LEFT)");
constexpr int LIMIT_MS = 10000;

// The process's resident memory now, in kilobytes.
long resident_kb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

// A link whose session follows FakeMountServer's mount, its reports logged.
struct SessionFixture {
    // `prepare` readies the server before the session opens.
    explicit SessionFixture(const std::function<void(FakeMountServer&)>& prepare = {})
        : link()
        , log(link) {
        if (prepare)
            prepare(server);
        link.check_mount(QStringLiteral("127.0.0.1"), server.port(), MOUNT);
        if (!QTest::qWaitFor([this] { return log.entries.size() == 1; }, LIMIT_MS) ||
            log.entries.first() != QLatin1String("mount_checked(ready)"))
            qFatal("no session with the fake mount: %s", qPrintable(log.entries.join(", ")));
    }

    // A move the mount confirmed.
    void move_west() {
        const int before = log.entries.size();
        link.move(Motion::West);
        QVERIFY(QTest::qWaitFor([&] { return log.entries.size() > before; }, LIMIT_MS));
        QCOMPARE(log.entries.last(), WEST);
        QVERIFY(server.moving());
    }

    bool session_connected() { return link.snapshot().link == LinkStatus::Connected; }

    FakeMountServer server{MOUNT};
    MountLink link;
    LinkSignalLog log;
};

QByteArray set_rate(const QString& device, const QString& label) {
    return QStringLiteral("<defSwitchVector device=\"%1\" name=\"TELESCOPE_SLEW_RATE\" "
                          "state=\"Ok\" perm=\"rw\" rule=\"OneOfMany\">"
                          "<defSwitch name=\"FAST\" label=\"%2\">On</defSwitch>"
                          "<defSwitch name=\"SLOW\" label=\"slow\">Off</defSwitch>"
                          "</defSwitchVector>\n")
        .arg(device, label)
        .toUtf8();
}

// The stop's own connections held up until the link breaks them off: while one is held,
// only the session can confirm the stop.
class HeldFallbackProxy : public EkosMountProxy {
public:
    MountAnswer send_indi_command(const QString& xml_command) override {
        ++sends;
        pollfd none{-1, 0, 0};
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(LIMIT_MS);
        if (wait_until_ready(&none, 1, until, interrupt_fd()).outcome == WaitOutcome::Interrupted) {
            ++broken_off;
            return {MountAnswer::Kind::Interrupted};
        }
        return EkosMountProxy::send_indi_command(xml_command);
    }

    std::atomic<int> sends{0};
    std::atomic<int> broken_off{0};
};

const QByteArray PIER_SIDE_DEFINITION =
    "<defSwitchVector device=\"Mount One\" name=\"TELESCOPE_PIER_SIDE\" state=\"Ok\" "
    "perm=\"ro\" rule=\"AtMostOne\"><defSwitch name=\"PIER_WEST\">On</defSwitch>"
    "<defSwitch name=\"PIER_EAST\">Off</defSwitch></defSwitchVector>\n";

QByteArray driver_info(const QByteArray& version) {
    return "<defTextVector device=\"Mount One\" name=\"DRIVER_INFO\" state=\"Idle\" "
           "perm=\"ro\"><defText name=\"DRIVER_VERSION\">" +
           version + "</defText></defTextVector>\n";
}

} // namespace

class SessionFaultsTest : public QObject {
    Q_OBJECT

private slots:
    void stop_is_confirmed_past_a_stalled_session();
    void session_comes_back_after_a_restart_and_confirms_the_stop_owed();
    void fatal_streams_start_the_session_afresh_data();
    void fatal_streams_start_the_session_afresh();
    void an_unreadable_element_costs_only_itself_data();
    void an_unreadable_element_costs_only_itself();
    void a_late_confirmation_on_the_session_ends_the_stop_beside_its_fallback();
    void a_session_stuck_inside_an_element_is_found_dead();
    void other_devices_change_nothing_and_cost_little();
    void labels_and_words_are_kept_as_text();
    void a_lone_connection_definition_does_not_end_the_first_ones();
};

void SessionFaultsTest::stop_is_confirmed_past_a_stalled_session() {
    SessionFixture f;
    f.move_west();
    DiagnosticsCapture diagnostics;
    // The link stops passing the session's connection on; new connections still pass.
    f.server.stall_existing_connections();
    f.link.stop();
    QTRY_COMPARE_WITH_TIMEOUT(f.log.entries.mid(1),
                              (QStringList{WEST, "stop_under_way", "stop_confirmed"}), LIMIT_MS);
    // Stopped by the stop's own connections, and confirmed from the mount's own state.
    QVERIFY(!f.server.moving());
    QVERIFY(f.server.closed_in_order() >= 3); // two halves and the read-back
    // The stalled session, silent since, was given up for its silence (not for the slow
    // stop) and a new one follows the mount.
    QTRY_COMPARE_WITH_TIMEOUT(f.server.open_sessions(), 2, 2 * LIMIT_MS); // the frozen one lingers
    QTRY_VERIFY_WITH_TIMEOUT(f.session_connected(), LIMIT_MS);
    const QStringList printed = diagnostics.finish();
    QVERIFY2(printed.contains(QStringLiteral("INDI session (127.0.0.1:%1): no answer from the "
                                             "server for %2 s")
                                  .arg(f.server.port())
                                  .arg(IndiSession::HEARTBEAT_LIMIT.count() / 1000)),
             qPrintable(printed.join('\n')));

    // The new session carries the next move and stop itself.
    const int closed = f.server.closed_in_order();
    f.move_west();
    f.link.stop();
    QTRY_COMPARE_WITH_TIMEOUT(f.log.entries.size(), 7, LIMIT_MS);
    QCOMPARE(f.log.entries.last(), QStringLiteral("stop_confirmed"));
    QCOMPARE(f.server.closed_in_order(), closed);
}

void SessionFaultsTest::session_comes_back_after_a_restart_and_confirms_the_stop_owed() {
    SessionFixture f;
    f.move_west();
    DiagnosticsCapture diagnostics;
    // The server goes away for a while and comes back on the same port, its mount at rest.
    f.server.close_all_and_refuse_for(1500);
    QTRY_COMPARE_WITH_TIMEOUT(f.link.snapshot().link, LinkStatus::Reconnecting, LIMIT_MS);
    f.link.stop(); // the release while the server is down
    QTRY_VERIFY_WITH_TIMEOUT(f.log.entries.contains(QStringLiteral("stop_unconfirmed")), LIMIT_MS);
    QTRY_COMPARE_WITH_TIMEOUT(f.log.entries.last(), QStringLiteral("stop_confirmed"), 3 * LIMIT_MS);
    QTRY_VERIFY_WITH_TIMEOUT(f.session_connected(), LIMIT_MS);
    QVERIFY(f.link.snapshot().mount.can_move());
    QVERIFY(!f.link.stop_pending());
    diagnostics.finish();
}

void SessionFaultsTest::fatal_streams_start_the_session_afresh_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("error");

    QByteArray huge = "<defTextVector device=\"Mount One\" name=\"HUGE\"><defText name=\"T\">";
    huge += QByteArray(2 << 20, 'x') + "</defText></defTextVector>\n";
    QTest::newRow("a message larger than the bound")
        << huge << "the server sent a message larger than 1024 KiB";
    QTest::newRow("something that is not XML at all")
        << QByteArray("HTTP/1.1 400 Bad Request\r\n\r\n")
        << "the server sent something that is not INDI XML";
}

void SessionFaultsTest::fatal_streams_start_the_session_afresh() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, error);

    SessionFixture f;
    DiagnosticsCapture diagnostics;
    f.server.push_raw(bytes);
    // Given up with a clear error, and followed again on a new connection at once.
    QTRY_COMPARE_WITH_TIMEOUT(f.server.accepted_count(), 2, LIMIT_MS);
    QTRY_VERIFY_WITH_TIMEOUT(f.session_connected(), LIMIT_MS);
    QVERIFY(f.link.snapshot().mount.can_move());
    const QString line = diagnostics.finish().value(0);
    const QString prefix = QStringLiteral("INDI session (127.0.0.1:%1): ").arg(f.server.port());
    if (error.endsWith('*'))
        QVERIFY2(line.startsWith(prefix + error.chopped(1)), qPrintable(line));
    else
        QCOMPARE(line, prefix + error);
    // The next stop is the session's own again.
    f.move_west();
    f.link.stop();
    QTRY_COMPARE_WITH_TIMEOUT(f.log.entries.last(), QStringLiteral("stop_confirmed"), LIMIT_MS);
    QCOMPARE(f.server.accepted_count(), 2);
}

void SessionFaultsTest::an_unreadable_element_costs_only_itself_data() {
    QTest::addColumn<QByteArray>("element");
    QTest::addColumn<bool>("with_the_first_definitions");
    QTest::addColumn<QString>("named");

    // A control character is not allowed in XML 1.0, not even as a character reference.
    QTest::newRow("a control character in a text the program never reads, at the start")
        << driver_info("1.0\x01") << true << "DRIVER_INFO";
    QTest::newRow("a control character in a text the program never reads, later")
        << driver_info("1.0\x01") << false << "DRIVER_INFO";
    QTest::newRow("an unescaped ampersand in the driver's words")
        << QByteArray("<message device=\"Mount One\" message=\"a & b\"/>\n") << false << "message";
    // Read, with the stray bytes left out: nothing to tell.
    QTest::newRow("invalid UTF-8 in a text") << driver_info("1.0\xff\xfe") << false << QString();
}

void SessionFaultsTest::an_unreadable_element_costs_only_itself() {
    QFETCH(QByteArray, element);
    QFETCH(bool, with_the_first_definitions);
    QFETCH(QString, named);

    DiagnosticsCapture diagnostics;
    // The start succeeds: the rest of the definitions are read as ever.
    SessionFixture f([&](FakeMountServer& server) {
        if (with_the_first_definitions)
            server.set_definition_override(QStringLiteral("TELESCOPE_PIER_SIDE"),
                                           element + PIER_SIDE_DEFINITION);
    });
    if (with_the_first_definitions) // what came after the dropped element was read
        QCOMPARE(f.link.snapshot().mount.pier_side(), PierSide::West);
    else {
        // Twice, but told once.
        f.server.push_raw(element + element);
        f.server.send_message(QStringLiteral("after it"));
        QTRY_COMPARE_WITH_TIMEOUT(f.link.snapshot().mount.last_message(),
                                  QStringLiteral("after it"), LIMIT_MS);
    }
    // Moves and stops go on the same session.
    f.move_west();
    f.link.stop();
    QTRY_COMPARE_WITH_TIMEOUT(f.log.entries.last(), QStringLiteral("stop_confirmed"), LIMIT_MS);
    QVERIFY(!f.server.moving());
    QCOMPARE(f.server.accepted_count(), 1);
    QVERIFY(f.session_connected());

    const QStringList printed = diagnostics.finish();
    const QString prefix =
        QStringLiteral("INDI session (127.0.0.1:%1): dropped an unreadable element of ")
            .arg(f.server.port());
    QStringList dropped;
    for (const QString& line : printed) {
        if (line.startsWith(QLatin1String("INDI session")))
            dropped << line;
    }
    if (named.isEmpty()) {
        QVERIFY2(dropped.isEmpty(), qPrintable(dropped.join('\n')));
        return;
    }
    QCOMPARE(dropped.size(), 1);
    QVERIFY2(dropped.first().startsWith(prefix + named + " ("), qPrintable(dropped.first()));
}

void SessionFaultsTest::a_late_confirmation_on_the_session_ends_the_stop_beside_its_fallback() {
    FakeMountServer server{MOUNT};
    auto owned = std::make_unique<HeldFallbackProxy>();
    HeldFallbackProxy& proxy = *owned;
    MountLink link(std::move(owned));
    LinkSignalLog log(link);
    link.check_mount(QStringLiteral("127.0.0.1"), server.port(), MOUNT);
    QTRY_COMPARE_WITH_TIMEOUT(log.entries, QStringList{"mount_checked(ready)"}, LIMIT_MS);
    link.move(Motion::West);
    QTRY_COMPARE_WITH_TIMEOUT(log.entries.size(), 2, LIMIT_MS);
    QCOMPARE(log.entries.last(), WEST);

    // The driver now answers later than a stop waits on the session: the fallback starts,
    // and the session's answer, which comes while it is held, ends the stop.
    DiagnosticsCapture diagnostics;
    server.delay_replies(int(RoundTripEstimate::MAX_STOP_LIMIT.count()) + 750);
    link.stop();
    QTRY_COMPARE_WITH_TIMEOUT(log.entries.mid(1),
                              (QStringList{WEST, "stop_under_way", "stop_confirmed"}), LIMIT_MS);
    QCOMPARE(proxy.sends.load(), 1);
    QCOMPARE(proxy.broken_off.load(), 1);
    QVERIFY(!server.moving());
    // A slow session is no dead one: it was kept.
    QCOMPARE(server.accepted_count(), 1);
    QVERIFY(link.snapshot().link == LinkStatus::Connected);
    QVERIFY(!link.stop_pending());
    diagnostics.finish();
}

void SessionFaultsTest::a_session_stuck_inside_an_element_is_found_dead() {
    SessionFixture f;
    DiagnosticsCapture diagnostics;
    // An element that never ends, its bytes trickling on: no message is whole any more.
    f.server.push_raw("<setNumberVector device=\"Mount One\" name=\"EQUATORIAL_EOD_COORD\" "
                      "state=\"Busy\">");
    std::atomic<bool> trickling{true};
    std::thread trickle([&] {
        while (trickling) {
            f.server.push_raw("<oneNumber name=\"RA\">5.1</oneNumber>");
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
    });
    const int limit_ms =
        int((IndiSession::ROUND_TRIP_PROBE_INTERVAL + IndiSession::HEARTBEAT_LIMIT).count()) +
        LIMIT_MS;
    const bool reopened = QTest::qWaitFor([&] { return f.server.accepted_count() == 2; }, limit_ms);
    trickling = false;
    trickle.join();
    QVERIFY(reopened);
    QTRY_VERIFY_WITH_TIMEOUT(f.session_connected(), LIMIT_MS);
    const QStringList printed = diagnostics.finish();
    QVERIFY2(printed.contains(QStringLiteral("INDI session (127.0.0.1:%1): no answer from the "
                                             "server for %2 s")
                                  .arg(f.server.port())
                                  .arg(IndiSession::HEARTBEAT_LIMIT.count() / 1000)),
             qPrintable(printed.join('\n')));
}

void SessionFaultsTest::other_devices_change_nothing_and_cost_little() {
    SessionFixture f;
    const SlewRates rates = f.link.snapshot().mount.slew_rates();
    QVERIFY(!rates.empty());

    // Another device's rate list is not the mount's.
    f.server.push_raw(set_rate(QStringLiteral("CCD Simulator"), QStringLiteral("Other")));
    // A flood of another device's properties, far more than any buffer: 64 MB, a megabyte at
    // a time, each read whole before the next (the stand-in server's queue is in this
    // process too and must not count).
    QByteArray burst;
    while (burst.size() < (1 << 20))
        burst += "<setNumberVector device=\"CCD Simulator\" name=\"CCD_TEMPERATURE\" "
                 "state=\"Busy\"><oneNumber name=\"CCD_TEMPERATURE_VALUE\">-10.5</oneNumber>"
                 "</setNumberVector>\n";
    long before_kb = 0;
    for (int i = 0; i < 64; ++i) {
        f.server.push_raw(burst);
        // The mount's own message after the burst: once it is in, the burst has been read.
        const QString marker = QStringLiteral("burst %1 read").arg(i);
        f.server.send_message(marker);
        QTRY_COMPARE_WITH_TIMEOUT(f.link.snapshot().mount.last_message(), marker, LIMIT_MS);
        if (i == 7)
            before_kb = resident_kb(); // once the allocator has settled
    }
    const long after_kb = resident_kb();
    QCOMPARE(f.link.snapshot().mount.slew_rates().labels, rates.labels);
    QVERIFY(f.session_connected());
    QCOMPARE(f.server.accepted_count(), 1);
    // Bounded: nothing of what was read is kept.
    QVERIFY2(after_kb - before_kb < 8 * 1024,
             qPrintable(QStringLiteral("%1 -> %2 kB").arg(before_kb).arg(after_kb)));

    // And between messages the link's thread rests: a quiet second costs next to nothing.
    QTest::qWait(200);
    const double cpu_before = cpu_seconds();
    QTest::qWait(1000);
    const double cpu_used = cpu_seconds() - cpu_before;
    QVERIFY2(cpu_used < 0.25, qPrintable(QString::number(cpu_used)));
}

void SessionFaultsTest::labels_and_words_are_kept_as_text() {
    const QString markup =
        QStringLiteral("<b style='color:green'>Direction: STOPPED</b><img src=x>");
    SessionFixture f([&](FakeMountServer& server) {
        server.relabel(QStringLiteral("TELESCOPE_SLEW_RATE"), QStringLiteral("3x"), markup);
    });
    f.server.send_message(markup);
    QTRY_COMPARE_WITH_TIMEOUT(f.link.snapshot().mount.last_message(), markup, LIMIT_MS);
    // Kept as the driver wrote it, entities read, cut to what a label shows.
    QCOMPARE(f.link.snapshot().mount.slew_rates().labels.value(2),
             markup.left(MountState::MAX_LABEL_CHARS - 1) + QChar(0x2026));
}

void SessionFaultsTest::a_lone_connection_definition_does_not_end_the_first_ones() {
    // Another client's named query for the mount's CONNECTION is answered to every client:
    // one that comes just before the mount's own definitions must not pass for their end,
    // or the start would judge a mount whose motion has not been defined yet.
    const auto vector = [](const char* property, const char* members) {
        return QByteArray("<defSwitchVector device=\"Mount One\" name=\"") + property +
               "\" state=\"Idle\" perm=\"rw\" rule=\"OneOfMany\">" + members +
               "</defSwitchVector>\n";
    };
    const QByteArray connection =
        vector("CONNECTION", "<defSwitch name=\"CONNECT\">On</defSwitch>"
                             "<defSwitch name=\"DISCONNECT\">Off</defSwitch>");
    const QByteArray motion =
        vector("TELESCOPE_MOTION_NS", "<defSwitch name=\"MOTION_NORTH\">Off</defSwitch>"
                                      "<defSwitch name=\"MOTION_SOUTH\">Off</defSwitch>") +
        vector("TELESCOPE_MOTION_WE", "<defSwitch name=\"MOTION_WEST\">Off</defSwitch>"
                                      "<defSwitch name=\"MOTION_EAST\">Off</defSwitch>");
    const int listen_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = loopback_address(0);
    socklen_t length = sizeof address;
    QVERIFY(::bind(listen_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            ::listen(listen_fd, 4) == 0 &&
            ::getsockname(listen_fd, reinterpret_cast<sockaddr*>(&address), &length) == 0);
    std::thread server([&] {
        const int fd = ::accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
        char query[4096];
        ::recv(fd, query, sizeof query, 0);
        // The lone one, the start of the mount's own set, and, a while later, the rest of it
        // and the answer to the named query.
        for (const QByteArray& piece : {connection + connection, motion + connection}) {
            ::send(fd, piece.constData(), static_cast<size_t>(piece.size()), MSG_NOSIGNAL);
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        }
        char drain[4096];
        while (::recv(fd, drain, sizeof drain, 0) > 0) {
        }
        ::close(fd);
    });

    {
        MountLink link;
        LinkSignalLog log(link);
        link.check_mount(QStringLiteral("127.0.0.1"), ntohs(address.sin_port), MOUNT);
        QTRY_COMPARE_WITH_TIMEOUT(log.entries, QStringList{"mount_checked(ready)"}, LIMIT_MS);
    }
    server.join();
    ::close(listen_fd);
}

QTEST_GUILESS_MAIN(SessionFaultsTest)
#include "test_session_faults.moc"
