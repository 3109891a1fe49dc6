#pragma once

// The readiness wait that both mouse workers use: one poll over their open devices.

#include <vector>

struct DeviceReadiness {
    std::vector<int> readable;    // in the order the devices were given
    std::vector<int> writable;    // always empty: only readability is asked for
    std::vector<int> exceptional; // always empty, likewise

    bool is_readable(int fd) const;
};

// Waits until at least one of `devices` (open file descriptors) has something to read, or
// until `timeout` seconds have passed (an infinite one: until a device has). A device that has hung
// up or failed counts as readable, so that the caller's next read reports why. Negative descriptors
// are skipped.
DeviceReadiness select_devices(const std::vector<int>& devices, double timeout = 0.1);
