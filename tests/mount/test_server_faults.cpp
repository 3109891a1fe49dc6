// The mount link against INDI servers that misbehave: one that floods the slew-rate
// reply without ever closing the definition, one that hangs up in the middle of it, and
// one that goes away and comes back between two commands. Each case checks what the
// program falls back to, what it prints (the user's only trace from the link), and what
// reached the server.

#include "mount/ekos_mount_proxy.h"
#include "tests/support/indi/recording_indi_server.h"
#include "tests/support/indi/stdout_capture.h"

#include <QElapsedTimer>
#include <QtTest>
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

const QStringList DEFAULT_NAMES = {"SLEW_GUIDE", "SLEW_CENTERING", "SLEW_FIND", "SLEW_MAX"};
const QByteArray QUERY =
    "<getProperties version=\"1.7\" device=\"Skywatcher Alt-Az\" name=\"TELESCOPE_SLEW_RATE\"/>\n";
const QByteArray STOP_NS =
    "<newSwitchVector device=\"Skywatcher Alt-Az\" name=\"TELESCOPE_MOTION_NS\">"
    "<oneSwitch name=\"MOTION_NORTH\">Off</oneSwitch>"
    "<oneSwitch name=\"MOTION_SOUTH\">Off</oneSwitch></newSwitchVector>\n";
const QByteArray STOP_WE =
    "<newSwitchVector device=\"Skywatcher Alt-Az\" name=\"TELESCOPE_MOTION_WE\">"
    "<oneSwitch name=\"MOTION_WEST\">Off</oneSwitch>"
    "<oneSwitch name=\"MOTION_EAST\">Off</oneSwitch></newSwitchVector>\n";
const QByteArray WEST =
    "<newSwitchVector device=\"Skywatcher Alt-Az\" name=\"TELESCOPE_MOTION_WE\">"
    "<oneSwitch name=\"MOTION_WEST\">On</oneSwitch>"
    "<oneSwitch name=\"MOTION_EAST\">Off</oneSwitch></newSwitchVector>\n";

// A listening socket on 127.0.0.1 that the test drives by hand.
class Listener {
public:
    explicit Listener(int port = 0) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int on = 1;
        ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        listening_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                     ::listen(fd_, 16) == 0 &&
                     ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0;
        port_ = ntohs(address.sin_port);
    }
    ~Listener() { ::close(fd_); }

    bool listening() const { return listening_; }
    int port() const { return port_; }

    // The next connection, with its receive and send time-outs set so that no test hangs.
    int accept_one() const {
        const int fd = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        const timeval limit{20, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
        return fd;
    }

    // Everything one connection sends until it closes.
    QByteArray read_connection() const {
        const int fd = accept_one();
        QByteArray bytes;
        char chunk[4096];
        ssize_t got;
        while ((got = ::recv(fd, chunk, sizeof chunk, 0)) > 0)
            bytes.append(chunk, static_cast<int>(got));
        ::close(fd);
        return bytes;
    }

private:
    int fd_ = -1;
    int port_ = 0;
    bool listening_ = false;
};

QStringList fallback_lines(int port) {
    return {"INDI did not respond to Slew Rate query, using default values.",
            QStringLiteral("  (server: 127.0.0.1:%1, device: 'Skywatcher Alt-Az' - verify that the "
                           "device is connected in Ekos!)")
                .arg(port)};
}

} // namespace

class TestServerFaults : public QObject {
    Q_OBJECT

private slots:
    void flood_without_closing_tag_stops_at_the_cap();
    void hang_up_mid_reply_falls_back_at_once_data();
    void hang_up_mid_reply_falls_back_at_once();
    void restart_between_commands_loses_only_the_commands_while_down();
};

void TestServerFaults::flood_without_closing_tag_stops_at_the_cap() {
    Listener listener;
    QVERIFY(listener.listening());
    QByteArray query;
    std::atomic<long long> written{0};
    int last_error = 0;
    std::thread server([&] {
        const int fd = listener.accept_one();
        char chunk[256];
        const ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
        query = QByteArray(chunk, static_cast<int>(std::max<ssize_t>(0, got)));
        QByteArray flood =
            "<defSwitchVector device=\"Skywatcher Alt-Az\" name=\"TELESCOPE_SLEW_RATE\">";
        while (flood.size() < 65536)
            flood += "<defSwitch name=\"SLEW_FLOOD\" label=\"Flood\">Off</defSwitch>\n";
        // Stops when the client hangs up, or at 256 MB should it never do so.
        while (written < (256 << 20)) {
            const ssize_t sent =
                ::send(fd, flood.constData(), static_cast<size_t>(flood.size()), MSG_NOSIGNAL);
            if (sent < 0) {
                last_error = errno;
                break;
            }
            written += sent;
        }
        ::close(fd);
    });

    EkosMountProxy proxy("127.0.0.1", listener.port());
    StdoutCapture output;
    QElapsedTimer clock;
    clock.start();
    // A window far longer than the test may take: the cap, not the window, ends reading.
    const bool result = proxy.fetch_slew_rates(60.0);
    const qint64 elapsed_ms = clock.elapsed();
    server.join();

    QVERIFY(result);
    QCOMPARE(proxy.slew_rate_names, DEFAULT_NAMES);
    QCOMPARE(proxy.current_rate_idx, 1);
    QCOMPARE(output.finish(), fallback_lines(listener.port()));
    QCOMPARE(query, QUERY);
    // The client hung up after about MAX_REPLY_BYTES; what else the server got out sat in
    // socket buffers, a few megabytes at most.
    QVERIFY2(last_error == EPIPE || last_error == ECONNRESET,
             qPrintable(QString::number(last_error)));
    QVERIFY2(written < 32 << 20, qPrintable(QString::number(written)));
    QVERIFY2(elapsed_ms < 30000, qPrintable(QString::number(elapsed_ms)));
}

void TestServerFaults::hang_up_mid_reply_falls_back_at_once_data() {
    QTest::addColumn<QList<QByteArray>>("pieces");

    const QByteArray definition =
        "<defSwitchVector device=\"Skywatcher Alt-Az\" name=\"TELESCOPE_SLEW_RATE\">\n"
        "<defSwitch name=\"1x\" label=\"Guide\">Off</defSwitch>\n"
        "<defSwitch name=\"2x\" label=\"Centering\">On</defSwitch>\n"
        "</defSwitchVector>\n";
    const int cut = definition.indexOf("</defSwitchVector>") + 7;
    QTest::newRow("inside the closing tag") << QList<QByteArray>{definition.left(cut)};
    QTest::newRow("after the opening tag, in two pieces")
        << QList<QByteArray>{definition.left(40), definition.mid(40, 40)};
    QTest::newRow("inside a UTF-8 sequence") << QList<QByteArray>{
        "<defSwitchVector name=\"TELESCOPE_SLEW_RATE\"><defSwitch name=\"a\" label=\"\xe2\x82"};
}

void TestServerFaults::hang_up_mid_reply_falls_back_at_once() {
    QFETCH(QList<QByteArray>, pieces);
    RecordingIndiServer server;
    server.reply_with(pieces, 20);
    server.close_after_reply(true);
    EkosMountProxy proxy("127.0.0.1", server.port());
    proxy.current_rate_idx = 3;

    StdoutCapture output;
    QElapsedTimer clock;
    clock.start();
    QVERIFY(proxy.fetch_slew_rates(60.0));
    const qint64 elapsed_ms = clock.elapsed();

    QCOMPARE(proxy.slew_rate_names, DEFAULT_NAMES);
    QCOMPARE(proxy.current_rate_idx, 1);
    QCOMPARE(output.finish(), fallback_lines(server.port()));
    QVERIFY(server.wait_for_messages(1, 5000));
    QCOMPARE(server.messages(), QList<QByteArray>{QUERY});
    // The hang-up, not the reply window, ends reading.
    QVERIFY2(elapsed_ms < 30000, qPrintable(QString::number(elapsed_ms)));
}

void TestServerFaults::restart_between_commands_loses_only_the_commands_while_down() {
    EkosMountProxy proxy("127.0.0.1", 0);
    int port = 0;
    {
        RecordingIndiServer first;
        port = first.port();
        proxy.indi_port = port;
        QVERIFY(proxy.move_west());
        QVERIFY(first.wait_for_messages(1, 5000));
        QCOMPARE(first.messages(), QList<QByteArray>{WEST});
    }

    // Down: the stop is refused, with one line for each of its two messages.
    {
        StdoutCapture output;
        QVERIFY(!proxy.stop());
        const QString refused =
            QStringLiteral("INDI Socket error (127.0.0.1:%1): Connection refused").arg(port);
        QCOMPARE(output.finish(), QStringList({refused, refused}));
    }

    // Back on the same port: the next stop arrives whole, on connections of its own.
    Listener second(port);
    QVERIFY(second.listening());
    StdoutCapture output;
    // Each half counts as sent once the server has read it and closed: read meanwhile.
    QByteArray north_south;
    QByteArray west_east;
    std::thread server([&] {
        north_south = second.read_connection();
        west_east = second.read_connection();
    });
    QVERIFY(proxy.stop());
    server.join();
    QCOMPARE(north_south, STOP_NS);
    QCOMPARE(west_east, STOP_WE);
    QCOMPARE(output.finish(), QStringList());
}

QTEST_GUILESS_MAIN(TestServerFaults)
#include "test_server_faults.moc"
