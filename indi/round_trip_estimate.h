#pragma once

// A measured round trip, smoothed as TCP smooths its own (RFC 6298). The session keeps two:
// one of every answer it times, which bounds how long a stop may wait for the mount's
// confirmation on the session before the stop takes its own connections; and the link's own,
// which the window shows and the link's health is judged by.

#include <array>
#include <chrono>
#include <cstddef>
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

    enum class Samples {
        // Each as it comes, as TCP takes them: the stop's wait makes room for the lost
        // segments that the slow ones show.
        Each,
        // Each as the median of it and the two before it, and nothing before three have
        // come: one slow answer (a lost segment, a server busy for a moment, the first
        // packet after a radio's sleep) moves the estimate no more than the answers around it.
        MedianOfThree,
    };

    explicit RoundTripEstimate(Samples samples = Samples::Each)
        : samples_(samples) {}

    void add_sample(Duration round_trip);
    // How long a stop on the session waits for the mount's confirmation.
    Milliseconds stop_limit() const;
    // The smoothed round trip, once it is measured.
    std::optional<Duration> smoothed() const { return smoothed_; }

private:
    void take_in(Duration round_trip);

    Samples samples_;
    std::array<Duration, 3> recent_{};
    std::size_t next_ = 0;
    std::size_t filled_ = 0;
    std::optional<Duration> smoothed_;
    Duration variation_{0};
};
