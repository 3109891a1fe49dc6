#pragma once

// Whether the link to the mount is poor, judged from the session's smoothed round trip and
// from how long stops take to be confirmed, apart from any socket and clock: the link feeds
// it its measurements with their times. It tells of a change of state once, and keeps a
// margin on the way back so that a round trip near its limit does not make it flap.

#include <QMetaType>
#include <chrono>
#include <optional>

// What the link says of its health, in the snapshot and with each change.
struct LinkHealthReport {
    enum class Cause {
        None,      // good
        RoundTrip, // the smoothed round trip is over its limit
        SlowStop,  // the last stop took longer than its limit to be confirmed
    };
    Cause cause = Cause::None;
    // The smoothed round trip when it was judged; how long the stop took that made it poor.
    std::chrono::milliseconds round_trip{0};
    std::chrono::milliseconds stop_took{0};

    bool poor() const { return cause != Cause::None; }
    bool operator==(const LinkHealthReport& other) const {
        return cause == other.cause && round_trip == other.round_trip &&
               stop_took == other.stop_took;
    }
};

Q_DECLARE_METATYPE(LinkHealthReport)

class LinkHealth {
public:
    using Clock = std::chrono::steady_clock;
    using TimePoint = Clock::time_point;
    using Milliseconds = std::chrono::milliseconds;
    using Duration = std::chrono::duration<double, std::milli>;

    struct Limits {
        Milliseconds round_trip{300};
        Milliseconds stop{1000};
    };

    // A round trip that made the link poor must come back under this share of its limit.
    static constexpr double GOOD_AGAIN_SHARE = 0.8;
    // A slow stop is forgotten once a later one is confirmed in time, or once the round
    // trip has stayed good for this long: many links are idle for longer than that between
    // two stops, and a warning that nothing could end would stop meaning anything.
    static constexpr Milliseconds SLOW_STOP_FORGOTTEN_AFTER{30000};

    void set_limits(const Limits& limits) { limits_ = limits; }
    const Limits& limits() const { return limits_; }

    // Each returns true when the link turned poor or good with it.
    bool round_trip_measured(Duration smoothed, TimePoint now);
    bool stop_confirmed(Duration took, TimePoint now);

    bool poor() const { return report().poor(); }
    LinkHealthReport report() const;

private:
    bool settle(bool was_poor) const { return was_poor != poor(); }

    Limits limits_;
    std::optional<Duration> round_trip_;
    bool round_trip_poor_ = false;
    std::optional<Duration> slow_stop_;
    // Since when the round trip has been good without a break, while a slow stop is held.
    std::optional<TimePoint> good_since_;
};
