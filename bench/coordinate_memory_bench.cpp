// The program's memory while it follows a mount for hours: the window (offscreen) with its
// live session to a server on loopback that sends the mount's coordinates as Debian's
// telescope simulator does, four times a second, here as fast as the program takes them.
// After each hour's worth (14,400 updates, with a driver message every hundred) it reports
// the process's peak and current resident memory; flat figures mean nothing piles up.
// Run: build/.../bench/corvalen_bench_coordinate_memory [hours]

#include "bench/bench_result.h"
#include "tests/ui/gui_test_support.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>
#include <arpa/inet.h>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr int UPDATES_PER_HOUR = 4 * 3600;
// Flat: the last hour's peak within this much of the first's, which holds what the
// session's start-up and the first updates need.
constexpr double FLAT_RATIO = 1.05;
const QByteArray DEVICE = "Telescope Simulator";

QByteArray switches(const char* property, const char* first, const char* first_state,
                    const char* second, const char* second_state) {
    return QByteArray("<defSwitchVector device=\"") + DEVICE + "\" name=\"" + property +
           "\" state=\"Idle\" perm=\"rw\" rule=\"OneOfMany\"><defSwitch name=\"" + first + "\">" +
           first_state + "</defSwitch><defSwitch name=\"" + second + "\">" + second_state +
           "</defSwitch></defSwitchVector>\n";
}

QByteArray coordinates(const char* tag, const char* member_tag, double ra, double dec) {
    return QByteArray("<") + tag + " device=\"" + DEVICE +
           "\" name=\"EQUATORIAL_EOD_COORD\" state=\"Ok\"><" + member_tag + " name=\"RA\">" +
           QByteArray::number(ra, 'f', 9) + "</" + member_tag + "><" + member_tag +
           " name=\"DEC\">" + QByteArray::number(dec, 'f', 9) + "</" + member_tag + "></" + tag +
           ">\n";
}

// What the mount's driver says first: its properties, then CONNECTION once more.
QByteArray first_definitions() {
    const QByteArray connection = switches("CONNECTION", "CONNECT", "On", "DISCONNECT", "Off");
    return connection +
           switches("TELESCOPE_MOTION_NS", "MOTION_NORTH", "Off", "MOTION_SOUTH", "Off") +
           switches("TELESCOPE_MOTION_WE", "MOTION_WEST", "Off", "MOTION_EAST", "Off") +
           switches("TELESCOPE_TRACK_STATE", "TRACK_ON", "On", "TRACK_OFF", "Off") +
           switches("TELESCOPE_SLEW_RATE", "1x", "Off", "2x", "On") +
           switches("TELESCOPE_PARK", "PARK", "Off", "UNPARK", "On") +
           switches("TELESCOPE_PIER_SIDE", "PIER_WEST", "Off", "PIER_EAST", "On") +
           coordinates("defNumberVector", "defNumber", 5.5, 22.0) + connection;
}

// A server on 127.0.0.1 for one session: the definitions, then `total` coordinate updates,
// a batch at a time whenever the program has read the last (each batch ends in a message
// that names its number).
class ReplayServer {
public:
    explicit ReplayServer(int total)
        : total_(total) {
        listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listen_fd_, 4);
        ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~ReplayServer() {
        ::shutdown(listen_fd_, SHUT_RDWR);
        ::close(listen_fd_);
        thread_.join();
    }
    int port() const { return port_; }
    // Asks for the next batch; the last message of batch n says "batch n".
    void send_batch(int updates) {
        batch_size_ = updates;
        ++batches_asked_;
    }

private:
    void serve() {
        const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            return;
        char request[4096];
        ::recv(fd, request, sizeof request, 0);
        send_all(fd, first_definitions());
        int sent = 0;
        int batches_sent = 0;
        while (sent < total_) {
            if (batches_sent == batches_asked_) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                continue;
            }
            QByteArray batch;
            for (int i = 0; i < batch_size_ && sent < total_; ++i, ++sent) {
                // Sidereal drift of a mount that does not track: RA creeps on.
                batch += coordinates("setNumberVector", "oneNumber", 5.5 + sent * 1e-5, 22.0);
                if (sent % 100 == 99)
                    batch += "<message device=\"" + DEVICE + "\" message=\"[INFO] update " +
                             QByteArray::number(sent) + "\"/>\n";
            }
            ++batches_sent;
            batch += "<message device=\"" + DEVICE + "\" message=\"batch " +
                     QByteArray::number(batches_sent) + "\"/>\n";
            if (!send_all(fd, batch))
                break;
        }
        char drain[4096];
        while (::recv(fd, drain, sizeof drain, 0) > 0) {
        }
        ::close(fd);
    }
    static bool send_all(int fd, const QByteArray& bytes) {
        return ::send(fd, bytes.constData(), static_cast<size_t>(bytes.size()), MSG_NOSIGNAL) ==
               bytes.size();
    }

    const int total_;
    int listen_fd_ = -1;
    int port_ = 0;
    std::atomic<int> batch_size_{0};
    std::atomic<int> batches_asked_{0};
    std::thread thread_;
};

long status_kb(const char* field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(static_cast<int>(qstrlen(field)))
                .trimmed()
                .split(' ')
                .value(0)
                .toLong();
    }
    return -1;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int hours = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    ScratchWorkingDirectory directory;
    ReplayServer server(hours * UPDATES_PER_HOUR);
    EkosProxyGUI window(quiet_facts());
    window.show();
    window.mount_link().check_mount(QStringLiteral("127.0.0.1"), server.port(),
                                    QString::fromUtf8(DEVICE));
    if (!QTest::qWaitFor([&] { return !widget<QLabel>(window, "lbl_position").text().isEmpty(); },
                         10000)) {
        std::printf("no session with the replay server\n");
        return 1;
    }
    std::printf("after the start: peak %ld kB, resident %ld kB\n", status_kb("VmHWM:"),
                status_kb("VmRSS:"));
    QElapsedTimer clock;
    clock.start();
    long first_hour_peak_kb = 0;
    const int batch = 1440; // a tenth of an hour
    for (int done = 0; done < hours * 10; ++done) {
        server.send_batch(batch);
        const QString marker = QStringLiteral("batch %1").arg(done + 1);
        if (!QTest::qWaitFor(
                [&] { return widget<QLabel>(window, "lbl_mount_message").text() == marker; },
                60000)) {
            std::printf("the window did not follow batch %d\n", done + 1);
            return 1;
        }
        if ((done + 1) % 10 == 0)
            std::printf("after %2d hour(s) of updates: peak %ld kB, resident %ld kB, %s\n",
                        (done + 1) / 10, status_kb("VmHWM:"), status_kb("VmRSS:"),
                        qPrintable(widget<QLabel>(window, "lbl_position").text()));
        if (done + 1 == 10)
            first_hour_peak_kb = status_kb("VmHWM:");
    }
    std::printf("%d updates followed in %.1f s\n", hours * UPDATES_PER_HOUR,
                clock.elapsed() / 1000.0);
    const long last_peak_kb = status_kb("VmHWM:");
    bench::print_goal("peak memory flat while the session follows hours of the mount's "
                      "coordinates: the last hour's within 1.05x the first hour's");
    bench::print_result("peak memory after the last hour of coordinates", double(last_peak_kb),
                        double(first_hour_peak_kb), "kB", "after the first hour", "<= 1.05x anchor",
                        double(last_peak_kb) <= FLAT_RATIO * first_hour_peak_kb);
    return 0;
}
