#pragma once

// What the window's direction line shows and in which style, and the note of a wrong
// direction under it with its one fix, each for as long as it holds: the link's reports of
// the motion (a move the mount has, refused or not answered; a stop under way, confirmed or
// not), after a confirmed stop what the mount itself reports, the lock against bumps over
// all but an alarm, and the note of a move of this period of control mode that went the
// other way than meant. No widget in it.

#include "indi/mount_state.h"
#include "mount/direction_check.h"
#include "mount/motion_options.h"
#include "ui/direction_after_stop.h"
#include "ui/mount_status_text.h"

#include <QString>
#include <optional>

// The note of a wrong direction as the window shows it: its words, and the button of its
// one fix, shown only where the fix is offered.
struct DirectionNoteLines {
    QString text;
    QString fix_text;
    bool fix_offered = false;
};

// What a report of a wrong direction is judged against: the period of control mode, the
// server and the mount the window runs on now, and the reversals set now.
struct DirectionNoteScope {
    bool in_control_mode = false;
    QString server;
    QString device;
    MotionOptions options;
};

class DirectionLinePresenter {
public:
    // The text the line shows ("Direction: WEST / LEFT", a line break and the detail where
    // there is one) and its style of the day look.
    StatusLine line() const;

    // The link's reports of the motion, each the line's until the next.
    void moving(const QString& text);
    // Never reached the mount (`reason` empty), or refused with the driver's words.
    void move_failed(const QString& text, const QString& reason);
    void move_unconfirmed(const QString& text);
    void stop_under_way();
    void stop_unconfirmed();
    // `mount` as the link's snapshot has it at the confirmation. From then on, until the
    // next report of the link, the line follows what the mount itself reports.
    void stop_confirmed(const MountState& mount, bool in_control_mode);
    // A new snapshot of the mount: the line follows it only after a confirmed stop.
    void mount_reported(const MountState& mount, bool in_control_mode);
    // While locked the line says "LOCKED" instead, but for an alarm, which matters more; the
    // line it covers comes back as it would be now.
    void lock_changed(bool locked);
    // While the wheel focuses the line says "FOCUS" in its large letters, the direction
    // under it (the mount may still move), but for an alarm; the lock covers it in turn.
    void focusing_changed(bool on);

    // The note, while one shows.
    std::optional<DirectionNoteLines> note() const;
    // A move that went the other way: shown, and true, only where it is of `scope`'s period
    // of control mode, server and mount (a report that comes late is neither shown nor
    // heard). Its fix is offered only as the link offers it and while the setting still has
    // the value the move went out with: otherwise there is nothing of it to undo.
    bool mismatch_reported(const DirectionMismatch& mismatch, const DirectionNoteScope& scope);
    // The click of the fix, with the reversals set now: the options with the note's one
    // reversal turned round from the value the note was made for, and the note goes. Nothing
    // to set where no fix is offered (the note stays) or the setting has changed since the
    // note was made (the user has acted already, and the note goes).
    std::optional<MotionOptions> take_fix(const MotionOptions& now);
    // The user changed the motion options: a reversal changed by hand takes the note away,
    // which spoke of moves made with the old ones.
    void options_changed(const MotionOptions& before, const MotionOptions& now);
    // A move went as meant, or control mode starts or ends.
    void clear_note();

private:
    // What covers the line of the motion while it holds (an alarm shows through): the lock,
    // then focusing. A later state of the kind goes here, in its place among them by what
    // matters more.
    std::optional<StatusLine> cover() const;
    void show_motion(const DirectionLine& motion);
    void follow_mount(const MountState& mount, bool in_control_mode);

    // The line of the motion, whatever covers it.
    DirectionLine motion_{QStringLiteral("STOPPED (Stop)"), false};
    // The last report of the link was a confirmed stop: the line follows the mount's own.
    bool after_stop_ = false;
    DirectionAfterStop direction_after_stop_;
    bool locked_ = false;
    bool focusing_ = false;
    std::optional<DirectionMismatch> mismatch_;
};
