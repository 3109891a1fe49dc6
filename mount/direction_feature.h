#pragma once

// The direction check as a feature of the link (DirectionCheck holds the rule): it follows
// every report of the session, since what the mount did before a move tells which readings
// are the move's own; it checks each move by hand that the mount confirmed on the session,
// and ends the check when a step ends the move. The link's thread alone calls it.

#include "indi/mount_client.h"
#include "mount/direction_check.h"
#include "mount/link_schedule.h"
#include "mount/motion_options.h"

#include <chrono>
#include <functional>

class DirectionFeature {
public:
    using Clock = std::chrono::steady_clock;
    using TimePoint = Clock::time_point;

    // How its verdicts are told: a move went the way the user means, or the other way, with
    // the server and mount it went to.
    struct Reports {
        std::function<void()> as_asked;
        std::function<void(const DirectionMismatch&)> mismatch;
    };

    explicit DirectionFeature(Reports reports);

    // A step of `kind` begins. A stop, a new move or a new start ends the move whose
    // direction was being checked; a change of rate during it (the wheel's or
    // acceleration's), of tracking, or a stop's read-back does not. A new start forgets what
    // was seen of the last start's mount.
    void step_begins(LinkSchedule::Step::Kind kind);
    // The mount confirmed on the session a move by hand, not as guide pulses: `wanted` as the
    // buttons say it, `sent` after every reversal, at `sent_at`.
    void move_confirmed(Motion wanted, Motion sent, const MotionOptions& options,
                        const MountState& mount, TimePoint sent_at);
    // The session's news, `changes` as its bits tell them.
    void session_changed(const MountClient& client, unsigned changes, TimePoint now);

private:
    const Reports reports_;
    DirectionCheck check_;
};
