#pragma once

// Whether a command sent on the live session is done, by what the mount's driver answers:
// its own set...Vector for the property, with the members as asked and a state other than
// Alert. An Alert, or the members left otherwise, is a refusal, in the driver's words where
// it gave any. Pure, so that every answer a driver may give can be tried without a server.

#include "indi/indi_message.h"
#include "indi/motion.h"

#include <QString>

class MountState;

class CommandCheck {
public:
    enum class Verdict { Pending, Confirmed, Refused };

    static CommandCheck move(Motion motion);
    // Both axes answered off, and no timed guide pulse running on either. The axes in
    // `moved` (those that may have been moving) count only with the driver's Idle or Ok,
    // and an Alert on one of them refuses the stop: it is our request echoed, not the
    // mount's word (MountState::stop_state). An Alert on another axis answers it.
    static CommandCheck stop(MotionAxes moved = MotionAxes::both());
    static CommandCheck tracking(bool on);
    static CommandCheck slew_rate(const QString& member);
    static CommandCheck abort();
    // TELESCOPE_PARK with PARK (`parking`) or UNPARK on: taken once the driver's answer has
    // that member on and is not Alert; Busy means under way (park::progress tells the end).
    static CommandCheck park(bool parking);
    // A timed guide pulse in the direction of `motion`: taken once the driver's own set of
    // the axis's guide property is Busy (the pulse runs) or Ok (already done).
    static CommandCheck guide_pulse(Motion motion);
    // The axis of `motion` off and then the move once more (indi_commands::move_again_xml):
    // taken once the driver's answer has the move on again. Its answer to the off, with
    // nothing on, comes first and settles nothing; a move already made settles nothing
    // either, since the off comes before it.
    static CommandCheck move_again(Motion motion);
    // A focuser's switch (FOCUS_MOTION's direction) with `member` on.
    static CommandCheck switch_on(const QString& property, const QString& member);
    // A focuser's move on the number `property` (ABS_FOCUS_POSITION, REL_FOCUS_POSITION or
    // FOCUS_TIMER): done once the driver reports it Ok, at once or after Busy while it moves.
    // An Idle after its Busy is a move stopped short (another client's abort): refused.
    static CommandCheck focus_move(const QString& property);
    static CommandCheck focus_abort();

    // Before the command goes out: a driver does not answer a move it already makes, so
    // the state may settle it at once.
    Verdict judge_state(const MountState& state) const;
    // Each message of the mount that came after the command went out, once the state has
    // taken it in.
    Verdict judge(const IndiMessage& message, const MountState& state);
    // The driver's words for a refusal: from the answer itself, else its last message since
    // the command went out; empty when it gave none.
    QString words() const { return words_; }

private:
    enum class Kind {
        Move,
        Stop,
        Tracking,
        SlewRate,
        Abort,
        GuidePulse,
        MoveAgain,
        Park,
        Switch,
        FocusMove
    };
    CommandCheck(Kind kind, QString property)
        : kind_(kind)
        , property_(std::move(property)) {}

    Verdict judge_answer(const IndiMessage& message, const MountState& state);

    Kind kind_;
    QString property_;
    Motion motion_ = Motion::West;
    QString member_; // the member that must be on
    bool on_ = false;
    // Stop: the axes whose own word confirms it; done once both axes have answered off.
    MotionAxes moved_;
    bool north_south_off_ = false;
    bool west_east_off_ = false;
    QString words_;
    // MoveAgain: the driver has answered the off.
    bool off_answered_ = false;
    // FocusMove: the driver has reported the move Busy.
    bool busy_seen_ = false;
};
