/*
 * Polls a copy of the caller's entries, with the interrupt descriptor added last, and copies the
 * results back before reporting; an interrupt outranks entries that are ready.
 */
#include "platform/interruptible_wait.h"

#include <algorithm>
#include <cerrno>
#include <vector>

WaitResult wait_until_ready(pollfd* entries, int count,
                            std::chrono::steady_clock::time_point deadline, int interrupt_fd) {
    std::vector<pollfd> all(entries, entries + count);
    if (interrupt_fd >= 0)
        all.push_back({interrupt_fd, POLLIN, 0});
    for (;;) {
        // Worked out again after each signal, so that repeated signals cannot move the deadline.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // Never below 0, since poll() takes a negative time-out as no limit.
        const int ready = ::poll(all.data(), all.size(),
                                 static_cast<int>(std::clamp<long long>(left.count(), 0, 1 << 30)));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            return {WaitOutcome::Failed, errno};
        std::copy(all.begin(), all.begin() + count, entries);
        if (interrupt_fd >= 0 && all.back().revents != 0)
            return {WaitOutcome::Interrupted, 0};
        // A negative descriptor never wakes poll(); a wait on none of them ends with time.
        return {ready > 0 ? WaitOutcome::Ready : WaitOutcome::TimedOut, 0};
    }
}
