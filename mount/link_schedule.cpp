#include "mount/link_schedule.h"

#include <algorithm>
#include <utility>

namespace {

using Kind = LinkSchedule::Step::Kind;

bool is_stop_chain(Kind kind) {
    return kind == Kind::SendStop || kind == Kind::ReadMotion || kind == Kind::AbortMotion;
}

// What a stop keeps from going out once it is asked for: a move, or a park.
bool moves_the_mount(const LinkSchedule::Step& step) {
    return step.kind == Kind::Move || (step.kind == Kind::Park && step.parking);
}

bool is_park(const LinkSchedule::Step& step) {
    return step.kind == Kind::Park;
}

LinkSchedule::Step step_of(Kind kind) {
    LinkSchedule::Step step;
    step.kind = kind;
    return step;
}

} // namespace

void LinkSchedule::new_wish() {
    ++wishes_;
    hold_started_.reset();
    renewal_.reset();
    end_acceleration();
}

void LinkSchedule::drop_queued_moves() {
    // Whatever move is still queued was asked for before this stop: it must never follow it.
    queue_.erase(std::remove_if(queue_.begin(), queue_.end(), moves_the_mount), queue_.end());
}

bool LinkSchedule::move_queued() const {
    return std::any_of(queue_.begin(), queue_.end(),
                       [](const Step& step) { return step.kind == Kind::Move; });
}

void LinkSchedule::begin_stop() {
    drop_queued_moves();
    phase_ = StopPhase::Sending;
    phase_not_before_ = TimePoint{};
    moving_after_stop_ = 0;
    pulse_seen_.reset();
    ++stops_asked_;
}

LinkSchedule::StopReport LinkSchedule::request_stop() {
    new_wish();
    if (phase_ == StopPhase::None && (motion_possible() || motion_reported())) {
        begin_stop();
        return StopReport::Stopping;
    }
    drop_queued_moves();
    // A chain under way already covers this request; without one nothing has moved since
    // the mount confirmed the last stop, and the session reports no motion.
    return phase_ != StopPhase::None ? StopReport::Nothing : StopReport::Confirmed;
}

void LinkSchedule::request_move(Motion motion) {
    new_wish();
    // The user wants motion again: reading back the last stop no longer matters. A stop
    // the server does not have yet still goes first.
    if (phase_ == StopPhase::Confirming)
        phase_ = StopPhase::None;
    Step step = step_of(Kind::Move);
    step.motion = motion;
    queue_.push_back(step);
}

void LinkSchedule::request_toggle_tracking() {
    queue_.push_back(step_of(Kind::ToggleTracking));
}

void LinkSchedule::request_rate_step(int step) {
    if (hold_started_) {
        // The user's choice wins: no more steps up in this hold, and the rate stays.
        acceleration_.over = true;
        acceleration_.back_to = -1;
    }
    // A fast spin of the wheel becomes one message: one connection instead of one per
    // step, which on a slow link could crowd out the stop that follows.
    if (!queue_.empty() && queue_.back().kind == Kind::SelectRate && queue_.back().rate_index < 0) {
        queue_.back().rate_steps.push_back(step);
        return;
    }
    Step rate = step_of(Kind::SelectRate);
    rate.rate_steps.push_back(step);
    queue_.push_back(rate);
}

void LinkSchedule::end_acceleration() {
    hold_sent_.reset();
    if (acceleration_.back_to >= 0) {
        // Queued now, so that it follows the stop and goes before a newer move.
        Step back = step_of(Kind::SelectRate);
        back.rate_index = acceleration_.back_to;
        queue_.push_back(back);
    }
    acceleration_ = {};
}

void LinkSchedule::request_mount_check(const MountCheckRequest& request) {
    queue_.erase(std::remove_if(queue_.begin(), queue_.end(),
                                [](const Step& step) { return step.kind == Kind::CheckMount; }),
                 queue_.end());
    mount_check_cancelled_ = false;
    Step step = step_of(Kind::CheckMount);
    step.mount_check = request;
    queue_.push_back(step);
}

void LinkSchedule::request_park(bool parking) {
    queue_.erase(std::remove_if(queue_.begin(), queue_.end(), is_park), queue_.end());
    Step step = step_of(Kind::Park);
    step.parking = parking;
    queue_.push_back(step);
}

void LinkSchedule::request_abort_park() {
    ++park_aborts_;
    queue_.erase(std::remove_if(queue_.begin(), queue_.end(),
                                [](const Step& step) {
                                    return is_park(step) || step.kind == Kind::AbortPark;
                                }),
                 queue_.end());
    queue_.push_front(step_of(Kind::AbortPark));
}

bool LinkSchedule::cancel_mount_check() {
    const auto before = queue_.size();
    queue_.erase(std::remove_if(queue_.begin(), queue_.end(),
                                [](const Step& step) { return step.kind == Kind::CheckMount; }),
                 queue_.end());
    mount_check_cancelled_ = true;
    return queue_.size() != before;
}

bool LinkSchedule::hold_over_limit(TimePoint now) const {
    return phase_ == StopPhase::None && hold_started_ && move_limit_.count() > 0 &&
           now >= *hold_started_ + move_limit_;
}

LinkSchedule::Step LinkSchedule::next(TimePoint now) {
    const bool stop_owed = phase_ == StopPhase::Sending || phase_ == StopPhase::Aborting;
    const bool chain_due = phase_ != StopPhase::None && now >= phase_not_before_;
    if (chain_due) {
        if (phase_ == StopPhase::Sending)
            return step_of(Kind::SendStop);
        if (phase_ == StopPhase::Aborting)
            return step_of(Kind::AbortMotion);
        return step_of(Kind::ReadMotion);
    }
    if (hold_over_limit(now)) {
        // As if the user had let go: the stop goes before anything queued.
        new_wish();
        begin_stop();
        Step limit = step_of(Kind::LimitReached);
        limit.stops_before = stops_asked_;
        return limit;
    }
    if (phase_ == StopPhase::None && renewal_ && now >= renewal_->due) {
        Step renew = step_of(Kind::RenewPulse);
        renew.motion = renewal_->sent;
        renew.stops_before = stops_asked_;
        renew.wishes_before = wishes_;
        renewal_.reset();
        return renew;
    }
    if (const std::optional<TimePoint> due = acceleration_due(); due && now >= *due) {
        Step up = step_of(Kind::StepRateUp);
        up.move_again = hold_sent_.has_value();
        up.motion = hold_sent_.value_or(Motion::West);
        up.stops_before = stops_asked_;
        up.wishes_before = wishes_;
        ++acceleration_.steps_taken;
        return up;
    }

    if (std::optional<Step> queued = take_queued(now, stop_owed))
        return *queued;
    return wait_step(stop_owed);
}

std::optional<LinkSchedule::Step> LinkSchedule::take_queued(TimePoint now, bool stop_owed) {
    // While a stop is owed nothing that could move the mount goes out; only the mount check
    // of a new start may use the wait, since it changes nothing on the mount. It may also
    // point the link at another server: starting control again is the user's new word.
    // An abort of a park ends motion, as the stop does.
    for (auto it = queue_.begin(); it != queue_.end(); ++it) {
        if (stop_owed && it->kind != Kind::CheckMount && it->kind != Kind::AbortPark)
            continue;
        if (it->not_before > now)
            break;
        Step step = *it;
        step.stops_before = stops_asked_;
        step.wishes_before = wishes_;
        step.park_aborts_before = park_aborts_;
        queue_.erase(it);
        if (step.kind == Kind::Move) {
            // From now on the mount may move, whatever the outcome.
            own_motion_ = OwnMotion::MovedSinceStop;
            // A read-back still to be tried again would find this move, not the stop it
            // was to confirm, and stop it: as with a move asked for after the server had
            // the stop, the read-back no longer matters.
            if (phase_ == StopPhase::Confirming)
                phase_ = StopPhase::None;
            // The hold is timed from its first try.
            if (step.attempt == 1)
                hold_started_ = now;
        }
        if (step.kind == Kind::CheckMount)
            mount_check_cancelled_ = false;
        if (step.kind == Kind::SelectRate && hold_started_ && hold_sent_) {
            step.move_again = true;
            step.motion = *hold_sent_;
        }
        return step;
    }
    return std::nullopt;
}

LinkSchedule::Step LinkSchedule::wait_step(bool stop_owed) const {
    std::optional<TimePoint> wake;
    const auto wake_by = [&wake](TimePoint due) {
        wake = wake ? std::min(*wake, due) : due;
    };
    if (phase_ != StopPhase::None)
        wake_by(phase_not_before_);
    if (!stop_owed && !queue_.empty())
        wake_by(queue_.front().not_before);
    if (phase_ == StopPhase::None && hold_started_ && move_limit_.count() > 0)
        wake_by(*hold_started_ + move_limit_);
    if (phase_ == StopPhase::None && renewal_)
        wake_by(renewal_->due);
    if (const std::optional<TimePoint> due = acceleration_due())
        wake_by(*due);
    if (!wake)
        return step_of(Kind::Idle);
    Step wait = step_of(Kind::Wait);
    wait.not_before = *wake;
    return wait;
}

bool LinkSchedule::should_interrupt(const Step& running) const {
    if (is_stop_chain(running.kind) || running.kind == Kind::AbortPark)
        return false;
    if (running.kind == Kind::CheckMount && mount_check_cancelled_)
        return true;
    if (running.kind == Kind::Park) {
        if (park_aborts_ != running.park_aborts_before)
            return true;
        // An unpark moves nothing: a stop leaves it its answer.
        if (!running.parking)
            return false;
    }
    return stops_asked_ != running.stops_before;
}

LinkSchedule::StopReport LinkSchedule::retry_later(TimePoint started) {
    phase_not_before_ = started + RETRY_INTERVAL;
    return StopReport::Unconfirmed;
}

LinkSchedule::StopReport LinkSchedule::sent(StopPhase sending, bool acknowledged,
                                            TimePoint started) {
    if (phase_ != sending)
        return StopReport::Nothing; // not what the chain waits for any more
    if (!acknowledged)
        return retry_later(started);
    phase_ = StopPhase::Confirming;
    phase_not_before_ = TimePoint{};
    return StopReport::Nothing;
}

LinkSchedule::StopReport LinkSchedule::stop_sent(bool acknowledged, TimePoint started) {
    return sent(StopPhase::Sending, acknowledged, started);
}

LinkSchedule::StopReport LinkSchedule::stop_confirmed_by_mount(TimePoint started) {
    if (phase_ != StopPhase::Sending)
        return StopReport::Nothing; // not what the chain waits for any more
    phase_ = StopPhase::Confirming;
    return motion_read(MountAnswer::Kind::Confirmed, started);
}

LinkSchedule::StopReport LinkSchedule::motion_read(MountAnswer::Kind reading, TimePoint started) {
    if (phase_ != StopPhase::Confirming)
        return StopReport::Nothing; // a move came meanwhile: this reading is out of date
    switch (reading) {
    case MountAnswer::Kind::Confirmed:
        phase_ = StopPhase::None;
        own_motion_ = OwnMotion::StoppedByUs;
        // Motion the session reports now still counts.
        for (AxisKnowledge& axis : axes_)
            axis.unheard = axis.may_move = false;
        return StopReport::Confirmed;
    case MountAnswer::Kind::Refused:
        // As for motion still read, the stop once more and then the abort; but a second
        // apart, since a driver that refuses one stop tends to refuse each (iOptronV3 in its
        // simulation refuses every stop and abort), and asking it as fast as the link goes
        // would only flood the server.
        phase_ = ++moving_after_stop_ == 1 ? StopPhase::Sending : StopPhase::Aborting;
        phase_not_before_ = started + RETRY_INTERVAL;
        return StopReport::Unconfirmed;
    case MountAnswer::Kind::GuidePulse:
        if (!pulse_seen_)
            pulse_seen_ = started;
        if (started < *pulse_seen_ + PULSE_WAIT_LIMIT) {
            phase_not_before_ = started + PULSE_READ_INTERVAL;
            return StopReport::Nothing;
        }
        [[fallthrough]];
    case MountAnswer::Kind::Moving:
        // The first time the stop is sent again, then the driver's abort, until it holds.
        phase_ = ++moving_after_stop_ == 1 ? StopPhase::Sending : StopPhase::Aborting;
        phase_not_before_ = TimePoint{};
        return StopReport::Unconfirmed;
    case MountAnswer::Kind::Delivered:
    case MountAnswer::Kind::NoAnswer:
    case MountAnswer::Kind::Failed:
    case MountAnswer::Kind::Interrupted:
        break;
    }
    return retry_later(started);
}

LinkSchedule::StopReport LinkSchedule::abort_sent(bool acknowledged, TimePoint started) {
    return sent(StopPhase::Aborting, acknowledged, started);
}

bool LinkSchedule::move_done(const Step& step, bool acknowledged, TimePoint started) {
    if (acknowledged)
        return true;
    // Tried again only while it is still the user's latest wish.
    const bool latest = queue_.empty() && phase_ == StopPhase::None;
    if (!latest || step.attempt >= MOVE_ATTEMPTS) {
        if (step.went_out)
            move_unanswered(step);
        else
            move_failed(step);
        return false;
    }
    Step again = step;
    ++again.attempt;
    again.not_before = started + RETRY_INTERVAL;
    queue_.push_front(again);
    return true;
}

void LinkSchedule::interrupted(const Step& step) {
    switch (step.kind) {
    case Kind::Move:
        return; // the stop that broke it off is the newer wish
    case Kind::CheckMount:
        if (mount_check_cancelled_)
            return;
        break;
    case Kind::ToggleTracking:
    case Kind::SelectRate:
        break;
    default:
        return;
    }
    Step again = step;
    again.not_before = TimePoint{};
    queue_.push_front(again);
}

void LinkSchedule::pulse_sent(const Step& step, Motion sent, std::chrono::milliseconds every,
                              TimePoint started) {
    if (step.wishes_before != wishes_ || phase_ != StopPhase::None)
        return; // a newer wish came meanwhile: it alone may move the mount
    renewal_ = Renewal{sent, started + every};
}

void LinkSchedule::move_failed(const Step& step) {
    if (step.wishes_before != wishes_)
        return; // the hold under way is a newer one
    hold_started_.reset();
    renewal_.reset();
    hold_sent_.reset();
}

void LinkSchedule::move_unanswered(const Step& step) {
    if (step.wishes_before != wishes_)
        return; // the hold under way is a newer one
    renewal_.reset();
}

std::optional<LinkSchedule::TimePoint> LinkSchedule::acceleration_due() const {
    if (phase_ != StopPhase::None || !hold_started_ || accelerate_after_.count() <= 0 ||
        acceleration_.over)
        return std::nullopt;
    return *hold_started_ + accelerate_after_ * (acceleration_.steps_taken + 1);
}

bool LinkSchedule::rate_stepping_up(const Step& step, int from_index) {
    if (!is_latest_wish(step) || acceleration_.over)
        return false; // the hold it was for has ended, or the user chose a rate meanwhile
    if (acceleration_.back_to < 0)
        acceleration_.back_to = from_index;
    return true;
}

void LinkSchedule::acceleration_over(const Step& step) {
    if (step.wishes_before == wishes_)
        acceleration_.over = true;
}

void LinkSchedule::move_sent_towards(const Step& step, Motion sent) {
    if (step.wishes_before == wishes_)
        hold_sent_ = sent;
}

void LinkSchedule::motion_sent(MotionAxis axis) {
    AxisKnowledge& known = axes_[axis_index(axis)];
    known.may_move_before_send = known.may_move;
    known.may_move = true;
}

void LinkSchedule::motion_refused(MotionAxis axis) {
    AxisKnowledge& known = axes_[axis_index(axis)];
    known.may_move = known.may_move_before_send || known.moving_now;
}

void LinkSchedule::set_motion_reported(MotionAxis axis, AxisReport report) {
    AxisKnowledge& known = axes_[axis_index(axis)];
    if (report == AxisReport::None)
        return; // nothing said: a session that is gone, or not there yet
    known.unheard = false;
    known.moving_now = report == AxisReport::Moving;
    // Only a change is news: the same report again, with another property's change, may
    // come after one of our moves went out and before the driver's answer to it.
    if (std::exchange(known.last_report, report) == report)
        return;
    if (report == AxisReport::Moving)
        known.may_move = true;
    else if (report == AxisReport::Stopped)
        known.may_move = false;
    // An Alert: a command on it refused, and the axis moves, or not, as before.
}

MotionAxes LinkSchedule::axes_to_confirm() const {
    MotionAxes axes;
    for (const MotionAxis axis : {MotionAxis::NorthSouth, MotionAxis::WestEast}) {
        const AxisKnowledge& known = axes_[axis_index(axis)];
        if (known.unheard || known.may_move || known.moving_now)
            axes.insert(axis);
    }
    return axes;
}
