#pragma once

// The session's measured round trip, smoothed as TCP smooths its own (RFC 6298): from a
// message written to the driver's answer. It bounds how long a stop may wait for the
// mount's confirmation on the session before the stop takes its own connections.

#include <chrono>
#include <optional>

class RoundTripEstimate {
public:
    using Milliseconds = std::chrono::milliseconds;
    using Duration = std::chrono::duration<double, std::milli>;

    // Before any answer has been timed.
    static constexpr Milliseconds UNMEASURED_STOP_LIMIT{600};
    // Room for two lost segments (ours or the server's answer): Linux resends one after at
    // least 200 ms. A stop that waits this long on the session is quicker than one that
    // starts afresh on new connections over the same lossy link.
    static constexpr Milliseconds ONE_RETRANSMISSION{200};
    static constexpr int RETRANSMISSIONS_WAITED = 2;
    // A few hundred milliseconds at most, whatever the link: a stop that the session has
    // not confirmed by then goes its own way.
    static constexpr Milliseconds MAX_STOP_LIMIT{750};

    void add_sample(Duration round_trip);
    // How long a stop on the session waits for the mount's confirmation.
    Milliseconds stop_limit() const;
    // The smoothed round trip, once any answer has been timed: what the window shows.
    std::optional<Duration> smoothed() const { return smoothed_; }

private:
    std::optional<Duration> smoothed_;
    Duration variation_{0};
};
