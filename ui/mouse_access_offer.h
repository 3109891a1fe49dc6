#pragma once

// The offer to allow one mouse, for a user who may read no input device: the pointing
// devices by name, and "Allow this mouse", which runs corvalen-allow-mouse for the chosen
// one through pkexec, so that the desktop's own dialog asks for an administrator's
// password. Where pkexec cannot (it is missing, it could not ask, or the device has no
// by-id or by-path link), the note shows the exact command to type instead, and the next
// click takes the mouse once it may be read. pkexec runs on its own: the window never
// waits for it.

#include "input/pointing_devices.h"
#include "ui/platform_facts.h"

#include <QObject>
#include <QProcess>
#include <QVector>
#include <memory>

struct ControlTab;

class MouseAccessOffer : public QObject {
    Q_OBJECT

public:
    // Lists the pointing devices into the tab's chooser; the facts say where from, and how
    // a mouse is allowed.
    MouseAccessOffer(ControlTab& tab, const PlatformFacts& facts, QObject* parent = nullptr);
    ~MouseAccessOffer() override;

    // False when no device was found: there is nothing to offer.
    bool has_devices() const { return !devices_.isEmpty(); }
    // The window closes: a password dialog still open goes with it.
    void cancel();

signals:
    // Corvalen may read the mouse at `path` now: it is the one to select.
    void mouse_allowed(const QString& path);

private:
    void allow_chosen();
    void ask_pkexec(const PointingDevice& device);
    void on_pkexec_finished(int exit_code, QProcess::ExitStatus status);
    void on_pkexec_error(QProcess::ProcessError error);
    // The command to type for `device`, after `why`; or the mouse itself, where it may be
    // read already (the command was typed).
    void type_or_take(const QString& why, const PointingDevice& device);
    void show_command(const QString& why, const PointingDevice& device);
    void set_waiting(bool waiting);

    ControlTab& tab_;
    const PlatformFacts facts_;
    QVector<PointingDevice> devices_;
    std::unique_ptr<QProcess> pkexec_;
    PointingDevice requested_;
};
