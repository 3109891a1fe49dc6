#pragma once

// The link's health as a feature of the link (LinkHealth holds the rule), with the cap on
// the rate that a poor link brings: it judges the session's round trip at each new sample
// and each stop by the time from the start of its chain to the mount's confirmation, tells
// each change once, and says whether the cap holds. The link's thread alone calls it.

#include "indi/mount_client.h"
#include "mount/link_health.h"
#include "mount/motion_options.h"

#include <chrono>
#include <functional>
#include <optional>

class HealthFeature {
public:
    using Clock = std::chrono::steady_clock;
    using TimePoint = Clock::time_point;

    // How its news is told: the report as it is now, `turned` when the link turned poor or
    // good with it (else only the figures of a link that stays as it was changed).
    using Reports = std::function<void(const LinkHealthReport& report, bool turned)>;

    explicit HealthFeature(Reports reports);

    // A new server, of whose link nothing is known yet.
    void new_server() { health_ = LinkHealth(); }
    // A stop's chain began at `at`: its time to be confirmed counts from there, whatever an
    // older chain left unconfirmed.
    void stop_asked(TimePoint at) { stop_asked_at_ = at; }
    // The mount confirmed the stop; `axes_off_at` as the session saw both axes off.
    void stop_confirmed(std::optional<TimePoint> axes_off_at, const MotionOptions& options,
                        TimePoint now);
    // The session's news, `changes` as its bits tell them.
    void session_changed(const MountClient& client, unsigned changes, const MotionOptions& options,
                         TimePoint now);

    LinkHealthReport report() const { return health_.report(); }
    bool poor() const { return health_.poor(); }
    // The cap on the rate holds: the link is poor and the user wants the cap.
    bool caps(const MotionOptions& options) const {
        return options.cap_rate_on_poor_link && health_.poor();
    }

private:
    void tell(bool turned);

    const Reports reports_;
    LinkHealth health_;
    std::optional<TimePoint> stop_asked_at_;
};
