/*
 * Builds the window's status lines from a snapshot, laying failure notes and a reason over the
 * text that describe_mount() gives. The failure methods only store what is to be said, so nothing
 * shows until the next present(). That call also ends a note, by comparing the state's text with
 * the one kept at the failure.
 */
#include "ui/mount_status_presenter.h"

#include "ui/palette.h"

StatusLines MountStatusPresenter::present(const MountSnapshot& snapshot) {
    const MountState& mount = snapshot.mount;
    const MountStatusText status = describe_mount(snapshot);
    // A change that failed is told beside the state the mount kept, for as long as it keeps
    // it (or while nothing is known, as a session opens again).
    if (mount.tracking() && tracking_note_.kept != status.tracking.text)
        tracking_note_ = {};
    // A negative current means no rate is known, which ends no note. With no note set, the reset
    // changes nothing.
    if (mount.slew_rates().current >= 0 && rate_note_.kept != status.slew_rate)
        rate_note_ = {};

    StatusLines lines;
    // A note takes the warning style whatever the state: a refused change while tracking reads
    // "Tracking: ON (refused)" in the style of OFF.
    lines.tracking = {status.tracking.text + tracking_note_.suffix,
                      tracking_note_.shown ? TRACKING_OFF_STYLE : status.tracking.style};
    lines.slew_rate = {status.slew_rate + rate_note_.suffix,
                       rate_note_.shown ? SLEW_RATE_FAILED_STYLE : SLEW_RATE_STYLE};
    lines.link = status.link;
    lines.position = status.position;
    // A good position empties the remembered fault too, so the same fault is handed out again if
    // it comes back later.
    if (status.position_fault != position_fault_said_) {
        position_fault_said_ = status.position_fault;
        lines.new_position_fault = position_fault_said_;
    }
    // A reason of ours stays until the driver says something new: the mount's reports of
    // its position come several times a second.
    const bool reason_shown =
        !reason_line_.text.isEmpty() && mount.message_count() == reason_line_.messages_at;
    lines.message = reason_shown ? StatusLine{reason_line_.text, BAD_LINE_STYLE}
                                 : StatusLine{status.driver_message, QUIET_LINE_STYLE};
    return lines;
}

void MountStatusPresenter::tracking_failed(const MountState& mount, bool was_tracking,
                                           const QString& reason) {
    const std::optional<bool> tracking = mount.tracking();
    // The kept text must come from tracking_line(), as present() compares it with that function's
    // text, character by character.
    tracking_note_ = {true, tracking_line(tracking ? *tracking : was_tracking).text,
                      reason.isEmpty() ? QStringLiteral(" (change failed)")
                                       : QStringLiteral(" (refused)")};
    if (!reason.isEmpty())
        say_reason(QStringLiteral("Tracking not changed: ") + reason, mount);
}

void MountStatusPresenter::slew_rate_failed(const MountState& mount, const QString& label,
                                            const QString& reason) {
    const SlewRates rates = mount.slew_rates();
    rate_note_ = {true, rates.current >= 0 ? rates.current_label() : label,
                  reason.isEmpty() ? QStringLiteral(" (not sent)") : QStringLiteral(" (refused)")};
    if (!reason.isEmpty())
        say_reason(QStringLiteral("Slew rate not changed: ") + reason, mount);
}

void MountStatusPresenter::say_reason(const QString& line, const MountState& mount) {
    // With 7 messages counted here, the line shows while a snapshot still counts 7 and gives way
    // at 8.
    reason_line_ = {line, mount.message_count()};
}

void MountStatusPresenter::forget_failures() {
    tracking_note_ = {};
    rate_note_ = {};
    reason_line_ = {};
}
