#pragma once

// What the window's status lines show and in which style: the mount's state as the link's
// snapshot has it (mount_status_text), with what the window adds to it: a note beside a
// change the mount did not take, and the reason a change failed or a move stopped, each for
// as long as it holds. No widget in it.

#include "mount/mount_snapshot.h"
#include "ui/mount_status_text.h"

#include <QString>

struct StatusLines {
    StatusLine tracking;
    StatusLine slew_rate;
    StatusLine link;
    QString position;
    StatusLine message; // the driver's last words, or the window's reason
    // Why a coordinate is shown as "—", when it differs from the last one said: worth a
    // diagnostics line once, not at each report of the same position.
    QString new_position_fault;
};

class MountStatusPresenter {
public:
    // The lines for `snapshot`; a note ends here once the state it was told beside changes.
    StatusLines present(const MountSnapshot& snapshot);

    // A tracking change that failed (`reason` empty) or was refused: the line goes on
    // saying what the mount has, as `mount` last said, with the note until that changes. A
    // session reset by the failure knows no state until it is back; the note keeps the one
    // the change started from.
    void tracking_failed(const MountState& mount, bool was_tracking, const QString& reason);
    // The same for the slew rate that was to become `label`.
    void slew_rate_failed(const MountState& mount, const QString& label, const QString& reason);
    // `line` on the message line until the driver says something newer than `mount` has.
    void say_reason(const QString& line, const MountState& mount);
    // A change the mount did take ends what was said of an earlier one.
    void tracking_changed() { tracking_note_ = {}; }
    void slew_rate_changed() { rate_note_ = {}; }
    // A new start: nothing said of the last one stays.
    void forget_failures();

private:
    struct FailureNote {
        bool shown = false;
        QString kept;   // the state's text at the failure
        QString suffix; // " (change failed)", " (refused)", " (not sent)"
    };
    struct ReasonLine {
        QString text;
        quint64 messages_at = 0; // the driver's messages until then
    };
    FailureNote tracking_note_;
    FailureNote rate_note_;
    ReasonLine reason_line_;
    QString position_fault_said_;
};
