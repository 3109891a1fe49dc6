#include "input/select_devices.h"

#include <algorithm>
#include <cmath>
#include <poll.h>

bool DeviceReadiness::is_readable(int fd) const {
    return std::find(readable.begin(), readable.end(), fd) != readable.end();
}

DeviceReadiness select_devices(const std::vector<int>& devices, double timeout) {
    std::vector<pollfd> entries;
    entries.reserve(devices.size());
    for (int fd : devices)
        entries.push_back({fd, POLLIN, 0});

    // Rounded up, so that a short wait never turns into a busy loop of zero-length polls.
    const int timeout_ms =
        std::isinf(timeout) && timeout > 0
            ? -1
            : static_cast<int>(std::ceil((timeout > 0 ? std::min(timeout, 86400.0) : 0.0) * 1000));
    DeviceReadiness ready;
    // An interrupted wait (EINTR) simply reports nothing ready; callers wait again.
    if (::poll(entries.data(), entries.size(), timeout_ms) <= 0)
        return ready;
    for (const pollfd& entry : entries) {
        if (entry.revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL))
            ready.readable.push_back(entry.fd);
    }
    return ready;
}
