#pragma once

// The program's one window: where the user types the INDI endpoint and mount name, picks
// the dedicated mouse, starts and stops control mode, and watches what the mount does.

#include "mount/mount_link.h"
#include "settings/settings_writer.h"
#include "ui/control_tab.h"
#include "ui/direction_line_presenter.h"
#include "ui/frame_pacer.h"
#include "ui/mount_status_presenter.h"
#include "ui/platform_facts.h"
#include "ui/window_rules.h"

#include <QMainWindow>
#include <QMessageBox>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>

class CaptureWorker;
struct LoadedSettings;
class DetectWorker;
class FocuserRoom;
class MountSounds;
class MouseAccessOffer;
class OptionsPage;
class ParkControl;
class QLabel;

// How the window creates its workers; tests put stand-ins in place of the real ones.
struct WorkerFactory {
    // A capture worker handing the gestures of the mouse at the path to the mount and the
    // focuser.
    std::function<std::unique_ptr<CaptureWorker>(MountRequests&, FocusRequests&, const QString&)>
        capture;
    // A detection that waits this many seconds for a click.
    std::function<std::unique_ptr<DetectWorker>(double timeout_sec)> detect;

    static WorkerFactory real();
};

class EkosProxyGUI : public QMainWindow {
    Q_OBJECT

public:
    static constexpr int WINDOW_WIDTH = 480;
    static constexpr int WINDOW_HEIGHT = 640;

    // The settings are read from `settings_path` and saved there (a relative path is read
    // against the working directory).
    explicit EkosProxyGUI(PlatformFacts facts = PlatformFacts::of_this_system(),
                          WorkerFactory workers = WorkerFactory::real(),
                          QString settings_path = QLatin1String(CONFIG_FILE),
                          QWidget* parent = nullptr);
    // After the event loop: a stop still owed to the mount gets `exit_stop_limit` to be
    // confirmed before the program ends.
    ~EkosProxyGUI() override;

    // From the start of a capture worker until the window leaves control mode (the button,
    // Escape, a capture error or closing): not the worker's thread state, which ends on an
    // error before the window has heard of it.
    bool in_control_mode() const { return mode_ == WindowMode::Controlling; }
    // From "Start Control" until the capture worker starts, or the link has found no mount
    // there; Escape or the button break the start off.
    bool is_starting() const {
        return mode_ == WindowMode::Starting || mode_ == WindowMode::WaitingForMouse;
    }
    // The mount name the link was last pointed at (or the saved one): what a mouse
    // selection saves beside the new path.
    QString mount_device_name() const { return settings_.device_name; }

    std::chrono::milliseconds exit_stop_limit = MountLink::EXIT_STOP_LIMIT;

    // Returns once the settings file holds what the window last saved (saves run on a
    // thread of their own).
    void wait_for_saved_settings() { settings_writer_.wait_until_saved(); }

    // The link, for a test that follows its reports or points it at another server.
    MountLink& mount_link() { return *link_; }
    FocuserRoom& focuser() { return *focus_; }
    // The window's sounds, for a test that follows what it plays and when.
    const MountSounds& mount_sounds() const { return *sounds_; }
    // The dedicated mouse as last chosen or saved: what the next start captures.
    QString mouse_path() const { return mouse_path_; }

public slots:
    void toggle_control_mode();
    void update_direction(const QString& text);
    // The capture worker failed and has ended: control mode ends, and a box says why.
    void show_capture_error(const QString& message);
    void show_not_a_mouse(const QString& name);
    void show_stop_under_way();
    // "Stopped: held longer than {seconds} s" on the message line.
    void show_move_limit_reached(int seconds);
    void show_stop_unconfirmed();
    void show_stop_confirmed();
    void show_move_failed(const QString& text, const QString& reason);
    void show_move_unconfirmed(const QString& text);
    void show_tracking_failed(bool was_tracking, const QString& reason);
    void show_slew_rate_failed(const QString& label, const QString& reason);
    // The status lines as the link's snapshot has them, drawn now.
    void show_mount_state();
    void show_settings_not_saved(const QString& message);
    // The lock against bumps on or off: "LOCKED" on the direction line while it is on.
    void show_lock(bool locked);
    // Focusing on or off: "FOCUS" on the direction line while it is on (the lock's line goes
    // first).
    void show_focusing(bool on);
    // The red-on-black look, from the options or Ctrl+N; kept in the settings.
    void set_night_mode(bool on);
    bool night_mode() const { return settings_.night_mode; }

    void start_mouse_detection();
    void on_mouse_detected(const QString& path);
    void on_mouse_detect_timeout();
    void on_mouse_detect_error(const QString& message);
    // The offer to allow a mouse has allowed one: it becomes the selected mouse.
    void on_mouse_allowed(const QString& path);

    // A move of this period of control mode, to its server and mount, went the other way
    // than meant: the note and its tone; the button of its one fix once two moves agree.
    // They stay until the user takes the fix or changes a reversal, a later move goes as
    // meant, or control mode ends or starts again.
    void show_direction_mismatch(const DirectionMismatch& mismatch);
    // Turns round the one setting the note names, from the value it was made for, saves it
    // and hands it to the link; where the setting has changed since, the note just goes.
    void fix_direction();
    void clear_direction_note();

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void init_ui(const QString& initial_device_name);
    // The options as the settings hold them, changed from the Options page and Ctrl+N.
    void connect_options();
    // What the user must know before anything else: no evdev, no root, an unreadable
    // settings file.
    void show_startup_boxes(const LoadedSettings& loaded);
    void _update_mouse_label();
    // The chosen mouse, shown and saved.
    void select_mouse(const QString& path);

    void connect_mount_link();
    // Reports of the link and the capture worker, made inputs of the mode.
    void on_mount_checked(const MountCheck& check);
    void on_capture_worker_ended();
    // The focuser's check of the start under way; the mouse is taken once both are ready.
    void on_focuser_checked(bool ready, const QString& title, const QString& text);
    void take_mouse_once_checked();
    // Takes the step the rules give `input` in the window's mode. False when it does nothing
    // in this mode.
    bool handle(WindowInput input);
    // The steps the rules take; each ends in the mode it leads to.
    void start_control_mode();
    // The rig of the start under way first in the list offered, and saved.
    void remember_started_rig();
    void cancel_start();
    void take_mouse();
    void launch_capture_worker();
    void refuse_start();
    void leave_control_mode();
    void come_to_rest();
    void enter(WindowMode mode);
    // Idle to the user: the fields and the mouse selection are free, the button starts.
    bool at_rest() const { return mode_ == WindowMode::Idle || mode_ == WindowMode::Refused; }
    // The buttons and fields as the mode and the detection make them.
    void show_mode();
    // The direction line and the note under it, as direction_ gives them.
    void show_direction_line();
    void show_direction_note();
    void save_settings();
    void apply_look();
    void restyle_labels();
    // Gives a label its style of the day look, made red at night.
    void style_label(QLabel* label, const QString& day_style);
    void show_reason(const QString& line);
    // The mount's alerts since the last look, sounded once.
    void sound_new_alerts(const MountState& mount);
    void show_status_line(ElidedLabel* label, const StatusLine& line);
    // A box parented to the window in its look, its text shown as plain text.
    QMessageBox* make_box(QMessageBox::Icon icon, const QString& title, const QString& text);
    // Such a box, modal.
    void show_box(QMessageBox::Icon icon, const QString& title, const QString& text);
    // Such a box without an event loop of its own: the window goes on while it is open.
    void open_box(QMessageBox::Icon icon, const QString& title, const QString& text);
    void end_detection_wait();

    // Declared before the link, which uses it on its own thread until it is destroyed; the
    // window itself never touches it while the link lives.
    // Declared before the workers: the capture worker hands it requests until it ends.
    std::unique_ptr<MountLink> link_;
    // The focuser's link and line; the capture worker hands it notches until it ends.
    std::unique_ptr<FocuserRoom> focus_;
    std::unique_ptr<CaptureWorker> capture_worker_;
    std::unique_ptr<DetectWorker> detect_worker_;
    QString mouse_path_;

    // The Control tab's widgets.
    ControlTab control_;
    // Where no mouse may be read, until one is allowed; the offer is shown meanwhile, while
    // no mouse is selected.
    std::unique_ptr<MouseAccessOffer> mouse_access_;
    bool offering_mouse_access_ = false;
    OptionsPage* options_page = nullptr;

    const PlatformFacts facts_;
    const WorkerFactory workers_;
    const QString settings_path_;
    // False while the settings file holds bytes of the user's that no copy keeps.
    bool may_save_settings_ = true;
    SettingsWriter settings_writer_;
    // What the settings file holds, or will once the writer is done: the mount name the
    // link was last pointed at (or the saved one), the mouse, and the window's options.
    Settings settings_;
    std::unique_ptr<MountSounds> sounds_;
    // The window has been painted once: the sounds follow the settings from then on.
    bool painted_ = false;
    // What the status lines say, the notes of failed changes included.
    MountStatusPresenter status_;
    // The park button beside the mount line, and Escape's abort of a park.
    ParkControl* park_ = nullptr;
    // The link's reports, drawn at most once a frame.
    FramePacer status_redraw_{[this] {
        show_mount_state();
    }};
    // The mount's alerts sounded so far (a new session starts counting again).
    quint64 alerts_heard_ = 0;
    WindowMode mode_ = WindowMode::Idle;
    // What the start under way, or the last one, asked the link to check.
    Rig starting_rig_;
    // The start under way has found its mount; the focuser's check may still be under way.
    bool mount_ready_ = false;
    // What the direction line and the note of a wrong direction say.
    DirectionLinePresenter direction_;
    // From the click of "Select External Mouse" until the worker's one answer arrives. The
    // detection's own, beside the mode: it may go on while control mode starts and runs. Not
    // the worker's thread state either: the thread ends before its answer is handled.
    bool awaiting_detection_ = false;
};
