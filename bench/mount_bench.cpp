// What one mount command costs on loopback, against a bare POSIX connect, write and
// close of the same bytes in the same run; and how soon slew-rate discovery returns when
// the server answers at once. Run: build/.../bench/corvalen_bench_mount [commands]

#include "mount/ekos_mount_proxy.h"
#include "tests/support/indi/recording_indi_server.h"
#include "tests/support/indi/slew_rate_replies.h"

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double microseconds_since(Clock::time_point start) {
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

bool bare_send(int port, const QByteArray& bytes) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool sent =
        ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
        ::write(fd, bytes.constData(), static_cast<size_t>(bytes.size())) == bytes.size();
    ::close(fd);
    return sent;
}

void one_command(int commands) {
    RecordingIndiServer server;
    EkosMountProxy proxy(QStringLiteral("127.0.0.1"), server.port());
    const QString command = proxy._switch_xml(
        QStringLiteral("TELESCOPE_MOTION_WE"),
        {{QStringLiteral("MOTION_WEST"), true}, {QStringLiteral("MOTION_EAST"), false}});
    const QByteArray bytes = command.toUtf8();

    // Interleaved, so that both see the same machine load.
    std::vector<double> link_us;
    std::vector<double> bare_us;
    int failures = 0;
    for (int i = 0; i < commands + 50; ++i) {
        auto start = Clock::now();
        failures += proxy.send_indi_command(command) ? 0 : 1;
        const double link = microseconds_since(start);
        start = Clock::now();
        failures += bare_send(server.port(), bytes) ? 0 : 1;
        const double bare = microseconds_since(start);
        if (i >= 50) { // warm-up left out
            link_us.push_back(link);
            bare_us.push_back(bare);
        }
    }
    const double link = median(link_us);
    const double bare = median(bare_us);
    std::printf(
        "one command, %d runs each: send_indi_command median %.1f us, bare POSIX median %.1f us, "
        "ratio %.2f (goal <= 1.5), failures %d\n",
        commands, link, bare, link / bare, failures);
}

void discovery(int runs) {
    RecordingIndiServer server;
    server.reply_with({SIMULATOR_SLEW_RATE_REPLY});
    EkosMountProxy proxy(QStringLiteral("127.0.0.1"), server.port(),
                         QStringLiteral("Telescope Simulator"));
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        proxy.fetch_slew_rates();
        ms.push_back(microseconds_since(start) / 1000.0);
    }
    std::printf(
        "fetch_slew_rates against an answering server, %d runs: median %.2f ms, max %.2f ms "
        "(goal < 20 ms), rates read: %s\n",
        runs, median(ms), *std::max_element(ms.begin(), ms.end()),
        proxy.slew_rate_names == SIMULATOR_RATE_NAMES ? "yes" : "no");
}

} // namespace

int main(int argc, char** argv) {
    const int commands = argc > 1 ? std::max(1, std::atoi(argv[1])) : 2000;
    one_command(commands);
    discovery(200);
    return 0;
}
