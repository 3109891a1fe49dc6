#pragma once

// The focuser's part of the window: its link (FocusLink), its line on the Control tab, its
// tones, and its share of a start. With no focuser named, the wheel's notches go to the
// mount link's stand-in, which answers "no focuser", as before.

#include "focus/focus_link.h"

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class ElidedLabel;
class MountLink;
class MountSounds;
class QLabel;

class FocuserRoom : public QObject {
    Q_OBJECT

public:
    // Styles a label in the window's look of the moment.
    using LabelStyler = std::function<void(QLabel*, const QString& day_style)>;
    // `mount_link`: the lock's owner and the stand-in; `line`: the focuser's status line.
    // Both outlive the room.
    FocuserRoom(MountLink& mount_link, MountSounds& sounds, ElidedLabel* line, LabelStyler style,
                QObject* parent = nullptr);
    ~FocuserRoom() override;

    // A start names the focuser (empty: none) on its server: checked() follows, at once for
    // none.
    void start_check(const QString& host, int port, const QString& device_name);
    // The start is called off, or refused for the mount: what the check says is not waited for.
    void cancel_check();
    // Whether the start under way may take the mouse, as far as the focuser goes.
    bool ready() const { return state_ == State::Ready; }
    // Where the capture worker sends the wheel's notches while focusing.
    FocusRequests& requests();
    void set_options(const FocusOptions& options);
    // Control mode has ended: a move still under way is aborted.
    void control_ended();
    // The program's end: the same, waited for at most `limit`.
    void finish(std::chrono::milliseconds limit);
    FocusLink& link() { return *link_; }

signals:
    // The check of the start under way: ready, or refused with the box's title and text.
    void checked(bool ready, const QString& title, const QString& text);
    void focusing_changed(bool on);

private:
    enum class State { None, Checking, Ready, Refused };
    void show_line();

    MountLink& mount_link_;
    ElidedLabel* line_;
    const LabelStyler style_;
    std::unique_ptr<FocusLink> link_;
    State state_ = State::None;
    bool linked_ = false; // the last start named a focuser
    QString note_;
};
