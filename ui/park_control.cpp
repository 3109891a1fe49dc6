/*
 * Turns clicks, Escape and the link's reports into requests to the link and a button that shows
 * what can be asked next. A request goes into asked_ and then to the link; until a report calls
 * answered(), or escape() aborts, show() passes it to park_button() with the latest snapshot. The
 * offer last shown, offered_, decides what a click or Escape does.
 */
#include "ui/park_control.h"

#include "mount/mount_link.h"

#include <QPushButton>
#include <memory>

const QString ParkControl::CONFIRM_TITLE = QStringLiteral("Park the Mount");
const QString ParkControl::CONFIRM_BUTTON = QStringLiteral("Park");

namespace {

QString park_word(bool parking) {
    return parking ? QStringLiteral("Park") : QStringLiteral("Unpark");
}

} // namespace

ParkControl::ParkControl(MountLink& link, QPushButton* button, BoxMaker make_box, Say say,
                         QObject* parent)
    : QObject(parent)
    , link_(link)
    , button_(button)
    , make_box_(std::move(make_box))
    , say_(std::move(say)) {
    // Matches the Hidden offer that offered_ starts with, since show() leaves the button alone
    // while the offer stays equal.
    button_->setVisible(false);
    connect(button_, &QPushButton::clicked, this, &ParkControl::clicked);
    connect(&link_, &MountLink::park_under_way, this, [this](bool parking) {
        answered();
        say_(parking ? QStringLiteral("Parking: press Escape to stop it")
                     : QStringLiteral("Unparking..."));
    });
    connect(&link_, &MountLink::park_done, this, [this](bool parked) {
        answered();
        say_(parked ? QStringLiteral("Parked")
                    : QStringLiteral("Unparked: the mouse moves the mount again"));
    });
    connect(&link_, &MountLink::park_failed, this, [this](bool parking, const QString& reason) {
        answered();
        // An empty reason is told as a request that did not arrive: with parking false the line is
        // "Unpark did not reach the mount".
        say_(reason.isEmpty() ? park_word(parking) + QStringLiteral(" did not reach the mount")
                              : park_word(parking) + QStringLiteral(" not done: ") + reason);
    });
    connect(&link_, &MountLink::park_aborted, this, [this] {
        answered();
        say_(QStringLiteral("Park stopped: the mount confirmed the abort"));
    });
    connect(&link_, &MountLink::park_abort_failed, this, [this](const QString& reason) {
        answered();
        say_(reason.isEmpty()
                 ? QStringLiteral("Park not stopped: the abort did not reach the mount")
                 : QStringLiteral("Park not stopped: ") + reason);
    });
}

void ParkControl::show(const MountSnapshot& snapshot) {
    last_ = snapshot;
    const ParkButton offer = park_button(snapshot, asked_);
    if (offer == offered_)
        return;
    offered_ = offer;
    button_->setVisible(offer.action != ParkButton::Action::Hidden);
    button_->setEnabled(offer.action != ParkButton::Action::Wait);
    button_->setText(offer.text);
}

void ParkControl::answered() {
    // Cleared before show(), which hands asked_ to park_button().
    asked_.reset();
    // The link has the mount's report that came with the answer already; the window's last
    // copy may be a frame older.
    show(link_.snapshot());
}

bool ParkControl::escape() {
    if (offered_.action != ParkButton::Action::StopPark)
        return false;
    link_.abort_park();
    // The abort's own report says how it went.
    asked_.reset();
    show(last_);
    return true;
}

void ParkControl::clicked() {
    switch (offered_.action) {
    case ParkButton::Action::Unpark:
        asked_ = false;
        link_.park(false);
        break;
    case ParkButton::Action::Park:
        // What the mount does may have changed while the box was open.
        if (!confirmed() || offered_.action != ParkButton::Action::Park)
            return;
        // Set before the call, so that a report arriving during it clears the request instead of
        // being overwritten.
        asked_ = true;
        link_.park(true);
        break;
    case ParkButton::Action::StopPark:
        escape();
        return;
    case ParkButton::Action::Hidden:
    case ParkButton::Action::Wait:
        return;
    }
    // The snapshot is the old one; the new asked_ alone changes the button, without waiting for
    // the link.
    show(last_);
}

bool ParkControl::confirmed() {
    // The box is owned and deleted here, so make_box_ must return a new heap object on each call.
    const std::unique_ptr<QMessageBox> box(
        make_box_(QMessageBox::Question, CONFIRM_TITLE,
                  QStringLiteral("The mount will move to its park position. The mouse cannot "
                                 "move it again until it is unparked.\n\n"
                                 "Press Escape in the window to stop the park on its way.")));
    box->setStandardButtons(QMessageBox::Cancel);
    QPushButton* park = box->addButton(CONFIRM_BUTTON, QMessageBox::AcceptRole);
    // Enter cancels, so a stray key press does not move the mount.
    box->setDefaultButton(QMessageBox::Cancel);
    // exec() runs an event loop of its own: the link's reports still arrive and can change
    // offered_ before it returns.
    box->exec();
    return box->clickedButton() == park;
}
