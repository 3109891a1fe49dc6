// Release to the stop confirmed by the mount, at Debian's INDI server and telescope
// simulator inside the test guest: from the moment a uinput mouse's left button is released
// while the mount moves west until the mount link reports the mount's own Off for both
// axes; beside it, in the same run, a minimal persistent INDI client (one open connection,
// TCP_NODELAY, the two halves as two messages) timed to the driver's Off for the moving
// axis. On the guest's clean loopback and with netem's 20 ms delay and 10% loss, each once
// with a quiet server (the simulator's own polling, 1 s) and once while it streams the
// mount's coordinates at 50 Hz as it moves (its POLLING_PERIOD at 20 ms).
// Run: tests/kernel/run-in-guest.py --timeout 2400 --module sch_netem --file /usr/sbin/tc
//        --file /usr/bin/indiserver --file /usr/bin/indi_simulator_telescope
//        --file /usr/bin/indi_getprop --file /usr/bin/indi_setprop
//        build/.../bench/corvalen_bench_stop [--rounds N]
// (100 rounds of each by default; a CI smoke run takes a few.)

#include "bench/bench_result.h"
#include "bench/simulator_rig.h"
#include "indi/indi_message.h"
#include "indi/indi_stream_splitter.h"
#include "indi/indi_xml.h"
#include "indi/round_trip_estimate.h"
#include "indi/tcp_socket.h"
#include "tests/kernel/netem_link.h"

#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Clock = SimulatorRig::Clock;
using namespace std::chrono_literals;

// The simulator's own polling, and the polling that streams the coordinates at 50 Hz.
constexpr int QUIET_POLL_MS = 1000;
constexpr int STREAMING_POLL_MS = 20;
// What each pass takes for its rate: a lossy link thins the streaming one out (23-48 a second
// seen at 20 ms and 10 % loss), and the quiet one is one a second.
constexpr double STREAMING_AT_LEAST = 15;
constexpr double QUIET_AT_MOST = 5;

int over(const std::vector<double>& values, double limit) {
    return static_cast<int>(std::count_if(values.begin(), values.end(),
                                          [limit](double value) { return value > limit; }));
}

// Rounds of hold and release, Corvalen's and the persistent client's in turn, so that both
// see the same link at the same time.
void rounds_of_release(const char* what, SimulatorRig& rig, int rounds) {
    MountLink& link = rig.link();
    UinputDevice& mouse = rig.mouse();
    PersistentIndiClient& client = rig.client();
    std::vector<double> ours;
    std::vector<double> theirs;
    int our_moves_lost = 0;
    int their_moves_lost = 0;
    for (int i = 0; i < rounds; ++i) {
        mouse.press(BTN_LEFT);
        if (!wait_for(link, &MountLink::direction_changed, 5000))
            ++our_moves_lost;
        pause(200);
        const Clock::time_point released = Clock::now();
        mouse.release(BTN_LEFT);
        if (!wait_for(link, &MountLink::stop_confirmed, 30000)) {
            std::printf("a stop was not confirmed within 30 s\n");
            std::exit(1);
        }
        ours.push_back(ms_since(released));
        pause(400); // the next press is a plain one

        if (!client.move_west(5s))
            ++their_moves_lost;
        pause(200);
        const Clock::time_point stopped = Clock::now();
        if (client.stop(30s))
            theirs.push_back(ms_since(stopped));
        pause(400);
    }
    std::printf("%s, release to the mount's confirmed stop:\n", what);
    print_rounds("Corvalen", ours, our_moves_lost);
    print_rounds("persistent client (anchor)", theirs, their_moves_lost);
    bench::print_percentiles_against(std::string("release to stop confirmed, ") + what, ours,
                                     theirs, "ms", "persistent client");
    // Past the most a stop waits on the session: the stop's fallback had to run beside it.
    const double bound = static_cast<double>(RoundTripEstimate::MAX_STOP_LIMIT.count());
    bench::print_result(QStringLiteral("stops past the session's %1 ms bound, %2")
                            .arg(bound)
                            .arg(QLatin1String(what))
                            .toStdString(),
                        over(ours, bound), over(theirs, bound), "rounds", "persistent client", "-",
                        std::nullopt);
    std::fflush(stdout);
}

// The mount's coordinate updates a client gets in a second while the mount moves west.
double coordinate_updates_per_second(int port, PersistentIndiClient& client) {
    TcpSocket socket;
    const QString device = QLatin1String(IndiSimulator::DEVICE);
    if (!socket.connect_to(QStringLiteral("127.0.0.1"), port, 2s).done() ||
        !socket.write_all(property_query_xml(quote_attribute_value(device), QString()).toUtf8(), 2s)
             .done())
        return -1;
    client.move_west(5s);
    pause(300); // the first definitions pass
    IndiStreamSplitter splitter;
    QByteArray buffer;
    while (socket.receive_now(&buffer, 1 << 20).done()) {
    }
    QByteArrayList ignored;
    splitter.feed(buffer, &ignored);
    int updates = 0;
    const auto started = Clock::now();
    while (Clock::now() - started < 1s) {
        buffer.clear();
        if (!socket.receive(&buffer, 1 << 16, 50ms).done())
            continue;
        QByteArrayList elements;
        splitter.feed(buffer, &elements);
        for (const QByteArray& element : elements) {
            const ParsedIndiMessage parsed = parse_indi_message(element, device);
            if (parsed.outcome == ParsedIndiMessage::Outcome::Parsed &&
                parsed.message.kind == IndiMessage::Kind::Set &&
                parsed.message.name == QLatin1String("EQUATORIAL_EOD_COORD"))
                ++updates;
        }
    }
    client.stop(30s);
    return updates / std::chrono::duration<double>(Clock::now() - started).count();
}

bool set_polling(const IndiSimulator& simulator, int ms) {
    return simulator.set(QStringLiteral("POLLING_PERIOD.PERIOD_MS=%1").arg(ms));
}

// Both traffics on the link as it is now.
void rounds_on_link(const char* link_name, SimulatorRig& rig, int rounds, bool streaming_first) {
    const IndiSimulator& simulator = rig.simulator();
    for (int pass = 0; pass < 2; ++pass) {
        const bool streaming = (pass == 0) == streaming_first;
        // Over the lossy link the setting itself can be lost on its way: it is measured, and
        // set again until the mount's updates come at the rate the pass is for.
        double rate = -1;
        for (int attempt = 0; attempt < 5; ++attempt) {
            if (!set_polling(simulator, streaming ? STREAMING_POLL_MS : QUIET_POLL_MS)) {
                std::printf("the simulator's polling period could not be set\n");
                std::exit(1);
            }
            pause(500);
            rate = coordinate_updates_per_second(simulator.port(), rig.client());
            if (streaming ? rate >= STREAMING_AT_LEAST : rate <= QUIET_AT_MOST)
                break;
        }
        std::printf("%s, %s: %.0f coordinate updates a second while the mount moves\n", link_name,
                    streaming ? "streaming" : "quiet", rate);
        const QByteArray what =
            QByteArray(link_name) + (streaming ? ", streaming at 50 Hz" : ", quiet server");
        pause(500);
        rounds_of_release(what.constData(), rig, rounds);
    }
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int rounds = bench::rounds_argument(argc, argv, 100);
    if (rounds < 1) {
        std::printf("usage: corvalen_bench_stop [--rounds N]\n");
        return 2;
    }
    SimulatorRig rig;
    if (const int status = rig.start_or_exit_status(); status != 0)
        return status;

    bench::print_goal("release to the stop confirmed by the mount at or below the persistent "
                      "INDI client, p50 and p99, on the clean and the lossy link, quiet and "
                      "streaming; no stop waits on the session past its bound");
    // The streaming passes meet at the change of link: the polling changes twice only.
    rounds_on_link("clean loopback", rig, rounds, false);
    if (!set_netem_link(QStringLiteral("delay 20ms loss 10%"))) {
        std::printf("tc cannot add netem to lo\n");
        return 1;
    }
    rounds_on_link("20 ms delay, 10% loss", rig, rounds, true);
    return 0;
}
