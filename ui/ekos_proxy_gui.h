#pragma once

// The program's one window: where the user types the INDI endpoint and mount name, picks
// the dedicated mouse, starts and stops control mode, and watches what the mount does.

#include "mount/ekos_mount_proxy.h"
#include "mount/mount_link.h"
#include "settings/settings_writer.h"
#include "ui/platform_facts.h"

#include <QMainWindow>
#include <QMessageBox>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>

class MouseCaptureThread;
class MouseDetectThread;
class MountSounds;
class OptionsPage;
class QLabel;
class QLineEdit;
class QPushButton;

// How the window creates its workers; tests put stand-ins in place of the real ones.
struct WorkerFactory {
    std::function<std::unique_ptr<MouseCaptureThread>(MountRequests&, const QString&)> capture;
    std::function<std::unique_ptr<MouseDetectThread>()> detect;

    static WorkerFactory real();
};

class EkosProxyGUI : public QMainWindow {
    Q_OBJECT

public:
    static constexpr int WINDOW_WIDTH = 480;
    static constexpr int WINDOW_HEIGHT = 640;

    explicit EkosProxyGUI(PlatformFacts facts = PlatformFacts::of_this_system(),
                          WorkerFactory workers = WorkerFactory::real(), QWidget* parent = nullptr);
    // After the event loop: a stop still owed to the mount gets `exit_stop_limit` to be
    // confirmed before the program ends.
    ~EkosProxyGUI() override;

    // From the start of a capture worker until the window leaves control mode (the button,
    // Escape, a capture error or closing): not the worker's thread state, which ends on an
    // error before the window has heard of it.
    bool in_control_mode() const { return control_running_; }
    // From "Start Control" until the link has found the mount there (or not); Escape or the
    // button break the start off.
    bool is_starting() const { return starting_; }
    // The mount name the link was last pointed at (or the saved one): what a mouse
    // selection saves beside the new path.
    QString mount_device_name() const { return settings_.device_name; }

    std::chrono::milliseconds exit_stop_limit = MountLink::EXIT_STOP_LIMIT;

    // Returns once the settings file holds what the window last saved (saves run on a
    // thread of their own).
    void wait_for_saved_settings() { settings_writer_.wait_until_saved(); }

    // Declared before the link, which uses it on its own thread until it is destroyed; the
    // window itself never touches it while the link lives.
    std::unique_ptr<EkosMountProxy> proxy;
    // Declared before the workers: the capture worker hands it requests until it ends.
    std::unique_ptr<MountLink> mount_link;
    std::unique_ptr<MouseCaptureThread> mouse_thread;
    std::unique_ptr<MouseDetectThread> detect_thread;
    QString mouse_path;

    QLineEdit* txt_host = nullptr;
    QLineEdit* txt_port = nullptr;
    QLineEdit* txt_device_name = nullptr;
    QLabel* lbl_mouse_hwid = nullptr;
    QLabel* lbl_direction = nullptr;
    QLabel* lbl_tracking = nullptr;
    QLabel* lbl_slew_name = nullptr;
    // The link and the mount as they are: the session, parked or not, where it points, and
    // the driver's last words.
    QLabel* lbl_mount = nullptr;
    QLabel* lbl_position = nullptr;
    QLabel* lbl_mount_message = nullptr;
    QPushButton* btn_detect_mouse = nullptr;
    QPushButton* btn_toggle = nullptr;
    OptionsPage* options_page = nullptr;

public slots:
    void toggle_proxy();
    void update_direction(const QString& text);
    void update_slew_rate(const QString& label);
    void update_tracking(bool is_tracking);
    void show_error(const QString& message);
    void show_not_a_mouse(const QString& name);
    void show_stop_under_way();
    // "Stopped: held longer than {seconds} s" on the message line.
    void show_move_limit_reached(int seconds);
    void show_stop_unconfirmed();
    void show_stop_confirmed();
    void show_move_failed(const QString& text, const QString& reason);
    void show_tracking_failed(bool was_tracking, const QString& reason);
    void show_slew_rate_failed(const QString& label, const QString& reason);
    void show_mount_state();
    void show_settings_not_saved(const QString& message);
    // The red-on-black look, from the options or Ctrl+N; kept in the settings.
    void set_night_mode(bool on);
    bool night_mode() const { return settings_.night_mode; }

    void start_mouse_detection();
    void on_mouse_detected(const QString& path);
    void on_mouse_detect_timeout();
    void on_mouse_detect_error(const QString& message);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void init_ui(const QString& initial_device_name);
    void build_control_tab(QWidget* tab, const QString& initial_device_name);
    void _update_mouse_label();

    void connect_mount_link();
    void start_control_mode();
    void on_mount_checked(const MountCheck& check);
    void launch_capture_worker();
    void cancel_start();
    void leave_control_mode();
    void show_control_widgets(bool control);
    void set_direction_label(const QString& text, bool alarm);
    void save_settings();
    void apply_look();
    void restyle_labels();
    // Gives a label its style of the day look, made red at night.
    void style_label(QLabel* label, const QString& day_style);
    void forget_failures();
    void show_reason(const QString& line);
    // A modal box parented to the window, its text shown as plain text.
    void show_box(QMessageBox::Icon icon, const QString& title, const QString& text);
    void end_detection_wait();

    const PlatformFacts facts_;
    const WorkerFactory workers_;
    SettingsWriter settings_writer_;
    // What the settings file holds, or will once the writer is done: the mount name the
    // link was last pointed at (or the saved one), the mouse, and the window's options.
    Settings settings_;
    std::unique_ptr<MountSounds> sounds_;
    // A change the mount did not take: told beside the state it kept until that changes.
    struct FailureNote {
        bool shown = false;
        QString kept;   // the state's text at the failure
        QString suffix; // " (change failed)", " (refused)", " (not sent)"
    };
    FailureNote tracking_note_;
    FailureNote rate_note_;
    // Why the last change failed or a move stopped, on the message line until the driver
    // says something newer.
    struct ReasonLine {
        QString text;
        quint64 messages_at = 0; // the driver's messages until then
    };
    ReasonLine reason_line_;
    // The mount's alerts sounded so far (a new session starts counting again).
    quint64 alerts_heard_ = 0;
    bool starting_ = false;
    bool control_running_ = false;
    // From the click of "Select External Mouse" until the worker's one answer arrives.
    bool awaiting_detection_ = false;
};
