#pragma once

// The order in which the mount link does things, apart from any socket so that it can run
// on made-up outcomes and a made-up clock. It owns the rule that every motion ends with a
// confirmed stop: a stop goes before anything still queued, is sent again until the server
// has it, and is then checked against the mount's own motion state, with an abort when the
// mount still moves. Moves never overtake a stop the server does not have yet. A held move
// that lasts longer than its limit is stopped from here, and a move that went out as a timed
// guide pulse is renewed from here while it is the user's latest wish. A held move may step
// the rate up from here as it goes on, and the next wish takes the rate back. It knows which
// axes may be moving, and so which ones only the mount's own word confirms stopped.

#include "indi/motion.h"
#include "indi/mount_answer.h"

#include <QString>
#include <QStringList>
#include <chrono>
#include <deque>
#include <optional>
#include <vector>

// Where a start of control mode points the link: the server and the mount's device.
struct MountCheckRequest {
    QString host;
    int port = 0;
    QString device_name;
};

class LinkSchedule {
public:
    using Clock = std::chrono::steady_clock;
    using TimePoint = Clock::time_point;

    // The least time from one try of a failing step to the next, so that a refused
    // connection is not hammered.
    static constexpr std::chrono::milliseconds RETRY_INTERVAL{1000};
    // A move that fails is tried this often in all while nothing newer is asked for.
    static constexpr int MOVE_ATTEMPTS = 3;
    // A read-back that finds the axes off and a timed guide pulse still running is tried
    // again this often, without sending the stop again: the pulse ends by itself.
    static constexpr std::chrono::milliseconds PULSE_READ_INTERVAL{250};
    // Past the longest pulse the program sends (60 s), a pulse still running is motion the
    // stop has not ended.
    static constexpr std::chrono::milliseconds PULSE_WAIT_LIMIT{65000};

    enum class StopPhase {
        None,       // no stop owed: confirmed, or nothing has moved
        Sending,    // the stop is owed to the server
        Confirming, // the server has it; the mount's motion state is still to be read
        Aborting,   // the mount still moved after a second stop: the abort is owed
    };

    // What the mount link does next.
    struct Step {
        enum class Kind {
            Idle,           // nothing to do until a request comes
            Wait,           // nothing to do before `not_before`
            SendStop,       // both axes off
            ReadMotion,     // read whether any motion is on
            AbortMotion,    // the driver's abort
            Move,           // `motion`
            ToggleTracking, //
            SelectRate,     // `rate_steps` (+1/-1 each), then one message with the result
            CheckMount,     // `mount_check`: the server and the mount are there
            LimitReached,   // the held move lasted longer than its limit: the stop is owed now
            RenewPulse,     // `motion`, as sent, once more as a timed guide pulse
            StepRateUp,     // the held move's rate one up; `motion` again where `move_again`
            Park,           // the park, or with `parking` false the unpark, asked from the window
            AbortPark,      // the driver's abort of the way to or from the park position
        };
        Kind kind = Kind::Idle;
        TimePoint not_before{};
        Motion motion = Motion::West;
        int attempt = 1;
        std::vector<int> rate_steps;
        // The rate the steps led to, once the link has worked it out from the mount's rate:
        // a step broken off before the mount had it is sent again without stepping twice.
        int rate_index = -1;
        MountCheckRequest mount_check;
        // How many stops had been asked for when the step began: a newer one breaks it off.
        int stops_before = 0;
        // The same of the aborts of a park, for a Park step.
        int park_aborts_before = 0;
        // How many moves and stops had been asked for when the step began: a pulse renewed
        // for an older wish would move the mount after a newer one.
        int wishes_before = 0;
        // A try of this move went out and got no answer: the mount may have taken it.
        bool went_out = false;
        // A rate change during a held move: the move goes out again after it, towards
        // `motion` as it was sent, since many drivers take the rate only when a move starts.
        bool move_again = false;
        // Park: to the park position; else out of it.
        bool parking = false;
    };

    // What the window should show about the last stop.
    enum class StopReport {
        Nothing,     // no change
        Stopping,    // a stop is under way
        Unconfirmed, // a try failed or the mount still moved: it may still be moving
        Confirmed,   // the mount reports no motion
    };

    // Requests; each may come at any time, also while a step runs.
    StopReport request_stop();
    void request_move(Motion motion);
    void request_toggle_tracking();
    void request_rate_step(int step);
    void request_mount_check(const MountCheckRequest& request);
    // A park or an unpark goes as the moves do: never before a stop the server does not have
    // yet, and a park (which moves the mount) not at all once a stop was asked after it; the
    // newest of them is the one that goes.
    void request_park(bool parking);
    // Breaks off a park still queued or under way: it goes before anything else queued, a
    // stop owed included, and no stop breaks it off.
    void request_abort_park();
    // True when a queued check was dropped or the running one should be broken off.
    bool cancel_mount_check();

    // A held move ends in the confirmed stop once it has lasted this long since it went out
    // with no stop or newer move asked; zero: never. Applies to the move under way too.
    void set_move_limit(std::chrono::milliseconds limit) { move_limit_ = limit; }
    std::chrono::milliseconds move_limit() const { return move_limit_; }

    // The step to run now, taken off the queue, or Idle/Wait.
    Step next(TimePoint now);
    // Whether a request that came in while `running` runs should break it off: a stop
    // breaks off everything but its own chain, and a cancelled check itself.
    bool should_interrupt(const Step& running) const;

    // Outcomes of the step that `next` gave, with the time it started.
    StopReport stop_sent(bool acknowledged, TimePoint started);
    // The mount itself has answered the stop with every motion off (on the live session):
    // nothing is left to read back.
    StopReport stop_confirmed_by_mount(TimePoint started);
    // What the read-back of the motion found (MountClient::read_motion): Confirmed, both
    // axes stopped; Moving; GuidePulse, both axes off but a timed guide pulse still running;
    // Refused, the mount refused the stop on an axis that may be moving (axes_to_confirm());
    // anything else tells nothing of the mount, and is never a confirmation.
    StopReport motion_read(MountAnswer::Kind reading, TimePoint started);
    StopReport abort_sent(bool acknowledged, TimePoint started);
    // False when the move should be reported as failed (as not confirmed where a try went
    // out); true when it went through or is tried again.
    bool move_done(const Step& step, bool acknowledged, TimePoint started);
    // A step broken off for a stop or a cancel: what must still happen is queued again.
    void interrupted(const Step& step);
    // A Move or RenewPulse step went out as a timed guide pulse towards `sent`, which the
    // mount took: the next one is due `every` after `started`, while the step's wish is the
    // latest.
    void pulse_sent(const Step& step, Motion sent, std::chrono::milliseconds every,
                    TimePoint started);
    // A Move or RenewPulse step failed for good: its hold is over, nothing is renewed and
    // no limit stops it.
    void move_failed(const Step& step);
    // A Move or RenewPulse step went out and got no answer, and is not tried again: the
    // mount may have taken it. Nothing is renewed, but the hold and its limit stay until
    // the stop.
    void move_unanswered(const Step& step);

    // Speed that grows while held: a held move steps the rate up one position each `every`
    // since it went out (StepRateUp), until acceleration_over(); zero: never. The first
    // wish after a step (the release, a newer move, the limit's stop) takes the rate back
    // to where the hold began, after its stop. A wheel step during the hold is the user's
    // choice: the steps end and the rate stays as it is then.
    void set_accelerate_after(std::chrono::milliseconds every) { accelerate_after_ = every; }
    // A StepRateUp step is about to change the rate from `from_index` (the link's count of
    // rates). False when a newer wish came meanwhile: nothing is to go out. The hold's first
    // step keeps `from_index` as the rate to go back to.
    bool rate_stepping_up(const Step& step, int from_index);
    // Nothing more to step up in this hold: the top is reached, the move goes as guide
    // pulses, or the mount has no rate to step from.
    void acceleration_over(const Step& step);
    // A Move step goes out towards `sent` (after the user's reversals): what a rate change
    // during its hold sends again.
    void move_sent_towards(const Step& step, Motion sent);
    // A move on the axis's motion property goes out, or may have: the axis is one a stop
    // must see the mount confirm. A timed guide pulse is not one: it ends by itself, and
    // the stop waits for its end apart.
    void motion_sent(MotionAxis axis);
    // The driver refused the move motion_sent() told of (Alert): the axis moves, or not, as
    // before it went out, unless the session reports it moving now.
    void motion_refused(MotionAxis axis);
    // No move or stop has been asked for since `step` began.
    bool is_latest_wish(const Step& step) const {
        return step.wishes_before == wishes_ && step.stops_before == stops_asked_;
    }

    // What the session reports of the axis now (its switches with its state). Motion by
    // anyone, another client or the driver itself, makes a stop asked for go out even when
    // nothing of ours has moved since the last confirmed stop.
    void set_motion_reported(MotionAxis axis, AxisReport report);
    // The axes whose stop only the mount's own word confirms, every switch Off with the
    // vector Idle or Ok; an Alert on another axis is the answer to a stop of an axis at
    // rest (PMC8 gives one to every stop of an axis it does not move), and holds nothing
    // up. An axis counts from the moment one of our moves on it goes out (motion_sent())
    // or the session reports it moving, by anyone, until the session reports it stopped
    // with Idle or Ok, whoever stopped it, or a stop is confirmed: an Alert meanwhile is a
    // stop refused, ours or another client's, and the axis may still move. The driver's
    // stream keeps order: a report of the axis stopped that it wrote before it took our
    // move is followed by its answer to the move. At start an axis counts too, until the
    // session first reports it, since a run before this one may have left it moving; that
    // first report, Alert or not, tells at rest, since a driver that answers a stop of an
    // axis at rest with Alert leaves one there for good.
    // The one owner of this knowledge: the link takes it from here for each stop.
    MotionAxes axes_to_confirm() const;

    StopPhase stop_phase() const { return phase_; }
    // Whether the mount may be moving because of us: a move went out after the last
    // confirmed stop. Unknown at start, so true.
    bool motion_possible() const { return own_motion_ != OwnMotion::StoppedByUs; }
    // Whether a move went out since the last confirmed stop (none at start): what makes a
    // stop worth the wait when the program ends.
    bool moved_unconfirmed() const { return own_motion_ == OwnMotion::MovedSinceStop; }
    // Whether a move asked for waits in the queue, not gone out yet.
    bool move_queued() const;

private:
    // A stop or an abort has been sent: read back next, or try again later.
    StopReport sent(StopPhase sending, bool acknowledged, TimePoint started);
    StopReport retry_later(TimePoint started);
    void drop_queued_moves();
    // A stop chain of its own begins: the user's or the limit's.
    void begin_stop();
    // The user's new wish ends the hold under way and what renews it.
    void new_wish();
    bool hold_over_limit(TimePoint now) const;
    // next()'s last two choices: the first queued step that may go now, else Idle, or a
    // Wait until the first thing falls due.
    std::optional<Step> take_queued(TimePoint now, bool stop_owed);
    Step wait_step(bool stop_owed) const;
    // When the held move's next step up falls due; nothing when none will.
    std::optional<TimePoint> acceleration_due() const;
    // The acceleration of the hold that ends: the rate back where it was, if it stepped.
    void end_acceleration();

    struct Renewal {
        Motion sent;
        TimePoint due;
    };

    std::deque<Step> queue_;
    StopPhase phase_ = StopPhase::None;
    TimePoint phase_not_before_{};
    // What our own moves may have left running.
    enum class OwnMotion {
        Unknown,        // at start: a run before this one may have left the mount moving
        MovedSinceStop, // a move went out after the last confirmed stop
        StoppedByUs,    // the mount confirmed our last stop, and nothing went out since
    };
    OwnMotion own_motion_ = OwnMotion::Unknown;
    // What is known of each axis's motion, by axis_index(); see axes_to_confirm().
    struct AxisKnowledge {
        bool unheard = true;   // nothing reported of it since start, no stop confirmed yet
        bool may_move = false; // moved, by us or as reported, and not reported stopped since
        bool may_move_before_send = false;         // may_move when our last move on it went out
        bool moving_now = false;                   // the session's last report shows it moving
        AxisReport last_report = AxisReport::None; // the session's last word of it
    };
    AxisKnowledge axes_[2];
    static int axis_index(MotionAxis axis) { return axis == MotionAxis::NorthSouth ? 0 : 1; }
    // The session reports motion on either axis now, by anyone.
    bool motion_reported() const { return axes_[0].moving_now || axes_[1].moving_now; }
    bool mount_check_cancelled_ = false;
    int stops_asked_ = 0;       // stops that began a chain of their own
    int park_aborts_ = 0;       // aborts of a park asked for
    int moving_after_stop_ = 0; // readings that still showed motion in this chain
    // When this chain's read-back first found a guide pulse running.
    std::optional<TimePoint> pulse_seen_;
    int wishes_ = 0; // moves and stops asked for so far
    std::chrono::milliseconds move_limit_{0};
    // When the held move went out; nothing once it ended.
    std::optional<TimePoint> hold_started_;
    std::optional<Renewal> renewal_;
    std::chrono::milliseconds accelerate_after_{0};
    // Where the held move went out towards; nothing before it did or once it ended.
    std::optional<Motion> hold_sent_;
    struct Acceleration {
        int steps_taken = 0;
        int back_to = -1; // the rate at the hold's start, once a step went out
        bool over = false;
    };
    Acceleration acceleration_;
};
