#pragma once

// The one wait of the mount link for descriptors: poll() until one of them is ready, the
// deadline passes, or another thread makes the interrupt descriptor readable to break the
// wait off (how a stop overtakes whatever the link is doing).

#include <chrono>
#include <poll.h>

enum class WaitOutcome { Ready, TimedOut, Interrupted, Failed };

struct WaitResult {
    WaitOutcome outcome = WaitOutcome::Failed;
    int error = 0; // errno when Failed
};

// Waits on `entries` (their revents are filled in) and, when `interrupt_fd` >= 0, on it.
// A signal that ends poll() early does not end the wait.
WaitResult wait_until_ready(pollfd* entries, int count,
                            std::chrono::steady_clock::time_point deadline, int interrupt_fd);
