#include "ui/mouse_access_offer.h"

#include "indi/display_text.h"
#include "ui/control_tab.h"
#include "ui/selectable_note.h"
#include "ui/typed_commands.h"

#include <QComboBox>
#include <QFileInfo>
#include <QPushButton>
#include <QStringList>

namespace {

// The name of a device as the chooser shows it; the rest is in its tooltip.
constexpr int MAX_CHOOSER_NAME_CHARS = 50;
// The most of the program's own words the note shows.
constexpr int MAX_REASON_CHARS = 240;
// pkexec's own exit codes, beside those of the program it runs.
constexpr int PKEXEC_DIALOG_DISMISSED = 126;
constexpr int PKEXEC_NOT_AUTHORIZED = 127;
// The program's name where it is not installed beside Corvalen: sudo finds it on its own
// PATH, which has the sbin folders.
const QString ALLOW_MOUSE_NAME = QStringLiteral("corvalen-allow-mouse");

const QString OFFER_TEXT =
    QStringLiteral("Corvalen may read no mouse here. Choose the one for the telescope: your "
                   "desktop asks for an administrator's password, and only that mouse is allowed.");
const QString WAITING_TEXT = QStringLiteral("Waiting for the administrator's password...");
// After a few words of why, on a line of their own: the command may take three more.
const QString TYPE_THIS =
    QStringLiteral("Type in a terminal, then click \"Allow this mouse\" again:\n");

// The last line the program wrote: its reason, where it failed.
QString last_line(const QByteArray& output) {
    const QStringList lines =
        QString::fromUtf8(output).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return lines.isEmpty() ? QString() : shorten_for_display(lines.last(), MAX_REASON_CHARS);
}

} // namespace

MouseAccessOffer::MouseAccessOffer(ControlTab& tab, const PlatformFacts& facts, QObject* parent)
    : QObject(parent)
    , tab_(tab)
    , facts_(facts)
    , devices_(list_pointing_devices(facts.sys_class_input, facts.input_directory)) {
    for (const PointingDevice& device : devices_) {
        tab_.cmb_allow_mouse->addItem(shorten_for_display(device.name, MAX_CHOOSER_NAME_CHARS));
        tab_.cmb_allow_mouse->setItemData(tab_.cmb_allow_mouse->count() - 1,
                                          device.name + QLatin1Char('\n') + device.path,
                                          Qt::ToolTipRole);
    }
    tab_.txt_allow_mouse_note->set_note(OFFER_TEXT);
    connect(tab_.btn_allow_mouse, &QPushButton::clicked, this, &MouseAccessOffer::allow_chosen);
}

MouseAccessOffer::~MouseAccessOffer() {
    // Left to finish on its own: once pkexec has started the program as root, this process
    // may no longer signal it, and QProcess would wait here for it to end.
    if (pkexec_ && pkexec_->state() != QProcess::NotRunning) {
        pkexec_->disconnect(this);
        (void)pkexec_.release();
    }
}

void MouseAccessOffer::cancel() {
    // Ends pkexec while it waits for the password, and with it the dialog; Qt may not have
    // seen it start yet. A failed start leaves no pid: nothing is signalled then.
    if (pkexec_ && pkexec_->state() != QProcess::NotRunning && pkexec_->processId() > 0)
        pkexec_->terminate();
}

void MouseAccessOffer::allow_chosen() {
    const int chosen = tab_.cmb_allow_mouse->currentIndex();
    if (chosen < 0 || chosen >= devices_.size() || pkexec_)
        return;
    const PointingDevice& device = devices_[chosen];
    if (facts_.pkexec.isEmpty() || facts_.allow_mouse_program.isEmpty())
        return type_or_take(QStringLiteral("No pkexec here. "), device);
    // The program takes no event node from pkexec: its number may belong to another device
    // by the time the password is typed.
    if (!is_stable_link(device.path, facts_.input_directory))
        return type_or_take(QStringLiteral("No by-id link. "), device);
    ask_pkexec(device);
}

void MouseAccessOffer::ask_pkexec(const PointingDevice& device) {
    requested_ = device;
    pkexec_ = std::make_unique<QProcess>();
    pkexec_->setProcessChannelMode(QProcess::MergedChannels);
    connect(pkexec_.get(), qOverload<int, QProcess::ExitStatus>(&QProcess::finished), this,
            &MouseAccessOffer::on_pkexec_finished);
    connect(pkexec_.get(), &QProcess::errorOccurred, this, &MouseAccessOffer::on_pkexec_error);
    set_waiting(true);
    pkexec_->start(facts_.pkexec, {facts_.allow_mouse_program, device.path});
}

void MouseAccessOffer::on_pkexec_finished(int exit_code, QProcess::ExitStatus status) {
    const QByteArray output = pkexec_->readAll();
    // Not deleted here: this runs in a signal of its own.
    pkexec_.release()->deleteLater();
    set_waiting(false);
    if (status == QProcess::NormalExit && exit_code == 0) {
        tab_.txt_allow_mouse_note->set_note(OFFER_TEXT);
        emit mouse_allowed(requested_.path);
    } else if (status == QProcess::NormalExit && exit_code == PKEXEC_DIALOG_DISMISSED) {
        tab_.txt_allow_mouse_note->set_note(
            QStringLiteral("The password dialog was closed: nothing was changed."));
    } else if (status == QProcess::NormalExit && exit_code == PKEXEC_NOT_AUTHORIZED) {
        show_command(QStringLiteral("No password taken. "), requested_);
    } else {
        const QString reason = last_line(output);
        tab_.txt_allow_mouse_note->set_note(
            reason.isEmpty() ? QStringLiteral("The mouse was not allowed.") : reason);
    }
}

void MouseAccessOffer::on_pkexec_error(QProcess::ProcessError error) {
    // Only a failed start has no finished() after it.
    if (error != QProcess::FailedToStart)
        return;
    pkexec_.release()->deleteLater();
    set_waiting(false);
    show_command(QStringLiteral("pkexec did not start. "), requested_);
}

void MouseAccessOffer::type_or_take(const QString& why, const PointingDevice& device) {
    if (QFileInfo(device.event_node).isReadable()) {
        tab_.txt_allow_mouse_note->set_note(OFFER_TEXT);
        emit mouse_allowed(device.path);
        return;
    }
    show_command(why, device);
}

void MouseAccessOffer::show_command(const QString& why, const PointingDevice& device) {
    const QString program =
        facts_.allow_mouse_program.isEmpty() ? ALLOW_MOUSE_NAME : facts_.allow_mouse_program;
    tab_.txt_allow_mouse_note->set_note(why + TYPE_THIS +
                                        sudo_allow_mouse_command(program, device.path));
}

void MouseAccessOffer::set_waiting(bool waiting) {
    tab_.cmb_allow_mouse->setEnabled(!waiting);
    tab_.btn_allow_mouse->setEnabled(!waiting);
    if (waiting)
        tab_.txt_allow_mouse_note->set_note(WAITING_TEXT);
}
