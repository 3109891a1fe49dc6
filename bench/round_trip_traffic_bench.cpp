// What the link's measure of its round trip costs the other clients of the server. A plain
// client subscribed to the mount, as Ekos is, counts what Debian's indiserver sends it while
// its telescope simulator runs: first alone, then beside the mount link following the mount,
// idle, as it is for most of a night. The driver's own reports of the mount (set...Vector)
// come either way; anything else comes of a question someone asked, and with nothing else
// asking, of the link's. Run: build/.../bench/corvalen_bench_round_trip_traffic [seconds]
// (each part; at least a few of the link's probes, one every 2 s).

#include "bench/bench_result.h"
#include "mount/mount_link.h"
#include "tests/support/indi/indi_simulator.h"
#include "tests/support/indi/raw_indi_session.h"

#include <QCoreApplication>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

using Clock = std::chrono::steady_clock;

struct Counted {
    int drivers_reports = 0;
    int others = 0;
};

// What `client` receives for `seconds`, as messages a minute.
Counted per_minute(RawIndiSession& client, const QString& device, int seconds) {
    QList<IndiElement> read;
    client.read_until([](const IndiElement&) { return false; }, &read, seconds * 1000);
    Counted counted;
    for (const IndiElement& element : read) {
        if (element.kind.startsWith(QLatin1String("set")) && element.device() == device)
            ++counted.drivers_reports;
        else
            ++counted.others;
    }
    const auto scaled = [seconds](int count) {
        return count * 60 / seconds;
    };
    return {scaled(counted.drivers_reports), scaled(counted.others)};
}

} // namespace

int main(int argc, char** argv) {
    // For the server process that IndiSimulator starts.
    QCoreApplication application(argc, argv);
    const int seconds = argc > 1 ? std::max(2, std::atoi(argv[1])) : 60;
    const QString missing = IndiSimulator::missing_tools();
    if (!missing.isEmpty()) {
        std::printf("skipped: %s\n", qPrintable(missing));
        return 77;
    }
    IndiSimulator simulator;
    QString error;
    if (!simulator.start(&error)) {
        std::printf("the simulator did not start: %s\n", qPrintable(error));
        return 1;
    }
    const QString device = QLatin1String(IndiSimulator::DEVICE);
    RawIndiSession client;
    if (!client.open(simulator.port()) ||
        !client.write("<getProperties version=\"1.7\" device=\"" + device.toUtf8() + "\"/>\n")) {
        std::printf("the plain client cannot reach the server\n");
        return 1;
    }
    // Its first definitions.
    per_minute(client, device, 2);
    const Counted alone = per_minute(client, device, seconds);

    MountLink link;
    link.check_mount(QStringLiteral("127.0.0.1"), simulator.port(), device);
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (!link.snapshot().round_trip && Clock::now() < deadline)
        QThread::msleep(20);
    if (!link.snapshot().round_trip) {
        std::printf("the link measured no round trip within 10 s\n");
        return 1;
    }
    // The definitions the link's subscription made the driver send every client.
    per_minute(client, device, 2);
    const Counted beside = per_minute(client, device, seconds);

    std::printf("a plain client of indiserver, %d s each, messages a minute:\n"
                "  alone:                %4d of the driver's reports, %d others\n"
                "  beside the idle link: %4d of the driver's reports, %d others\n"
                "  the link's round trip: %lld ms\n",
                seconds, alone.drivers_reports, alone.others, beside.drivers_reports, beside.others,
                static_cast<long long>(link.snapshot().round_trip->count()));
    bench::print_goal("the round-trip measure sends the other clients of the server nothing "
                      "(0 messages a minute besides the driver's own reports)");
    bench::print_result("messages to another client from the round-trip measure", beside.others,
                        "messages/min", "0", beside.others == 0);
    bench::print_result("messages to another client, the link idle beside it",
                        beside.drivers_reports + beside.others,
                        alone.drivers_reports + alone.others, "messages/min", "the client alone",
                        "-", std::nullopt);
    return 0;
}
