#include "indi/command_check.h"

#include "indi/indi_names.h"
#include "indi/mount_state.h"

namespace {

using Verdict = CommandCheck::Verdict;

bool answers(const IndiMessage& message, const QString& property) {
    return message.kind == IndiMessage::Kind::Set && message.name == property;
}

} // namespace

CommandCheck CommandCheck::move(Motion motion) {
    const MotionDirection& direction = direction_of(motion);
    CommandCheck check(Kind::Move, QLatin1String(direction.property));
    check.motion_ = motion;
    check.member_ = QLatin1String(direction.member_on);
    return check;
}

CommandCheck CommandCheck::stop(MotionAxes moved) {
    CommandCheck check(Kind::Stop, QString());
    check.moved_ = moved;
    return check;
}

CommandCheck CommandCheck::tracking(bool on) {
    CommandCheck check(Kind::Tracking, QLatin1String(indi::TRACK_STATE));
    check.member_ = QLatin1String(on ? indi::TRACK_ON : indi::TRACK_OFF);
    check.on_ = on;
    return check;
}

CommandCheck CommandCheck::slew_rate(const QString& member) {
    CommandCheck check(Kind::SlewRate, QLatin1String(indi::SLEW_RATE));
    check.member_ = member;
    return check;
}

CommandCheck CommandCheck::abort() {
    return CommandCheck(Kind::Abort, QLatin1String(indi::ABORT_MOTION));
}

CommandCheck CommandCheck::park(bool parking) {
    CommandCheck check(Kind::Park, QLatin1String(indi::PARK));
    check.member_ = QLatin1String(parking ? indi::PARK_MEMBER : indi::UNPARK_MEMBER);
    return check;
}

CommandCheck CommandCheck::guide_pulse(Motion motion) {
    return CommandCheck(Kind::GuidePulse, QLatin1String(direction_of(motion).guide_property));
}

CommandCheck CommandCheck::move_again(Motion motion) {
    CommandCheck check = move(motion);
    check.kind_ = Kind::MoveAgain;
    return check;
}

CommandCheck CommandCheck::switch_on(const QString& property, const QString& member) {
    CommandCheck check(Kind::Switch, property);
    check.member_ = member;
    return check;
}

CommandCheck CommandCheck::focus_move(const QString& property) {
    return CommandCheck(Kind::FocusMove, property);
}

CommandCheck CommandCheck::focus_abort() {
    return CommandCheck(Kind::Abort, QLatin1String(indi::FOCUS_ABORT_MOTION));
}

Verdict CommandCheck::judge_state(const MountState& state) const {
    if (kind_ != Kind::Move)
        return Verdict::Pending;
    const SwitchProperty* property = state.motion_property(direction_of(motion_).axis);
    const bool already = property && property->state == PropertyState::Busy &&
                         property->on_index() >= 0 &&
                         property->names.at(property->on_index()) == member_;
    return already ? Verdict::Confirmed : Verdict::Pending;
}

Verdict CommandCheck::judge(const IndiMessage& message, const MountState& state) {
    // The driver's latest words since the command went out: with an answer they are its
    // reason; alone they may still be followed by the answer.
    if (!message.message.isEmpty())
        words_ = state.last_message();
    return judge_answer(message, state);
}

Verdict CommandCheck::judge_answer(const IndiMessage& message, const MountState& state) {
    if (kind_ == Kind::Stop) {
        for (const MotionAxis axis : {MotionAxis::NorthSouth, MotionAxis::WestEast}) {
            if (!answers(message, QLatin1String(motion_property(axis))))
                continue;
            if (moved_.contains(axis) && message.state == PropertyState::Alert)
                return Verdict::Refused;
            // Something still on may be the answer to a move sent before the stop.
            if (state.axis_report(axis) != AxisReport::Moving)
                (axis == MotionAxis::NorthSouth ? north_south_off_ : west_east_off_) = true;
        }
        // Both axes answered, and the mount's state now says stopped: another client's
        // move between the two answers leaves the stop unconfirmed. A pulse still running is
        // waited for: its driver's Idle comes once it has ended.
        return north_south_off_ && west_east_off_ &&
                       state.stop_state(moved_) == MountAnswer::Kind::Confirmed
                   ? Verdict::Confirmed
                   : Verdict::Pending;
    }
    if (!answers(message, property_))
        return Verdict::Pending;
    if (message.state == PropertyState::Alert)
        return Verdict::Refused;
    if (kind_ == Kind::Abort)
        return Verdict::Confirmed;
    if (kind_ == Kind::FocusMove) {
        if (!message.has_state)
            return Verdict::Pending;
        switch (message.state) {
        case PropertyState::Busy:
            busy_seen_ = true;
            return Verdict::Pending;
        case PropertyState::Ok:
            return Verdict::Confirmed;
        case PropertyState::Idle:
            // Stopped short once it moved; before that, an earlier report crossing ours.
            return busy_seen_ ? Verdict::Refused : Verdict::Pending;
        case PropertyState::Alert:
            break;
        }
        return Verdict::Refused;
    }
    if (kind_ == Kind::GuidePulse) {
        // Idle is the end of an earlier pulse, which may cross the answer on the way.
        return message.state == PropertyState::Busy || message.state == PropertyState::Ok
                   ? Verdict::Confirmed
                   : Verdict::Pending;
    }
    const SwitchProperty* property = state.switch_property(property_);
    // The answer to the off that goes first; a second one with nothing on refuses the move.
    if (kind_ == Kind::MoveAgain && !off_answered_ && property && !property->any_on()) {
        off_answered_ = true;
        return Verdict::Pending;
    }
    const bool as_asked = property && property->on_index() >= 0 &&
                          property->names.at(property->on_index()) == member_;
    return as_asked ? Verdict::Confirmed : Verdict::Refused;
}
