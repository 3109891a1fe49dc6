// What one acknowledged mount command costs on loopback, against a bare POSIX connect,
// write, shutdown, read to the end and close of the same bytes to the same server in the
// same run, first at the stand-in server and then at Debian's indiserver with its
// telescope simulator (when installed); and how soon a start finds the simulator's mount
// ready on a new session. Run: build/.../bench/corvalen_bench_mount [commands]

#include "bench/bench_result.h"
#include "indi/ekos_mount_proxy.h"
#include "indi/indi_commands.h"
#include "mount/mount_link.h"
#include "tests/support/indi/indi_simulator.h"
#include "tests/support/indi/recording_indi_server.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double microseconds_since(Clock::time_point start) {
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

using bench::percentile;

// The goal of the mount check: the fixed reply window of the discovery it replaced was
// held to this.
constexpr double MOUNT_CHECK_GOAL_MS = 20.0;

// The same exchange as the link's, with nothing around it: the server's close is the
// acknowledgement.
bool bare_send(int port, const QByteArray& bytes) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool acknowledged =
        ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
        ::write(fd, bytes.constData(), static_cast<size_t>(bytes.size())) == bytes.size() &&
        ::shutdown(fd, SHUT_WR) == 0;
    char dropped[4096];
    ssize_t got = 1;
    while (acknowledged && got > 0)
        got = ::read(fd, dropped, sizeof dropped);
    acknowledged = acknowledged && got == 0;
    ::close(fd);
    return acknowledged;
}

void one_command(const char* server_name, int port, int commands) {
    EkosMountProxy proxy(QStringLiteral("127.0.0.1"), port, QLatin1String(IndiSimulator::DEVICE));
    // A stop: harmless to send thousands of times to the simulated mount.
    const QString command = indi_commands::_switch_xml(
        proxy.device_name(), QStringLiteral("TELESCOPE_MOTION_WE"),
        {{QStringLiteral("MOTION_WEST"), false}, {QStringLiteral("MOTION_EAST"), false}});
    const QByteArray bytes = command.toUtf8();

    // Interleaved, so that both see the same machine load.
    std::vector<double> link_us;
    std::vector<double> bare_us;
    int failures = 0;
    for (int i = 0; i < commands + 50; ++i) {
        auto start = Clock::now();
        failures += proxy.send_indi_command(command).is(MountAnswer::Kind::Delivered) ? 0 : 1;
        const double link = microseconds_since(start);
        start = Clock::now();
        failures += bare_send(port, bytes) ? 0 : 1;
        const double bare = microseconds_since(start);
        if (i >= 50) { // warm-up left out
            link_us.push_back(link);
            bare_us.push_back(bare);
        }
    }
    const double link_median = percentile(link_us, 0.5);
    const double bare_median = percentile(bare_us, 0.5);
    std::printf("one acknowledged command at %s, %d runs each:\n"
                "  send_indi_command  median %7.1f us  p99 %7.1f us\n"
                "  bare POSIX         median %7.1f us  p99 %7.1f us\n"
                "  ratio of medians %.2f, of p99 %.2f (goal <= 1.5), failures %d\n",
                server_name, commands, link_median, percentile(link_us, 0.99), bare_median,
                percentile(bare_us, 0.99), link_median / bare_median,
                percentile(link_us, 0.99) / percentile(bare_us, 0.99), failures);
    for (const auto& [name, share] : bench::PERCENTILES) {
        const double ours = percentile(link_us, share);
        const double bare = percentile(bare_us, share);
        bench::print_result(std::string("acknowledged command at ") + server_name + ", " + name,
                            ours, bare, "us", "bare C", "<= 1.5x anchor",
                            ours <= 1.5 * bare && failures == 0);
    }
}

// From a start's request to the mount found ready: a new session, the driver's first
// definitions and their end. What the discovery's fixed reply window used to cost.
void mount_check(int port, int runs) {
    std::vector<double> ms;
    int ready = 0;
    for (int i = 0; i < runs; ++i) {
        MountLink link;
        QEventLoop loop;
        QObject::connect(&link, &MountLink::mount_checked, &loop, [&](const MountCheck& check) {
            if (check.outcome == MountCheck::Outcome::Ready)
                ++ready;
            else
                std::printf("  run %d not ready: outcome %d, %s\n", i,
                            static_cast<int>(check.outcome), qPrintable(check.error));
            loop.quit();
        });
        const auto start = Clock::now();
        link.check_mount(QStringLiteral("127.0.0.1"), port, QLatin1String(IndiSimulator::DEVICE));
        loop.exec();
        ms.push_back(microseconds_since(start) / 1000.0);
    }
    std::printf("mount check at indiserver with the telescope simulator, %d runs: median %.1f ms, "
                "p99 %.1f ms, max %.1f ms, ready %d of %d\n",
                runs, percentile(ms, 0.5), percentile(ms, 0.99),
                *std::max_element(ms.begin(), ms.end()), ready, runs);
    bench::print_result("mount check at indiserver, median", percentile(ms, 0.5), "ms", "< 20",
                        percentile(ms, 0.5) < MOUNT_CHECK_GOAL_MS && ready == runs);
}

} // namespace

int main(int argc, char** argv) {
    // For the server process that IndiSimulator starts.
    QCoreApplication application(argc, argv);
    const int commands = argc > 1 ? std::max(1, std::atoi(argv[1])) : 2000;
    bench::print_goal("one acknowledged command within 1.5x the same exchange in bare C, "
                      "median and p99, with no failure");
    {
        RecordingIndiServer server;
        one_command("the stand-in server", server.port(), commands);
    }
    const QString missing = IndiSimulator::missing_tools();
    if (missing.isEmpty()) {
        IndiSimulator simulator;
        QString error;
        if (simulator.start(&error)) {
            one_command("indiserver", simulator.port(), commands);
            bench::print_goal("a start finds the simulator's mount ready in under 20 ms "
                              "(median), every check ready");
            mount_check(simulator.port(), 50);
        } else
            std::printf("indiserver: not measured (%s)\n", qPrintable(error));
    } else {
        std::printf("indiserver: not measured (%s)\n", qPrintable(missing));
    }
    return 0;
}
