#pragma once

// What the benchmarks at Debian's INDI server and telescope simulator inside the test guest
// stand on: the simulator, the program's mount link with its capture worker holding a
// uinput mouse, and beside them the persistent INDI client that is their anchor. A lossy
// link is netem's on the guest's loopback (tests/kernel/netem_link.h).

#include "bench/persistent_indi_client.h"
#include "input/mouse_capture_thread.h"
#include "mount/mount_link.h"
#include "tests/kernel/grab_probe.h"
#include "tests/support/indi/indi_simulator.h"
#include "tests/support/uinput/uinput_device.h"

#include <QEventLoop>
#include <QTimer>
#include <chrono>
#include <memory>
#include <vector>

class SimulatorRig {
public:
    using Clock = std::chrono::steady_clock;

    SimulatorRig();
    ~SimulatorRig();

    // Why this system cannot run the rig (no uinput, no INDI tools); empty when it can.
    static QString missing();
    // Starts the simulator, checks the mount through the link, opens the persistent client
    // and lets the worker grab the mouse; false with `error` set otherwise.
    bool start(QString* error);

    // For a benchmark's main: starts the rig and returns 0, or says why not and returns what
    // main returns then (77: this system cannot run the rig; 1: it failed).
    int start_or_exit_status();

    const IndiSimulator& simulator() const { return simulator_; }
    MountLink& link() { return link_; }
    UinputDevice& mouse() { return mouse_; }
    PersistentIndiClient& client() { return client_; }

private:
    IndiSimulator simulator_;
    MountLink link_;
    PersistentIndiClient client_;
    UinputDevice mouse_{WHEEL_MOUSE};
    std::unique_ptr<GrabProbe> probe_;
    std::unique_ptr<MouseCaptureThread> worker_;
};

// Runs the event loop until `signal` of `link` comes, or `limit_ms` has passed.
template <typename Signal> bool wait_for(MountLink& link, Signal signal, int limit_ms) {
    QEventLoop loop;
    QTimer::singleShot(limit_ms, &loop, [&loop] { loop.exit(1); });
    QObject::connect(&link, signal, &loop, [&loop] { loop.exit(0); });
    return loop.exec() == 0;
}

// One line of a pass's figures: `values` in ms, with the moves that were not acknowledged.
void print_rounds(const char* who, const std::vector<double>& values, int moves_lost);

// Runs the event loop for `ms`.
void pause(int ms);

double ms_since(SimulatorRig::Clock::time_point start);
