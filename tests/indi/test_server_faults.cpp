// The fallback's own connections against INDI servers that misbehave: one that answers the
// motion read-back with an endless stream of other devices' properties, one that hangs up
// in the middle of its answer, and one that goes away and comes back between two
// commands. Each case checks what the read-back concludes, what it prints (the user's only
// trace from the link), and what reached the server.

#include "indi/ekos_mount_proxy.h"
#include "tests/support/indi/diagnostics_capture.h"
#include "tests/support/indi/recording_indi_server.h"

#include <QElapsedTimer>
#include <QtTest>
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <ctime>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

const QByteArray QUERY =
    "<getProperties version=\"1.7\" device=\"Skywatcher Alt-Az\" name=\"TELESCOPE_MOTION_NS\"/>\n"
    "<getProperties version=\"1.7\" device=\"Skywatcher Alt-Az\" name=\"TELESCOPE_MOTION_WE\"/>\n";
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

QString no_answer_line(int port, const QString& why) {
    return QStringLiteral("Motion state query error (127.0.0.1:%1): %2").arg(port).arg(why);
}

// CPU time this process has used so far, in seconds.
double cpu_seconds() {
    timespec used{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &used);
    return used.tv_sec + used.tv_nsec / 1e9;
}

} // namespace

class TestServerFaults : public QObject {
    Q_OBJECT

private slots:
    void flood_of_other_devices_ends_with_the_window();
    void hang_up_mid_reply_ends_at_once_data();
    void hang_up_mid_reply_ends_at_once();
    void restart_between_commands_loses_only_the_commands_while_down();
};

void TestServerFaults::flood_of_other_devices_ends_with_the_window() {
    Listener listener;
    QVERIFY(listener.listening());
    QByteArray query;
    std::atomic<long long> written{0};
    int last_error = 0;
    std::thread server([&] {
        const int fd = listener.accept_one();
        char chunk[512];
        const ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
        query = QByteArray(chunk, static_cast<int>(std::max<ssize_t>(0, got)));
        QByteArray flood;
        while (flood.size() < 65536)
            flood += "<defSwitchVector device=\"CCD Simulator\" name=\"TELESCOPE_MOTION_NS\">"
                     "<defSwitch name=\"MOTION_NORTH\">On</defSwitch></defSwitchVector>\n";
        // Stops when the client hangs up, or at 1 GB should it never do so.
        while (written < (1LL << 30)) {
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
    DiagnosticsCapture diagnostics;
    QElapsedTimer clock;
    clock.start();
    const double cpu_before = cpu_seconds();
    const MountAnswer state = proxy.read_motion_state();
    const double cpu_used = cpu_seconds() - cpu_before;
    const qint64 elapsed_ms = clock.elapsed();
    server.join();

    // Another device's motion says nothing about this mount.
    QCOMPARE(state.kind, MountAnswer::Kind::NoAnswer);
    QCOMPARE(diagnostics.finish(),
             QStringList{no_answer_line(listener.port(), "no motion state from the server")});
    QCOMPARE(query, QUERY);
    QVERIFY2(last_error == EPIPE || last_error == ECONNRESET,
             qPrintable(QString::number(last_error)));
    // The reply window ends reading, however much comes; and each element is read once,
    // not the whole buffer again for every piece (which took a full core for seconds).
    QVERIFY2(elapsed_ms < 10000, qPrintable(QString::number(elapsed_ms)));
    QVERIFY2(cpu_used < 2 * EkosMountProxy::MOTION_REPLY_WINDOW,
             qPrintable(QString::number(cpu_used)));
}

void TestServerFaults::hang_up_mid_reply_ends_at_once_data() {
    QTest::addColumn<QList<QByteArray>>("pieces");
    QTest::addColumn<QString>("why");

    const QByteArray definition =
        "<defSwitchVector device=\"Skywatcher Alt-Az\" name=\"TELESCOPE_MOTION_NS\">\n"
        "<defSwitch name=\"MOTION_NORTH\" label=\"North\">Off</defSwitch>\n"
        "<defSwitch name=\"MOTION_SOUTH\" label=\"South\">On</defSwitch>\n"
        "</defSwitchVector>\n";
    const int cut = definition.indexOf("</defSwitchVector>") + 7;
    QTest::newRow("inside the closing tag")
        << QList<QByteArray>{definition.left(cut)} << "no motion state from the server";
    QTest::newRow("after one whole definition, in two pieces")
        << QList<QByteArray>{definition.left(40), definition.mid(40)}
        << "no motion state from the server";
    QTest::newRow("inside a UTF-8 sequence")
        << QList<QByteArray>{"<defSwitchVector name=\"TELESCOPE_MOTION_NS\"><defSwitch name=\"a\" "
                             "label=\"\xe2\x82"}
        << "no motion state from the server";
    QTest::newRow("not XML at all")
        << QList<QByteArray>{"hello"} << "the reply is not well-formed XML";
}

void TestServerFaults::hang_up_mid_reply_ends_at_once() {
    QFETCH(QList<QByteArray>, pieces);
    QFETCH(QString, why);
    Listener listener;
    QVERIFY(listener.listening());
    QByteArray query;
    std::thread server([&] {
        const int fd = listener.accept_one();
        char chunk[512];
        const ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
        query = QByteArray(chunk, static_cast<int>(std::max<ssize_t>(0, got)));
        for (const QByteArray& piece : pieces) {
            ::send(fd, piece.constData(), static_cast<size_t>(piece.size()), MSG_NOSIGNAL);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ::close(fd);
    });
    EkosMountProxy proxy("127.0.0.1", listener.port());

    DiagnosticsCapture diagnostics;
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(proxy.read_motion_state().kind, MountAnswer::Kind::NoAnswer);
    const qint64 elapsed_ms = clock.elapsed();
    server.join();
    QCOMPARE(diagnostics.finish(), QStringList{no_answer_line(listener.port(), why)});
    QCOMPARE(query, QUERY);
    // The hang-up, not the reply window, ends reading.
    QVERIFY2(elapsed_ms < 1000 * EkosMountProxy::MOTION_REPLY_WINDOW,
             qPrintable(QString::number(elapsed_ms)));
}

void TestServerFaults::restart_between_commands_loses_only_the_commands_while_down() {
    EkosMountProxy proxy("127.0.0.1", 0);
    int port = 0;
    {
        RecordingIndiServer first;
        port = first.port();
        proxy.set_endpoint(proxy.indi_host(), port, proxy.device_name());
        QCOMPARE(proxy.move(Motion::West).kind, MountAnswer::Kind::Delivered);
        QVERIFY(first.wait_for_messages(1, 5000));
        QCOMPARE(first.messages(), QList<QByteArray>{WEST});
    }

    // Down: the stop is refused, with one line for each of its two messages.
    {
        DiagnosticsCapture diagnostics;
        QCOMPARE(proxy.stop().kind, MountAnswer::Kind::Failed);
        const QString refused =
            QStringLiteral("INDI Socket error (127.0.0.1:%1): Connection refused").arg(port);
        QCOMPARE(diagnostics.finish(), QStringList({refused, refused}));
    }

    // Back on the same port: the next stop arrives whole, on connections of its own.
    Listener second(port);
    QVERIFY(second.listening());
    DiagnosticsCapture diagnostics;
    // Each half counts as sent once the server has read it and closed: read meanwhile.
    QByteArray north_south;
    QByteArray west_east;
    std::thread server([&] {
        north_south = second.read_connection();
        west_east = second.read_connection();
    });
    QCOMPARE(proxy.stop().kind, MountAnswer::Kind::Delivered);
    server.join();
    QCOMPARE(north_south, STOP_NS);
    QCOMPARE(west_east, STOP_WE);
    QCOMPARE(diagnostics.finish(), QStringList());
}

QTEST_GUILESS_MAIN(TestServerFaults)
#include "test_server_faults.moc"
