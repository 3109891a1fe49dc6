/*
 * Keeps the last motion line, the states that may cover it and the note of a wrong direction, each
 * apart from the others. Reports change this state, and line() and note() work out the result when
 * asked, so a cover hides the motion without losing it. The caller asks again after each change,
 * as nothing is announced from here. after_stop_ decides whether a snapshot of the mount may
 * replace the motion line.
 */
#include "ui/direction_line_presenter.h"

#include "input/gesture_mapper.h"
#include "ui/direction_note.h"
#include "ui/motion_settings.h"
#include "ui/palette.h"

namespace {

const QString STOPPING_TEXT = QStringLiteral("STOPPING...");
const QString STOP_UNCONFIRMED_TEXT =
    QStringLiteral("STOP NOT CONFIRMED\nThe mount may still be moving. Still trying...");
// The cast drops fractions: a hold of 1500 ms would read as 1 s.
const QString LOCKED_TEXT =
    QStringLiteral("LOCKED\nHold the wheel button %1 s to unlock")
        .arg(std::chrono::duration_cast<std::chrono::seconds>(GestureMapper::LOCK_HOLD).count());
// The direction goes under it, smaller: the mount may move while the wheel focuses.
const QString FOCUS_TEXT = QStringLiteral("FOCUS\nDirection: %1");

} // namespace

StatusLine DirectionLinePresenter::line() const {
    if (!motion_.alarm) {
        if (const std::optional<StatusLine> covering = cover())
            return *covering;
    }
    return {QStringLiteral("Direction: ") + motion_.text,
            motion_.alarm ? DIRECTION_ALARM_STYLE : DIRECTION_STYLE};
}

std::optional<StatusLine> DirectionLinePresenter::cover() const {
    // Tested before focusing, so the lock wins when both hold.
    if (locked_)
        return StatusLine{LOCKED_TEXT, DIRECTION_LOCKED_STYLE};
    // Only the headline is taken, as the direction is itself the detail here: "STOPPED" becomes
    // "FOCUS" over "Direction: STOPPED".
    if (focusing_)
        return StatusLine{FOCUS_TEXT.arg(motion_.text.section(QLatin1Char('\n'), 0, 0)),
                          DIRECTION_LOCKED_STYLE};
    return std::nullopt;
}

void DirectionLinePresenter::show_motion(const DirectionLine& motion) {
    motion_ = motion;
    // Without this, the next snapshot would overwrite the link's report, such as "STOPPING...",
    // with "STOPPED".
    after_stop_ = false;
}

void DirectionLinePresenter::moving(const QString& text) {
    show_motion({text, false});
}

void DirectionLinePresenter::move_failed(const QString& text, const QString& reason) {
    if (reason.isEmpty())
        show_motion({text + QStringLiteral(" FAILED\nThe mount did not get the command."), true});
    else
        show_motion({text + QStringLiteral(" REFUSED\n") + reason, true});
}

void DirectionLinePresenter::move_unconfirmed(const QString& text) {
    show_motion(
        {text + QStringLiteral(" NOT CONFIRMED\nThe mount did not answer: it may be moving."),
         true});
}

void DirectionLinePresenter::stop_under_way() {
    show_motion({STOPPING_TEXT, false});
}

void DirectionLinePresenter::stop_unconfirmed() {
    show_motion({STOP_UNCONFIRMED_TEXT, true});
}

void DirectionLinePresenter::stop_confirmed(const MountState& mount, bool in_control_mode) {
    // The baseline has to be set first: follow() then finds the same motions in the same snapshot
    // and says "STOPPED", not an alarm.
    direction_after_stop_.stop_confirmed(mount);
    follow_mount(mount, in_control_mode);
}

void DirectionLinePresenter::mount_reported(const MountState& mount, bool in_control_mode) {
    if (after_stop_)
        follow_mount(mount, in_control_mode);
}

void DirectionLinePresenter::follow_mount(const MountState& mount, bool in_control_mode) {
    // Set directly, since show_motion() would end the following of the mount.
    motion_ = direction_after_stop_.follow(mount, in_control_mode);
    after_stop_ = true;
}

void DirectionLinePresenter::lock_changed(bool locked) {
    locked_ = locked;
}

void DirectionLinePresenter::focusing_changed(bool on) {
    focusing_ = on;
}

std::optional<DirectionNoteLines> DirectionLinePresenter::note() const {
    if (!mismatch_)
        return std::nullopt;
    return DirectionNoteLines{direction_note_text(*mismatch_), direction_fix_text(*mismatch_),
                              mismatch_->fix_offered};
}

bool DirectionLinePresenter::mismatch_reported(const DirectionMismatch& mismatch,
                                               const DirectionNoteScope& scope) {
    // A report turned away here leaves a note already showing untouched.
    if (!scope.in_control_mode || mismatch.server != scope.server ||
        mismatch.device != scope.device)
        return false;
    // The copy's fix_offered can only be lowered below, never raised beyond what the link offered.
    mismatch_ = mismatch;
    if (reversal_set(scope.options, mismatch.fix) != mismatch.reversal_on)
        mismatch_->fix_offered = false;
    return true;
}

std::optional<MotionOptions> DirectionLinePresenter::take_fix(const MotionOptions& now) {
    if (!mismatch_)
        return std::nullopt;
    // Checked before fix_offered, so a changed setting removes the note even where no fix was
    // offered. If the note was made with the reversal off and it is on now, turning it round would
    // undo the user's own change.
    if (reversal_set(now, mismatch_->fix) != mismatch_->reversal_on) {
        clear_note();
        return std::nullopt;
    }
    if (!mismatch_->fix_offered)
        return std::nullopt;
    // Worked out before clear_note(), which destroys the mismatch it reads.
    const MotionOptions fixed = with_fix(now, mismatch_->fix);
    clear_note();
    return fixed;
}

void DirectionLinePresenter::options_changed(const MotionOptions& before,
                                             const MotionOptions& now) {
    // Changes to other options leave the note standing.
    if (!same_reversals(before, now))
        clear_note();
}

void DirectionLinePresenter::clear_note() {
    mismatch_.reset();
}
