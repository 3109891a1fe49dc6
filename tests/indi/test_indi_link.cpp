// The mount link's own connections, the fallback of the live session, on a real socket
// against a stand-in INDI server on loopback: the bytes that reach the server, the printed
// line of every failure, the time-outs, and the list of the server's devices read from
// replies that come whole, in pieces, or not at all.

#include "indi/indi_commands.h"
#include "tests/support/indi/diagnostics_capture.h"
#include "tests/support/indi/recording_indi_server.h"
#include "tests/support/indi/recording_mount_proxy.h"

#include <QtTest>
#include <chrono>
#include <functional>
#include <memory>

using Command = std::function<void(EkosMountProxy&)>;
Q_DECLARE_METATYPE(Command)

enum class Server { Replying, Absent, NeverAccepting, NeverReading, NeverClosing };
Q_DECLARE_METATYPE(Server)

// Declared before the raw string literals below: moc loses its way in one that holds a
// double quote.
class IndiLinkTest : public QObject {
    Q_OBJECT

private slots:
    void commands_arrive_byte_for_byte();
    void large_message_arrives_whole();
    void empty_host_reaches_the_local_server();
    void send_failures_data();
    void send_failures();
    void stop_without_server_prints_both_lines();
    void device_list_data();
    void device_list();
    void device_list_counts_what_it_leaves_out();
};

namespace {

using Clock = std::chrono::steady_clock;

const QByteArray EVERY_DEVICE = "<getProperties version=\"1.7\"/>\n";
double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

std::unique_ptr<RecordingIndiServer> make_server(Server kind) {
    switch (kind) {
    case Server::Replying:
        return std::make_unique<RecordingIndiServer>();
    case Server::NeverAccepting:
        return std::make_unique<RecordingIndiServer>(RecordingIndiServer::Mode::NeverAccept);
    case Server::NeverReading:
        return std::make_unique<RecordingIndiServer>(RecordingIndiServer::Mode::AcceptNeverRead);
    case Server::NeverClosing:
        return std::make_unique<RecordingIndiServer>(RecordingIndiServer::Mode::ReadNeverClose);
    case Server::Absent:
        break;
    }
    return nullptr;
}

} // namespace

void IndiLinkTest::commands_arrive_byte_for_byte() {
    RecordingIndiServer server;
    const QString device = QString::fromUtf8("Süd \"Mount\"");
    EkosMountProxy proxy(QStringLiteral("127.0.0.1"), server.port(), device);
    RecordingMountProxy expected(QStringLiteral("127.0.0.1"), server.port(), device);
    const Command commands = [](EkosMountProxy& p) {
        p.move(Motion::West);
        p.stop();
        p.send_indi_command(indi_commands::tracking_xml(p.device_name(), true));
        p.send_indi_command(indi_commands::slew_rate_xml(p.device_name(), {"A", "B"}, 1));
        p.abort_motion();
    };

    DiagnosticsCapture diagnostics;
    commands(proxy);
    commands(expected);
    QCOMPARE(diagnostics.finish(), QStringList());

    // One connection per message, closed right after it, in UTF-8.
    QList<QByteArray> expected_bytes;
    for (const QString& message : expected.sent)
        expected_bytes << message.toUtf8();
    QVERIFY(server.wait_for_messages(expected_bytes.size(), 5000));
    QCOMPARE(server.messages(), expected_bytes);
    QCOMPARE(server.messages().first(),
             QByteArray("<newSwitchVector device='S\xC3\xBC"
                        "d \"Mount\"' name=\"TELESCOPE_MOTION_WE\">"
                        "<oneSwitch name=\"MOTION_WEST\">On</oneSwitch><oneSwitch "
                        "name=\"MOTION_EAST\">Off</oneSwitch>"
                        "</newSwitchVector>\n"));
}

void IndiLinkTest::large_message_arrives_whole() {
    // Far more than the socket buffers hold: the write is finished in many parts.
    RecordingIndiServer server;
    EkosMountProxy proxy(QStringLiteral("127.0.0.1"), server.port());
    QString message(4 << 20, 'x');
    for (int i = 0; i < message.size(); i += 4099)
        message[i] = QChar('a' + (i / 4099) % 26);

    QCOMPARE(proxy.send_indi_command(message).kind, MountAnswer::Kind::Delivered);
    QVERIFY(server.wait_for_messages(1, 5000));
    QVERIFY(server.messages().first() == message.toUtf8());
}

void IndiLinkTest::empty_host_reaches_the_local_server() {
    RecordingIndiServer server;
    EkosMountProxy proxy(QString(), server.port());
    DiagnosticsCapture diagnostics;
    proxy.move(Motion::North);
    QCOMPARE(diagnostics.finish(), QStringList());
    QVERIFY(server.wait_for_messages(1, 5000));
    QVERIFY(server.messages().first().contains("MOTION_NORTH\">On<"));
}

void IndiLinkTest::send_failures_data() {
    QTest::addColumn<Server>("server");
    QTest::addColumn<int>("port"); // 0: the port of the server or of no server
    QTest::addColumn<int>("message_bytes");
    QTest::addColumn<QString>("line"); // %1: host and port
    QTest::addColumn<bool>("waits_for_time_out");

    QTest::newRow("refused") << Server::Absent << 0 << 10
                             << "INDI Socket error (%1): Connection refused" << false;
    QTest::newRow("port above 65535")
        << Server::Absent << 65536 << 10 << "INDI Socket error (%1): port must be 0-65535" << false;
    QTest::newRow("negative port")
        << Server::Absent << -1 << 10 << "INDI Socket error (%1): port must be 0-65535" << false;
    QTest::newRow("connect never accepted")
        << Server::NeverAccepting << 0 << 10 << "INDI Socket error (%1): Connection timed out"
        << true;
    QTest::newRow("write never read") << Server::NeverReading << 0 << (32 << 20)
                                      << "INDI Socket error (%1): Connection timed out" << true;
    // Read whole, but the server's close never comes: nothing says it has passed it on.
    QTest::newRow("read, never closed") << Server::NeverClosing << 0 << 10
                                        << "INDI Socket error (%1): Connection timed out" << true;
}

void IndiLinkTest::send_failures() {
    QFETCH(Server, server);
    QFETCH(int, port);
    QFETCH(int, message_bytes);
    QFETCH(QString, line);
    QFETCH(bool, waits_for_time_out);

    const std::unique_ptr<RecordingIndiServer> listener = make_server(server);
    if (port == 0)
        port = listener ? listener->port() : unused_loopback_port();
    EkosMountProxy proxy(QStringLiteral("127.0.0.1"), port);

    const QString message(message_bytes, 'x');
    DiagnosticsCapture diagnostics;
    const auto start = Clock::now();
    QCOMPARE(proxy.send_indi_command(message).kind, MountAnswer::Kind::Failed);
    const double elapsed = seconds_since(start);
    QCOMPARE(diagnostics.finish(), QStringList{line.arg(QStringLiteral("127.0.0.1:%1").arg(port))});

    // Each blocking step gives up after 1 s; a refusal comes back at once. The bounds
    // are loose: they tell a time-out from a hang, not a fast machine from a slow one.
    if (waits_for_time_out) {
        QVERIFY2(elapsed > 0.9 && elapsed < 5.0, qPrintable(QString::number(elapsed)));
    } else {
        QVERIFY2(elapsed < 0.5, qPrintable(QString::number(elapsed)));
    }
    if (listener)
        QCOMPARE(listener->messages(), QList<QByteArray>());
}

void IndiLinkTest::stop_without_server_prints_both_lines() {
    const int port = unused_loopback_port();
    EkosMountProxy proxy(QStringLiteral("127.0.0.1"), port);
    DiagnosticsCapture diagnostics;
    proxy.stop();
    const QString line =
        QStringLiteral("INDI Socket error (127.0.0.1:%1): Connection refused").arg(port);
    QCOMPARE(diagnostics.finish(), (QStringList{line, line}));
}

void IndiLinkTest::device_list_data() {
    QTest::addColumn<Server>("server");
    QTest::addColumn<QList<QByteArray>>("pieces");
    QTest::addColumn<bool>("server_closes");
    QTest::addColumn<QStringList>("devices");
    QTest::addColumn<QString>("error");

    const QByteArray mount =
        R"(<defSwitchVector device="Telescope Simulator" name="CONNECTION"><defSwitch name="CONNECT">On</defSwitch></defSwitchVector>)";
    const QByteArray mount_again =
        R"(<defNumberVector device="Telescope Simulator" name="EQUATORIAL_EOD_COORD"><defNumber name="RA">1</defNumber></defNumberVector>)";
    const QByteArray camera =
        R"(<defSwitchVector device="CCD Simulator" name="CONNECTION"><defSwitch name="CONNECT">Off</defSwitch></defSwitchVector>)";
    QTest::newRow("each device once, in the order defined")
        << Server::Replying
        << QList<QByteArray>{mount + mount_again.left(50), mount_again.mid(50), camera} << false
        << QStringList{"Telescope Simulator", "CCD Simulator"} << QString();
    QTest::newRow("messages and sets name no device")
        << Server::Replying
        << QList<QByteArray>{R"(<message device="Ghost" message="hi"/>)",
                             R"(<setSwitchVector device="Ghost" name="P"/>)", camera}
        << true << QStringList{"CCD Simulator"} << QString();
    QTest::newRow("a server without devices")
        << Server::Replying << QList<QByteArray>{} << true << QStringList{} << QString();
    QTest::newRow("refused") << Server::Absent << QList<QByteArray>{} << false << QStringList{}
                             << "Connection refused";
}

void IndiLinkTest::device_list() {
    QFETCH(Server, server);
    QFETCH(QList<QByteArray>, pieces);
    QFETCH(bool, server_closes);
    QFETCH(QStringList, devices);
    QFETCH(QString, error);

    const std::unique_ptr<RecordingIndiServer> listener = make_server(server);
    if (listener) {
        listener->reply_with(pieces, 20);
        listener->close_after_reply(server_closes);
    }
    const int port = listener ? listener->port() : unused_loopback_port();
    EkosMountProxy proxy(QStringLiteral("127.0.0.1"), port);
    DiagnosticsCapture diagnostics;
    const auto start = Clock::now();
    const EkosMountProxy::DeviceList list = proxy.list_devices();
    QCOMPARE(diagnostics.finish(), QStringList());
    QCOMPARE(list.devices, devices);
    QCOMPARE(list.result.error, error);
    // Done once the server has been quiet for a moment after its last definition, or has
    // closed; the whole window only when it says nothing at all.
    QVERIFY2(seconds_since(start) < EkosMountProxy::DEVICE_LIST_WINDOW + 0.5,
             qPrintable(QString::number(seconds_since(start))));
    if (listener) {
        QTRY_COMPARE(listener->accepted_count(), 1);
        QTRY_VERIFY(listener->messages().size() == 1 || !server_closes);
        if (server_closes)
            QCOMPARE(listener->messages(), QList<QByteArray>{EVERY_DEVICE});
    }
}

// A server with more devices than a listing keeps: the rest are counted, and the device
// the proxy is pointed at is kept wherever it comes, so that the start finds its mount.
void IndiLinkTest::device_list_counts_what_it_leaves_out() {
    constexpr int OTHERS = EkosMountProxy::MAX_LISTED_DEVICES + 8;
    const QString mount = QStringLiteral("Skywatcher Alt-Az");
    QList<QByteArray> pieces;
    QStringList kept;
    for (int i = 0; i <= OTHERS; ++i) {
        const QString name = i == OTHERS ? mount : QStringLiteral("CCD %1").arg(i);
        if (i < EkosMountProxy::MAX_LISTED_DEVICES || i == OTHERS)
            kept << name;
        // Each twice: a device is counted once.
        for (int twice = 0; twice < 2; ++twice)
            pieces << QStringLiteral("<defSwitchVector device=\"%1\" name=\"P%2\"><defSwitch "
                                     "name=\"A\">On</defSwitch></defSwitchVector>")
                          .arg(name)
                          .arg(twice)
                          .toUtf8();
    }
    RecordingIndiServer listener;
    listener.reply_with({pieces.join()});
    listener.close_after_reply(true);
    EkosMountProxy proxy(QStringLiteral("127.0.0.1"), listener.port(), mount);
    const EkosMountProxy::DeviceList list = proxy.list_devices();
    QCOMPARE(list.devices, kept);
    QCOMPARE(list.device_count, OTHERS + 1);
}

QTEST_GUILESS_MAIN(IndiLinkTest)
#include "test_indi_link.moc"
