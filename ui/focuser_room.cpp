/*
 * Joins a focuser's link to the window: the link's signals come in through the connections made in
 * the constructor, change the start's state or the note, and leave as a redrawn line, a tone or a
 * signal of the room's own. start_check() settles with linked_ whether a focuser is in play, and
 * requests(), control_ended() and show_line() go by that until the next start. The state goes from
 * Checking to Ready or Refused on the link's answer, or to None when the check is called off.
 */
#include "ui/focuser_room.h"

#include "mount/mount_link.h"
#include "sound/mount_sounds.h"
#include "ui/elided_label.h"
#include "ui/focuser_status_text.h"
#include "ui/palette.h"

FocuserRoom::FocuserRoom(MountLink& mount_link, MountSounds& sounds, ElidedLabel* line,
                         LabelStyler style, QObject* parent)
    : QObject(parent)
    , mount_link_(mount_link)
    , line_(line)
    , style_(std::move(style))
    , link_(std::make_unique<FocusLink>(mount_link)) {
    FocusLink* link = link_.get();
    connect(link, &FocusLink::focuser_checked, this, [this](const FocuserCheck& check) {
        // An answer that comes after cancel_check() finds the state no longer Checking and is
        // dropped, so a start called off does not go on by itself.
        if (state_ != State::Checking)
            return;
        const bool ready = check.outcome == FocuserCheck::Outcome::Ready;
        state_ = ready ? State::Ready : State::Refused;
        const FocuserRefusal refusal = focuser_refusal_text(check);
        emit checked(ready, refusal.title, refusal.text);
    });
    connect(link, &FocusLink::focusing_changed, this, &FocuserRoom::focusing_changed);
    connect(link, &FocusLink::focuser_changed, this, &FocuserRoom::show_line);
    connect(link, &FocusLink::focus_moved, this, [this] {
        note_.clear();
        show_line();
    });
    // Makes a slot for each prefix: the outer lambda fixes the prefix, the inner one puts the
    // signal's reason behind it and redraws the line.
    const auto noted = [this](const QString& prefix) {
        return [this, prefix](const QString& reason) {
            note_ = prefix + reason;
            show_line();
        };
    };
    connect(link, &FocusLink::focus_step_failed, this, noted(QStringLiteral("refused: ")));
    connect(link, &FocusLink::focus_at_limit, this, noted(QString()));
    connect(link, &FocusLink::focus_abort_failed, this, noted(QStringLiteral("abort failed: ")));
    connect(link, &FocusLink::focus_aborted, this, [this] {
        note_ = QStringLiteral("stopped");
        show_line();
    });
    // Heard at the eyepiece, after the line shows it.
    connect(link, &FocusLink::focus_moved, &sounds, &MountSounds::focus_moved);
    connect(link, &FocusLink::focus_step_failed, &sounds, &MountSounds::focus_step_failed);
    connect(link, &FocusLink::focus_at_limit, &sounds, &MountSounds::focus_at_limit);
    connect(link, &FocusLink::focus_abort_failed, &sounds, &MountSounds::focus_step_failed);
}

FocuserRoom::~FocuserRoom() = default;

void FocuserRoom::start_check(const QString& host, int port, const QString& device_name) {
    note_.clear();
    linked_ = !device_name.isEmpty();
    if (!linked_) {
        // With no name the answer is emitted before start_check() returns. The state is set first,
        // so that a slot of checked() that asks ready() gets true.
        state_ = State::Ready;
        show_line();
        emit checked(true, QString(), QString());
        return;
    }
    state_ = State::Checking;
    link_->check_focuser(host, port, device_name);
}

void FocuserRoom::cancel_check() {
    if (state_ == State::Checking)
        state_ = State::None;
}

// The target is chosen at the time of the call: a reference kept from before a start may be to the
// other one after it.
FocusRequests& FocuserRoom::requests() {
    if (linked_)
        return *link_;
    return mount_link_;
}

void FocuserRoom::set_options(const FocusOptions& options) {
    link_->set_options(options);
}

void FocuserRoom::control_ended() {
    if (linked_)
        link_->end_control();
}

void FocuserRoom::finish(std::chrono::milliseconds limit) {
    link_->finish(limit);
}

void FocuserRoom::show_line() {
    const StatusLine line = linked_ ? focuser_line(link_->take_snapshot(), note_)
                                    : StatusLine{QStringLiteral("Focuser: none"), QUIET_LINE_STYLE};
    line_->set_full_text(line.text);
    style_(line_, line.style);
}
