// Press to the move acknowledged by the mount, at Debian's INDI server and telescope
// simulator inside the test guest: from the moment a uinput mouse's left button is pressed
// until the mount link reports that the mount moves west; beside it, in the same run, the
// persistent INDI client (one open connection, TCP_NODELAY) timed from its write of the
// move to the driver's own On for west. First on the guest's clean loopback, then with
// netem's 20 ms delay and 10% loss.
// Run: tests/kernel/run-in-guest.py --timeout 900 --module sch_netem --file /usr/sbin/tc
//        --file /usr/bin/indiserver --file /usr/bin/indi_simulator_telescope
//        --file /usr/bin/indi_getprop --file /usr/bin/indi_setprop
//        build/.../bench/corvalen_bench_press [rounds]

#include "bench/bench_result.h"
#include "bench/simulator_rig.h"
#include "tests/kernel/netem_link.h"

#include <QCoreApplication>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Rounds of press and release, Corvalen's and the persistent client's in turn, so that
// both see the same link at the same time. Each move is stopped, and the stop confirmed,
// before the next.
void rounds_of_press(const char* what, SimulatorRig& rig, int rounds) {
    std::vector<double> ours;
    std::vector<double> theirs;
    int our_moves_lost = 0;
    int their_moves_lost = 0;
    for (int i = 0; i < rounds; ++i) {
        const SimulatorRig::Clock::time_point pressed = SimulatorRig::Clock::now();
        rig.mouse().press(BTN_LEFT);
        if (wait_for(rig.link(), &MountLink::direction_changed, 5000))
            ours.push_back(ms_since(pressed));
        else
            ++our_moves_lost;
        pause(200);
        rig.mouse().release(BTN_LEFT);
        if (!wait_for(rig.link(), &MountLink::stop_confirmed, 30000)) {
            std::printf("a stop was not confirmed within 30 s\n");
            std::exit(1);
        }
        pause(400); // the next press is a plain one

        const SimulatorRig::Clock::time_point sent = SimulatorRig::Clock::now();
        if (rig.client().move_west(5s))
            theirs.push_back(ms_since(sent));
        else
            ++their_moves_lost;
        pause(200);
        if (!rig.client().stop(30s)) {
            std::printf("the persistent client's stop was not confirmed within 30 s\n");
            std::exit(1);
        }
        pause(400);
    }
    std::printf("%s, press to the move acknowledged by the mount:\n", what);
    print_rounds("Corvalen", ours, our_moves_lost);
    print_rounds("persistent client (anchor)", theirs, their_moves_lost);
    bench::print_percentiles_against(std::string("press to move acknowledged, ") + what, ours,
                                     theirs, "ms", "persistent client");
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int rounds = std::max(1, argc > 1 ? std::atoi(argv[1]) : 100);
    SimulatorRig rig;
    if (const int status = rig.start_or_exit_status(); status != 0)
        return status;
    bench::print_goal("press to the move acknowledged by the mount at or below the persistent "
                      "INDI client, p50 and p99, on a clean and on a lossy link");
    rounds_of_press("clean loopback", rig, rounds);
    if (!set_netem_link(QStringLiteral("delay 20ms loss 10%"))) {
        std::printf("tc cannot add netem to lo\n");
        return 1;
    }
    rounds_of_press("20 ms delay, 10% loss", rig, rounds);
    return 0;
}
