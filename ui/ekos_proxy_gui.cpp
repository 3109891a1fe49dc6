#include "ui/ekos_proxy_gui.h"

#include "input/mouse_capture_thread.h"
#include "input/mouse_detect_thread.h"
#include "settings/config_file.h"
#include "ui/about_page.h"
#include "ui/port_number.h"
#include "ui/style_sheet.h"
#include "ui/tab_widget.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace {

const QString DEFAULT_HOST = QStringLiteral("127.0.0.1");
constexpr int DEFAULT_PORT = 7624;

constexpr int DETECT_STOP_WAIT_MS = 1000;

const QString START_TEXT = QStringLiteral("Start Control");
const QString STOP_TEXT = QStringLiteral("Stop Control (Press ESC!)");
const QString SELECT_MOUSE_TEXT = QStringLiteral("Select External Mouse");
const QString WAITING_FOR_CLICK_TEXT = QStringLiteral("Click with the desired mouse... (15s)");

const QString MOUSE_CHOSEN_STYLE = QStringLiteral("color: #a6e3a1; font-size: 11px;");
const QString NO_MOUSE_STYLE = QStringLiteral("color: #f38ba8; font-size: 11px;");
const QString HINT_STYLE = QStringLiteral("color: #a6adc8; font-size: 10px;");
const QString TRACKING_ON_STYLE =
    QStringLiteral("font-size: 13px; font-weight: bold; color: #a6e3a1;");
const QString TRACKING_OFF_STYLE =
    QStringLiteral("font-size: 13px; font-weight: bold; color: #f38ba8;");

const QString EVDEV_MISSING_TEXT = QStringLiteral(
    "The Linux input event interface (evdev) was not found, so Corvalen cannot read any "
    "mouse on this system.\n\n"
    "Load the kernel module with 'sudo modprobe evdev' (to load it at every boot, add the "
    "line 'evdev' to /etc/modules), check that /dev/input exists, then start Corvalen again.");

const QString HELP_TEXT =
    QStringLiteral("• Left Click: 1x click = Left/West | Fast 2x click + hold = Up/North\n"
                   "• Right Click: 1x click = Right/East | Fast 2x click + hold = Down/South\n"
                   "• Scroll Click: Toggle Tracking ON / OFF\n"
                   "• Scroll Wheel: Adjust Slew Rate\n"
                   "• STOP: Press the [ESC] key on your keyboard!");

// The command that starts this very executable under sudo, ready to paste into a shell.
QString sudo_command_line() {
    const QString program = QCoreApplication::applicationFilePath();
    static const QRegularExpression shell_safe(QStringLiteral("\\A[A-Za-z0-9_./+-]+\\z"));
    if (shell_safe.match(program).hasMatch())
        return QStringLiteral("sudo ") + program;
    return QStringLiteral("sudo \"") + program + QLatin1Char('"');
}

QLabel* styled_label(const QString& text, const QString& style) {
    auto* label = new QLabel(text);
    label->setStyleSheet(style);
    return label;
}

QHBoxLayout* labelled_row(const QString& label, QWidget* field) {
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(label));
    row->addWidget(field);
    return row;
}

} // namespace

WorkerFactory WorkerFactory::real() {
    return {
        [](EkosMountProxy& proxy, const QString& path) {
            return std::make_unique<MouseCaptureThread>(proxy, path);
        },
        [] { return std::make_unique<MouseDetectThread>(); },
    };
}

EkosProxyGUI::EkosProxyGUI(PlatformFacts facts, WorkerFactory workers, QWidget* parent)
    : QMainWindow(parent)
    , facts_(facts)
    , workers_(std::move(workers)) {
    const Settings initial = load_config();
    proxy = std::make_unique<EkosMountProxy>(DEFAULT_HOST, DEFAULT_PORT, initial.device_name);
    mouse_path = initial.mouse_path;
    init_ui(initial.device_name);

    // Shown before the window itself: the user reads them before anything else.
    if (!facts_.evdev_available) {
        QMessageBox::warning(this, QStringLiteral("evdev missing"), EVDEV_MISSING_TEXT);
    } else if (!facts_.root) {
        QMessageBox::information(
            this, QStringLiteral("Permission Warning"),
            QStringLiteral("The application is not running with 'root' (sudo) privileges.\n"
                           "If it cannot detect mice, start it via '%1', or add your user to "
                           "the 'input' group:\n"
                           "sudo usermod -aG input $USER")
                .arg(sudo_command_line()));
    }
}

EkosProxyGUI::~EkosProxyGUI() {
    // A QThread must not be destroyed while it runs; the detection reacts within 0.2 s.
    if (detect_thread) {
        detect_thread->requestInterruption();
        detect_thread->wait();
    }
}

bool EkosProxyGUI::in_control_mode() const {
    // A stopped worker's thread runs on briefly to let the mouse go; it sends nothing more.
    return mouse_thread && mouse_thread->isRunning() && !mouse_thread->stop_requested();
}

void EkosProxyGUI::init_ui(const QString& initial_device_name) {
    setWindowTitle(QStringLiteral("Corvalen"));
    setFixedSize(WINDOW_WIDTH, WINDOW_HEIGHT);
    setStyleSheet(window_style_sheet());

    auto* tabs = new TabWidget;
    // The pages go in empty and are filled afterwards: a filled page would have its text
    // measured here in the default font, and again once the style sheet has set the fonts.
    auto* control = new QWidget;
    tabs->addTab(control, QStringLiteral("Control"));
    tabs->addTab(new AboutPage, QStringLiteral("About"));
    build_control_tab(control, initial_device_name);
    setCentralWidget(tabs);
}

void EkosProxyGUI::build_control_tab(QWidget* tab, const QString& initial_device_name) {
    auto* layout = new QVBoxLayout(tab);

    auto* server_box =
        new QGroupBox(QStringLiteral("INDI Server Settings (e.g. Raspberry Pi - INDI server)"));
    auto* server_layout = new QVBoxLayout(server_box);
    txt_host = new QLineEdit(DEFAULT_HOST);
    txt_port = new QLineEdit(QString::number(DEFAULT_PORT));
    txt_device_name = new QLineEdit(initial_device_name);
    server_layout->addLayout(labelled_row(QStringLiteral("IP / Host:"), txt_host));
    server_layout->addLayout(labelled_row(QStringLiteral("Port:"), txt_port));
    server_layout->addWidget(
        new QLabel(QStringLiteral("INDI Mount Name: (e.g. Skywatcher Alt-Az)")));
    server_layout->addWidget(txt_device_name);
    layout->addWidget(server_box);

    auto* mouse_box = new QGroupBox(QStringLiteral("External Mouse (exclusive control)"));
    auto* mouse_layout = new QVBoxLayout(mouse_box);
    lbl_mouse_hwid = styled_label(QString(), MOUSE_CHOSEN_STYLE);
    lbl_mouse_hwid->setWordWrap(true);
    _update_mouse_label();
    btn_detect_mouse = new QPushButton(SELECT_MOUSE_TEXT);
    connect(btn_detect_mouse, &QPushButton::clicked, this, &EkosProxyGUI::start_mouse_detection);
    auto* hint =
        styled_label(QStringLiteral("After clicking the button, click ANY button on the specific "
                                    "mouse you want to dedicate to controlling the telescope."),
                     HINT_STYLE);
    hint->setWordWrap(true);
    mouse_layout->addWidget(lbl_mouse_hwid);
    mouse_layout->addWidget(btn_detect_mouse);
    mouse_layout->addWidget(hint);
    layout->addWidget(mouse_box);

    btn_toggle = new QPushButton(START_TEXT);
    connect(btn_toggle, &QPushButton::clicked, this, &EkosProxyGUI::toggle_proxy);
    layout->addWidget(btn_toggle);

    // "&&" shows one ampersand; a single one would mark the next letter as a shortcut.
    auto* status_box = new QGroupBox(QStringLiteral("Status && Feedback"));
    auto* status_layout = new QVBoxLayout(status_box);
    lbl_direction =
        styled_label(QStringLiteral("Direction: STOPPED (Stop)"),
                     QStringLiteral("font-size: 16px; font-weight: bold; color: #f9e2af;"));
    lbl_direction->setAlignment(Qt::AlignCenter);
    lbl_tracking = styled_label(QStringLiteral("Tracking: OFF"), TRACKING_OFF_STYLE);
    lbl_tracking->setAlignment(Qt::AlignCenter);
    lbl_slew_name =
        styled_label(QStringLiteral("—"), QStringLiteral("font-weight: bold; color: #89b4fa;"));
    status_layout->addWidget(lbl_direction);
    status_layout->addWidget(lbl_tracking);
    status_layout->addWidget(new QLabel(QStringLiteral("Slew Rate:")));
    status_layout->addWidget(lbl_slew_name);
    layout->addWidget(status_box);

    auto* help = styled_label(HELP_TEXT, HINT_STYLE);
    help->setAlignment(Qt::AlignCenter);
    layout->addWidget(help);
}

void EkosProxyGUI::_update_mouse_label() {
    if (!mouse_path.isEmpty()) {
        lbl_mouse_hwid->setText(QStringLiteral("Selected device path:\n") + mouse_path);
    } else {
        lbl_mouse_hwid->setText(QStringLiteral("No external mouse selected!"));
        lbl_mouse_hwid->setStyleSheet(NO_MOUSE_STYLE);
    }
}

void EkosProxyGUI::toggle_proxy() {
    if (in_control_mode())
        leave_control_mode();
    else
        start_control_mode();
}

void EkosProxyGUI::start_control_mode() {
    if (!facts_.evdev_available) {
        QMessageBox::warning(this, QStringLiteral("Error"),
                             QStringLiteral("The 'evdev' library is not available!"));
        return;
    }
    if (mouse_path.isEmpty()) {
        QMessageBox::warning(
            this, QStringLiteral("No Mouse Selected"),
            QStringLiteral("First use the 'Select External Mouse' button to choose which "
                           "mouse you want to dedicate to controlling the telescope!"));
        return;
    }
    const QString device_name = txt_device_name->text().trimmed();
    if (device_name.isEmpty()) {
        QMessageBox::warning(this, QStringLiteral("Warning"),
                             QStringLiteral("Please enter a valid INDI mount name!"));
        return;
    }
    save_config(device_name, mouse_path);
    proxy->device_name = device_name;
    proxy->indi_host = txt_host->text().trimmed();
    const std::optional<int> port = parse_port_number(txt_port->text());
    if (!port) {
        QMessageBox::warning(this, QStringLiteral("Warning"),
                             QStringLiteral("Invalid Port number!"));
        return;
    }
    proxy->indi_port = *port;

    proxy->fetch_slew_rates();
    lbl_slew_name->setText(proxy->slew_rates.value(proxy->current_rate_idx));

    // The last worker may still be letting the mouse go; grabbing it now would fail busy.
    if (mouse_thread)
        mouse_thread->wait();
    mouse_thread = workers_.capture(*proxy, mouse_path);
    connect(mouse_thread.get(), &MouseCaptureThread::direction_changed, this,
            &EkosProxyGUI::update_direction);
    connect(mouse_thread.get(), &MouseCaptureThread::slew_rate_changed, this,
            &EkosProxyGUI::update_slew_rate);
    connect(mouse_thread.get(), &MouseCaptureThread::tracking_changed, this,
            &EkosProxyGUI::update_tracking);
    connect(mouse_thread.get(), &MouseCaptureThread::error_signal, this, &EkosProxyGUI::show_error);
    mouse_thread->start();
    show_control_widgets(true);
}

void EkosProxyGUI::stop_capture_and_mount() {
    // Also for a worker that has ended on its own: waiting for it costs nothing then, and
    // makes sure that none of its commands can follow the stop.
    if (mouse_thread)
        mouse_thread->stop_thread();
    proxy->stop();
}

void EkosProxyGUI::leave_control_mode() {
    stop_capture_and_mount();
    show_control_widgets(false);
    lbl_direction->setText(QStringLiteral("Direction: STOPPED"));
}

void EkosProxyGUI::show_control_widgets(bool control) {
    btn_toggle->setText(control ? STOP_TEXT : START_TEXT);
    btn_detect_mouse->setEnabled(!control && !awaiting_detection_);
    txt_device_name->setEnabled(!control);
    txt_host->setEnabled(!control);
    txt_port->setEnabled(!control);
}

void EkosProxyGUI::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && in_control_mode())
        leave_control_mode();
    QMainWindow::keyPressEvent(event);
}

void EkosProxyGUI::update_direction(const QString& text) {
    lbl_direction->setText(QStringLiteral("Direction: ") + text);
}

void EkosProxyGUI::update_slew_rate(const QString& label) {
    lbl_slew_name->setText(label);
}

void EkosProxyGUI::update_tracking(bool is_tracking) {
    lbl_tracking->setText(is_tracking ? QStringLiteral("Tracking: ON")
                                      : QStringLiteral("Tracking: OFF"));
    lbl_tracking->setStyleSheet(is_tracking ? TRACKING_ON_STYLE : TRACKING_OFF_STYLE);
}

void EkosProxyGUI::show_error(const QString& message) {
    // A motion whose release was never handled must not go on while the box waits; the
    // box comes once the worker has let the mouse go.
    stop_capture_and_mount();
    if (mouse_thread)
        mouse_thread->wait();
    QMessageBox::critical(this, QStringLiteral("Error"), message);
    leave_control_mode();
}

void EkosProxyGUI::closeEvent(QCloseEvent* event) {
    if (in_control_mode()) {
        mouse_thread->stop_thread();
        proxy->stop();
    }
    if (mouse_thread)
        mouse_thread->wait(); // the program must not end while the worker runs
    stop_detection();
    event->accept();
}

void EkosProxyGUI::stop_detection() {
    if (detect_thread && detect_thread->isRunning()) {
        detect_thread->requestInterruption();
        detect_thread->wait(DETECT_STOP_WAIT_MS);
    }
}

void EkosProxyGUI::start_mouse_detection() {
    if (!facts_.evdev_available) {
        QMessageBox::warning(this, QStringLiteral("Error"),
                             QStringLiteral("The 'evdev' library is not installed!"));
        return;
    }
    if (in_control_mode()) {
        QMessageBox::information(
            this, QStringLiteral("Control Running"),
            QStringLiteral("Stop control mode (ESC) before selecting a new mouse!"));
        return;
    }
    awaiting_detection_ = true;
    btn_detect_mouse->setEnabled(false);
    btn_detect_mouse->setText(WAITING_FOR_CLICK_TEXT);

    // The last workers have answered, but their threads may still be on their way out: a
    // capture worker still holding its grab would hide the mouse's clicks.
    if (mouse_thread)
        mouse_thread->wait();
    if (detect_thread)
        detect_thread->wait();
    detect_thread = workers_.detect();
    connect(detect_thread.get(), &MouseDetectThread::detected, this,
            &EkosProxyGUI::on_mouse_detected);
    connect(detect_thread.get(), &MouseDetectThread::timed_out, this,
            &EkosProxyGUI::on_mouse_detect_timeout);
    connect(detect_thread.get(), &MouseDetectThread::error_signal, this,
            &EkosProxyGUI::on_mouse_detect_error);
    detect_thread->start();
}

void EkosProxyGUI::end_detection_wait() {
    awaiting_detection_ = false;
    btn_detect_mouse->setEnabled(true);
    btn_detect_mouse->setText(SELECT_MOUSE_TEXT);
}

void EkosProxyGUI::on_mouse_detected(const QString& path) {
    mouse_path = path;
    _update_mouse_label();
    lbl_mouse_hwid->setStyleSheet(MOUSE_CHOSEN_STYLE);
    save_config(proxy->device_name, mouse_path);
    end_detection_wait();
    QMessageBox::information(this, QStringLiteral("Success"),
                             QStringLiteral("Mouse selected:\n") + path);
}

void EkosProxyGUI::on_mouse_detect_timeout() {
    end_detection_wait();
    QMessageBox::warning(this, QStringLiteral("Timeout"),
                         QStringLiteral("No click detected. Please try again!"));
}

void EkosProxyGUI::on_mouse_detect_error(const QString& message) {
    end_detection_wait();
    QMessageBox::critical(this, QStringLiteral("Error"), message);
}
