#pragma once

// The program's one window: where the user types the INDI endpoint and mount name, picks
// the dedicated mouse, starts and stops control mode, and watches what the mount does.

#include "mount/ekos_mount_proxy.h"
#include "ui/platform_facts.h"

#include <QMainWindow>
#include <QString>
#include <functional>
#include <memory>

class MouseCaptureThread;
class MouseDetectThread;
class QLabel;
class QLineEdit;
class QPushButton;

// How the window creates its workers; tests put stand-ins in place of the real ones.
struct WorkerFactory {
    std::function<std::unique_ptr<MouseCaptureThread>(EkosMountProxy&, const QString&)> capture;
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
    ~EkosProxyGUI() override;

    // Control mode runs while the capture worker's thread runs and no stop was asked of it.
    bool in_control_mode() const;

    // Declared before the workers: the capture worker uses it until it is destroyed.
    std::unique_ptr<EkosMountProxy> proxy;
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
    QPushButton* btn_detect_mouse = nullptr;
    QPushButton* btn_toggle = nullptr;

public slots:
    void toggle_proxy();
    void update_direction(const QString& text);
    void update_slew_rate(const QString& label);
    void update_tracking(bool is_tracking);
    void show_error(const QString& message);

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

    void start_control_mode();
    void leave_control_mode();
    // The first two steps of leaving control mode: the worker has ended before the stop.
    void stop_capture_and_mount();
    void show_control_widgets(bool control);
    void end_detection_wait();
    void stop_detection();

    const PlatformFacts facts_;
    const WorkerFactory workers_;
    // From the click of "Select External Mouse" until the worker's one answer arrives.
    bool awaiting_detection_ = false;
};
