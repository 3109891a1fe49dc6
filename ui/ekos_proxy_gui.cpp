// The window that puts the rooms together: it builds the tabs (control_tab), takes the steps
// its rules give (window_rules), shows what the link and the workers report (through
// mount_status_presenter and direction_line_presenter), has the link's reports heard
// (mount_sound_wiring), and keeps the user's settings and look.

#include "ui/ekos_proxy_gui.h"

#include "indi/display_text.h"
#include "input/kernel_device_name.h"
#include "input/mouse_capture_thread.h"
#include "input/mouse_detect_thread.h"
#include "platform/diagnostics.h"
#include "settings/config_file.h"
#include "sound/mount_sounds.h"
#include "ui/about_page.h"
#include "ui/direction_label.h"
#include "ui/elided_label.h"
#include "ui/focuser_room.h"
#include "ui/focuser_status_text.h"
#include "ui/motion_settings.h"
#include "ui/mount_check_text.h"
#include "ui/mount_sound_wiring.h"
#include "ui/mount_status_text.h"
#include "ui/mouse_access_offer.h"
#include "ui/night_look.h"
#include "ui/options_page.h"
#include "ui/palette.h"
#include "ui/park_control.h"
#include "ui/port_number.h"
#include "ui/rig_field.h"
#include "ui/tab_widget.h"
#include "ui/typed_commands.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QShortcut>
#include <QStackedWidget>
#include <QTimer>
#include <QToolTip>

namespace {

// The icon a message box was made with, shown by day; at night it shows none.
const char* const DAY_ICON_PROPERTY = "corvalen_day_icon";
const QString DEFAULT_HOST = QStringLiteral("127.0.0.1");
constexpr int DEFAULT_PORT = 7624;

const QString START_TEXT = QStringLiteral("Start Control");
const QString STOP_TEXT = QStringLiteral("Stop Control (Press ESC!)");
const QString STARTING_TEXT = QStringLiteral("Starting... (click or ESC to cancel)");
const QString SELECT_MOUSE_TEXT = QStringLiteral("Select External Mouse");
const QString WAITING_FOR_CLICK_TEXT = QStringLiteral("Click with the desired mouse... (15s)");
constexpr double DETECT_TIMEOUT_SEC = 15;
// A name the kernel has for a device, as the window shows it.
constexpr int MAX_DEVICE_NAME_CHARS = 60;

const QString EVDEV_MISSING_TEXT = QStringLiteral(
    "The Linux input event interface (evdev) was not found, so Corvalen cannot read any "
    "mouse on this system.\n\n"
    "Load the kernel module with 'sudo modprobe evdev' (to load it at every boot, add the "
    "line 'evdev' to /etc/modules), check that /dev/input exists, then start Corvalen again.");

} // namespace

WorkerFactory WorkerFactory::real() {
    return {
        [](MountRequests& mount, FocusRequests& focus, const QString& path) {
            return std::make_unique<MouseCaptureThread>(mount, focus, path);
        },
        [](double timeout_sec) { return std::make_unique<MouseDetectThread>(timeout_sec); },
    };
}

EkosProxyGUI::EkosProxyGUI(PlatformFacts facts, WorkerFactory workers, QString settings_path,
                           QWidget* parent)
    : QMainWindow(parent)
    , facts_(facts)
    , workers_(std::move(workers))
    , settings_path_(std::move(settings_path)) {
    const LoadedSettings loaded = load_config(settings_path_);
    const Settings& initial = loaded.settings;
    if (loaded.unreadable)
        may_save_settings_ = loaded.unreadable->may_save_over();
    link_ = std::make_unique<MountLink>();
    link_->set_motion_options(motion_options_of(initial));
    settings_ = initial;
    // Muted until the window is first painted (event()): opening the sound device, with the
    // sound server's plug-in and its configuration, takes nothing from the start-up. Nothing
    // can sound before then: the link has no server until the user starts control mode.
    sounds_ = std::make_unique<MountSounds>(true, settings_.sound_volume);
    mouse_path_ = initial.mouse_path;
    init_ui(initial.device_name);
    focus_ = std::make_unique<FocuserRoom>(
        *link_, *sounds_, control_.lbl_focuser,
        [this](QLabel* label, const QString& style) { style_label(label, style); });
    focus_->set_options(focus_options_of(initial));
    connect(focus_.get(), &FocuserRoom::checked, this, &EkosProxyGUI::on_focuser_checked);
    connect(focus_.get(), &FocuserRoom::focusing_changed, this, &EkosProxyGUI::show_focusing);
    control_.txt_focuser->setText(initial.focuser_name);
    control_.txt_focuser_server->setText(initial.focuser_server);
    if (loaded.unreadable) {
        control_.lbl_settings_note->set_full_text(loaded.unreadable->note());
        control_.lbl_settings_note->setVisible(true);
    }
    connect_mount_link();
    connect(&settings_writer_, &SettingsWriter::save_failed, this,
            &EkosProxyGUI::show_settings_not_saved);
    show_startup_boxes(loaded);
}

void EkosProxyGUI::show_startup_boxes(const LoadedSettings& loaded) {
    // Shown before the window itself: the user reads them before anything else.
    if (!facts_.evdev_available) {
        show_box(QMessageBox::Warning, QStringLiteral("evdev missing"), EVDEV_MISSING_TEXT);
    } else if (!facts_.root) {
        show_box(QMessageBox::Information, QStringLiteral("Permission Warning"),
                 QStringLiteral("The application is not running with 'root' (sudo) privileges.\n"
                                "If it cannot detect mice, start it via '%1', or add your user to "
                                "the 'input' group:\n"
                                "sudo usermod -aG input $USER")
                     .arg(sudo_start_command(QCoreApplication::applicationFilePath(),
                                             facts_.wayland_session)));
    }
    // The note at the top holds two lines of it; every word (the file, the line, the reason
    // and the copy) is in the box, once, as soon as the window is up.
    if (loaded.unreadable) {
        const QString note = loaded.unreadable->note();
        QTimer::singleShot(0, this, [this, note] {
            open_box(QMessageBox::Warning, QStringLiteral("Settings Not Read"), note);
        });
    }
}

EkosProxyGUI::~EkosProxyGUI() {
    // The workers end first, so that the link's last effort below comes after anything the
    // capture worker asked; the detection reacts within 0.2 s.
    if (capture_worker_) {
        capture_worker_->stop_thread();
        capture_worker_->wait();
    }
    if (detect_worker_) {
        detect_worker_->request_stop();
        detect_worker_->wait();
    }
    // The event loop has ended and nothing is drawn any more: the last effort for a stop
    // the mount has not confirmed, and for the focuser's abort, may wait here, a few seconds
    // at most.
    focus_->finish(exit_stop_limit);
    link_->finish(exit_stop_limit);
}

void EkosProxyGUI::connect_mount_link() {
    MountLink* link = link_.get();
    connect(link, &MountLink::direction_changed, this, &EkosProxyGUI::update_direction);
    connect(link, &MountLink::move_failed, this, &EkosProxyGUI::show_move_failed);
    connect(link, &MountLink::move_unconfirmed, this, &EkosProxyGUI::show_move_unconfirmed);
    connect(link, &MountLink::stop_under_way, this, &EkosProxyGUI::show_stop_under_way);
    connect(link, &MountLink::move_limit_reached, this, &EkosProxyGUI::show_move_limit_reached);
    connect(link, &MountLink::stop_unconfirmed, this, &EkosProxyGUI::show_stop_unconfirmed);
    connect(link, &MountLink::stop_confirmed, this, &EkosProxyGUI::show_stop_confirmed);
    connect(link, &MountLink::tracking_failed, this, &EkosProxyGUI::show_tracking_failed);
    connect(link, &MountLink::slew_rate_failed, this, &EkosProxyGUI::show_slew_rate_failed);
    connect(link, &MountLink::mount_checked, this, &EkosProxyGUI::on_mount_checked);
    // Tracking and the slew rate are shown as the mount reports them, whoever changed them.
    // The link announces nothing more until the window takes its snapshot: the reports that
    // come meanwhile cost the window nothing.
    connect(link, &MountLink::mount_changed, this, [this] { status_redraw_.changed(); });
    // A change the mount did take ends what was said of an earlier one.
    connect(link, &MountLink::tracking_changed, this, [this] { status_.tracking_changed(); });
    connect(link, &MountLink::slew_rate_changed, this, [this] { status_.slew_rate_changed(); });
    connect(link, &MountLink::lock_changed, this, &EkosProxyGUI::show_lock);
    connect(link, &MountLink::focusing_changed, this, &EkosProxyGUI::show_focusing);
    // A move that went the other way: said and heard (show_direction_mismatch), and fixed
    // only by the user's click.
    connect(link, &MountLink::direction_mismatch, this, &EkosProxyGUI::show_direction_mismatch);
    connect(link, &MountLink::direction_as_asked, this, &EkosProxyGUI::clear_direction_note);
    connect(control_.btn_fix_direction, &QPushButton::clicked, this, &EkosProxyGUI::fix_direction);
    park_ = new ParkControl(
        *link, control_.btn_park,
        [this](QMessageBox::Icon icon, const QString& title, const QString& text) {
            return make_box(icon, title, text);
        },
        [this](const QString& line) { show_reason(line); }, this);
    // What the mount did, heard without looking away from the eyepiece: after the window's
    // own slots, which show it first.
    connect_mount_sounds(*link, *sounds_);
}

void EkosProxyGUI::init_ui(const QString& initial_device_name) {
    setWindowTitle(QStringLiteral("Corvalen"));
    setFixedSize(WINDOW_WIDTH, WINDOW_HEIGHT);
    // In the look it starts in from the first: until the window is shown, a new style sheet
    // does not reach a widget that has taken the old one (such as one shown in place of
    // another below), and Qt keeps the old one for the widgets it polishes next.
    setStyleSheet(settings_.night_mode ? night_window_style_sheet() : window_style_sheet());

    auto* tabs = new TabWidget;
    // The pages go in empty and are filled afterwards: a filled page would have its text
    // measured here in the default font, and again once the style sheet has set the fonts.
    auto* control = new QWidget;
    tabs->addTab(control, QStringLiteral("Control"));
    options_page = new OptionsPage;
    options_page->setObjectName(QStringLiteral("options_page"));
    tabs->addTab(options_page, QStringLiteral("Options"));
    tabs->addTab(new AboutPage, QStringLiteral("About"));
    control_ = build_control_tab(control, DEFAULT_HOST, DEFAULT_PORT, initial_device_name);
    control_.cmb_device_name->set_rigs(settings_.rigs);
    if (facts_.evdev_available && !facts_.mouse_readable) {
        add_mouse_access_offer(control_);
        mouse_access_ = std::make_unique<MouseAccessOffer>(control_, facts_);
        offering_mouse_access_ = mouse_access_->has_devices();
        connect(mouse_access_.get(), &MouseAccessOffer::mouse_allowed, this,
                &EkosProxyGUI::on_mouse_allowed);
    }
    connect(control_.btn_detect_mouse, &QPushButton::clicked, this,
            &EkosProxyGUI::start_mouse_detection);
    connect(control_.btn_toggle, &QPushButton::clicked, this, &EkosProxyGUI::toggle_control_mode);
    _update_mouse_label();
    show_direction_line();
    show_mode();
    setCentralWidget(tabs);
    // The About page is built when first shown: its labels take the look then.
    connect(tabs, &QTabWidget::currentChanged, this, &EkosProxyGUI::restyle_labels);

    connect_options();
    if (settings_.night_mode)
        apply_look();
}

void EkosProxyGUI::connect_options() {
    options_page->show_options(settings_.night_mode, settings_.sounds_on, settings_.sound_volume);
    connect(options_page, &OptionsPage::night_mode_changed, this, &EkosProxyGUI::set_night_mode);
    connect(options_page, &OptionsPage::sounds_changed, this, [this](bool on, int volume) {
        settings_.sounds_on = on;
        settings_.sound_volume = volume;
        sounds_->set_muted(!on);
        sounds_->set_volume(volume);
        save_settings();
    });
    options_page->show_motion_options(settings_);
    connect(options_page, &OptionsPage::motion_options_changed, this, [this] {
        const MotionOptions before = motion_options_of(settings_);
        options_page->read_motion_options(&settings_);
        const MotionOptions now = motion_options_of(settings_);
        direction_.options_changed(before, now);
        show_direction_note();
        link_->set_motion_options(now);
        focus_->set_options(focus_options_of(settings_));
        save_settings();
    });
    options_page->show_button_choices(settings_);
    connect(options_page, &OptionsPage::button_choices_changed, this, [this] {
        options_page->read_button_choices(&settings_);
        // At once, in control mode too: a button held keeps what its press did.
        if (capture_worker_)
            capture_worker_->set_button_actions(button_actions_of(settings_));
        save_settings();
    });
    // From anywhere in the window, the fields included.
    auto* night_key = new QShortcut(QKeySequence(QStringLiteral("Ctrl+N")), this);
    connect(night_key, &QShortcut::activated, this,
            [this] { set_night_mode(!settings_.night_mode); });
}

void EkosProxyGUI::set_night_mode(bool on) {
    if (on == settings_.night_mode)
        return;
    settings_.night_mode = on;
    options_page->show_options(settings_.night_mode, settings_.sounds_on, settings_.sound_volume);
    apply_look();
    save_settings();
}

void EkosProxyGUI::apply_look() {
    const bool night = settings_.night_mode;
    // A style sheet set before the window is first polished reaches only the widgets not
    // polished yet, and the rigs' drop-down is polished as it is made.
    ensurePolished();
    setStyleSheet(night ? night_window_style_sheet() : window_style_sheet());
    setPalette(night ? night_palette() : QApplication::palette());
    // Tooltips are windows of their own, with one palette for all of them.
    static const QPalette day_tooltips = QToolTip::palette();
    QToolTip::setPalette(night ? night_palette() : day_tooltips);
    restyle_labels();
    for (QMessageBox* box : findChildren<QMessageBox*>()) {
        const QVariant day_icon = box->property(DAY_ICON_PROPERTY);
        if (day_icon.isValid())
            box->setIcon(night ? QMessageBox::NoIcon : QMessageBox::Icon(day_icon.toInt()));
    }
}

void EkosProxyGUI::restyle_labels() {
    for (QLabel* label : findChildren<QLabel*>()) {
        const QVariant day_style = label->property(DAY_STYLE_PROPERTY);
        if (day_style.isValid())
            style_label(label, day_style.toString());
    }
}

void EkosProxyGUI::style_label(QLabel* label, const QString& day_style) {
    set_label_style(label, day_style, settings_.night_mode);
}

void EkosProxyGUI::_update_mouse_label() {
    if (!mouse_path_.isEmpty()) {
        // The name the device gives itself, when the kernel knows it now, so that the user
        // can tell which mouse the path leads to (sysfs: read without opening the device).
        const QString name =
            shorten_for_display(kernel_device_name(mouse_path_), MAX_DEVICE_NAME_CHARS);
        control_.lbl_mouse_hwid->set_full_text(
            QStringLiteral("Selected device path:\n") + mouse_path_ +
            (name.isEmpty() ? QString() : QStringLiteral("\n\"%1\"").arg(name)));
    } else {
        control_.lbl_mouse_hwid->set_full_text(QStringLiteral("No external mouse selected!"));
        style_label(control_.lbl_mouse_hwid, BAD_LINE_STYLE);
    }
    show_mouse_access_offer(control_, offering_mouse_access_ && mouse_path_.isEmpty());
}

void EkosProxyGUI::select_mouse(const QString& path) {
    mouse_path_ = path;
    _update_mouse_label();
    style_label(control_.lbl_mouse_hwid, GOOD_LINE_STYLE);
    settings_.mouse_path = mouse_path_;
    save_settings();
}

void EkosProxyGUI::toggle_control_mode() {
    handle(WindowInput::Toggle);
}

// Every input that can change the mode comes here, and the mode changes only in the steps
// taken from here.
bool EkosProxyGUI::handle(WindowInput input) {
    switch (window_step(mode_, input)) {
    case WindowStep::None:
        return false;
    case WindowStep::StartControlMode:
        start_control_mode();
        break;
    case WindowStep::CancelStart:
        cancel_start();
        break;
    case WindowStep::TakeMouse:
        take_mouse();
        break;
    case WindowStep::LaunchCaptureWorker:
        launch_capture_worker();
        break;
    case WindowStep::RefuseStart:
        refuse_start();
        break;
    case WindowStep::LeaveControlMode:
        leave_control_mode();
        break;
    case WindowStep::ComeToRest:
        come_to_rest();
        break;
    }
    return true;
}

void EkosProxyGUI::start_control_mode() {
    if (!facts_.evdev_available) {
        show_box(QMessageBox::Warning, QStringLiteral("Error"),
                 QStringLiteral("The 'evdev' library is not available!"));
        return;
    }
    if (mouse_path_.isEmpty()) {
        show_box(QMessageBox::Warning, QStringLiteral("No Mouse Selected"),
                 QStringLiteral("First use the 'Select External Mouse' button to choose which "
                                "mouse you want to dedicate to controlling the telescope!"));
        return;
    }
    const QString device_name = control_.txt_device_name->text().trimmed();
    if (device_name.isEmpty()) {
        show_box(QMessageBox::Warning, QStringLiteral("Warning"),
                 QStringLiteral("Please enter a valid INDI mount name!"));
        return;
    }
    // The fields as typed are kept, checked or not, as the next start shows them again.
    settings_.device_name = device_name;
    settings_.mouse_path = mouse_path_;
    settings_.focuser_name = control_.txt_focuser->text().trimmed();
    settings_.focuser_server = control_.txt_focuser_server->text().trimmed();
    save_settings();
    const QString host = control_.txt_host->text().trimmed();
    const std::optional<int> port = parse_port_number(control_.txt_port->text());
    if (!port) {
        show_box(QMessageBox::Warning, QStringLiteral("Warning"),
                 QStringLiteral("Invalid Port number!"));
        return;
    }

    const QString focuser = settings_.focuser_name;
    const std::optional<FocuserServer> focuser_server =
        parse_focuser_server(settings_.focuser_server, host, *port);
    if (!focuser.isEmpty() && !focuser_server) {
        show_box(QMessageBox::Warning, QStringLiteral("Warning"),
                 QStringLiteral("The focuser's server must be host:port, or empty for the "
                                "mount's!"));
        return;
    }

    // The checks run on the links' threads; the window stays responsive and the start goes
    // on once the link has found the mount there (on_mount_checked), and the focuser named
    // (on_focuser_checked). A note of the last period's moves says nothing of this one's.
    clear_direction_note();
    status_.forget_failures();
    starting_rig_ = Rig{host, *port, device_name, focuser};
    mount_ready_ = false;
    link_->check_mount(host, *port, device_name);
    enter(WindowMode::Starting);
    if (focuser_server)
        focus_->start_check(focuser_server->host, focuser_server->port, focuser);
    else
        focus_->start_check(host, *port, QString());
}

void EkosProxyGUI::remember_started_rig() {
    const QVector<Rig> rigs = with_rig_first(settings_.rigs, starting_rig_);
    if (rigs == settings_.rigs)
        return;
    settings_.rigs = rigs;
    control_.cmb_device_name->set_rigs(rigs);
    save_settings();
}

void EkosProxyGUI::cancel_start() {
    link_->cancel_mount_check();
    focus_->cancel_check();
    come_to_rest();
}

void EkosProxyGUI::take_mouse() {
    // The server and the mount are the ones the start named, whatever becomes of the mouse.
    remember_started_rig();
    show_mount_state();
    // The last worker may still be letting the mouse go; grabbing it now would fail busy.
    // Its end comes as MouseFreed.
    if (capture_worker_)
        enter(WindowMode::WaitingForMouse);
    else
        launch_capture_worker();
}

void EkosProxyGUI::launch_capture_worker() {
    capture_worker_ = workers_.capture(*link_, focus_->requests(), mouse_path_);
    CaptureWorker* worker = capture_worker_.get();
    worker->set_button_actions(button_actions_of(settings_));
    connect(worker, &CaptureWorker::error_signal, this, &EkosProxyGUI::show_capture_error);
    connect(worker, &CaptureWorker::not_a_mouse, this, &EkosProxyGUI::show_not_a_mouse);
    connect(worker, &CaptureWorker::finished, this, &EkosProxyGUI::on_capture_worker_ended);
    worker->start();
    enter(WindowMode::Controlling);
}

void EkosProxyGUI::on_capture_worker_ended() {
    if (!capture_worker_ || sender() != capture_worker_.get())
        return; // a worker already let go of
    // Its reports came before this; its thread has let the mouse go, or is about to.
    capture_worker_->wait();
    capture_worker_.reset();
    handle(WindowInput::MouseFreed);
}

void EkosProxyGUI::refuse_start() {
    link_->cancel_mount_check();
    focus_->cancel_check();
    enter(WindowMode::Refused);
}

void EkosProxyGUI::leave_control_mode() {
    // Returns once the worker asks nothing more of the mount, so the stop comes last.
    if (capture_worker_)
        capture_worker_->stop_thread();
    // A motion whose release was never handled ends too. The label follows the link's
    // reports: "STOPPED" only once the mount has confirmed it.
    link_->stop();
    focus_->control_ended();
    clear_direction_note();
    enter(WindowMode::Idle);
}

void EkosProxyGUI::come_to_rest() {
    enter(WindowMode::Idle);
}

void EkosProxyGUI::enter(WindowMode mode) {
    mode_ = mode;
    show_mode();
    // The words after a stop depend on the mode: the link announces changes of the mount,
    // not of the window.
    direction_.mount_reported(link_->snapshot().mount, in_control_mode());
    show_direction_line();
}

void EkosProxyGUI::show_mode() {
    control_.btn_toggle->setText(in_control_mode() ? STOP_TEXT
                                 : is_starting()   ? STARTING_TEXT
                                                   : START_TEXT);
    control_.btn_detect_mouse->setText(awaiting_detection_ ? WAITING_FOR_CLICK_TEXT
                                                           : SELECT_MOUSE_TEXT);
    control_.btn_detect_mouse->setEnabled(at_rest() && !awaiting_detection_);
    for (QWidget* field : std::initializer_list<QWidget*>{
             control_.cmb_device_name, control_.txt_host, control_.txt_port, control_.txt_focuser,
             control_.txt_focuser_server})
        field->setEnabled(at_rest());
}

void EkosProxyGUI::on_mount_checked(const MountCheck& check) {
    if (check.outcome == MountCheck::Outcome::Ready) {
        if (mode_ == WindowMode::Starting)
            mount_ready_ = true;
        take_mouse_once_checked();
        return;
    }
    // The mouse is never taken for a mount that is not there.
    if (!handle(WindowInput::MountRefused))
        return;
    const CheckBoxText box = refused_start_text(check);
    show_box(QMessageBox::Warning, box.title, box.text);
    handle(WindowInput::RefusalRead);
}

void EkosProxyGUI::on_focuser_checked(bool ready, const QString& title, const QString& text) {
    if (ready)
        return take_mouse_once_checked();
    // As a mount that is not there: the mouse is not taken.
    if (!handle(WindowInput::MountRefused))
        return;
    show_box(QMessageBox::Warning, title, text);
    handle(WindowInput::RefusalRead);
}

void EkosProxyGUI::take_mouse_once_checked() {
    if (mount_ready_ && focus_->ready())
        handle(WindowInput::MountReady);
}

bool EkosProxyGUI::event(QEvent* event) {
    if (event->type() == QEvent::Paint && !painted_) {
        painted_ = true;
        // Once this first paint is done.
        QTimer::singleShot(0, this, [this] { sounds_->set_muted(!settings_.sounds_on); });
    }
    return QMainWindow::event(event);
}

void EkosProxyGUI::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        // A park on its way stops as any motion does, whatever the mode.
        park_->escape();
        handle(WindowInput::Escape);
    }
    QMainWindow::keyPressEvent(event);
}

void EkosProxyGUI::show_direction_line() {
    const StatusLine line = direction_.line();
    control_.lbl_direction->setText(line.text);
    style_label(control_.lbl_direction, line.style);
}

void EkosProxyGUI::show_lock(bool locked) {
    direction_.lock_changed(locked);
    show_direction_line();
}

void EkosProxyGUI::show_focusing(bool on) {
    direction_.focusing_changed(on);
    show_direction_line();
}

void EkosProxyGUI::update_direction(const QString& text) {
    direction_.moving(text);
    show_direction_line();
}

void EkosProxyGUI::show_move_failed(const QString& text, const QString& reason) {
    direction_.move_failed(text, reason);
    show_direction_line();
}

void EkosProxyGUI::show_move_unconfirmed(const QString& text) {
    direction_.move_unconfirmed(text);
    show_direction_line();
}

void EkosProxyGUI::show_move_limit_reached(int seconds) {
    show_reason(QStringLiteral("Stopped: held longer than %1 s").arg(seconds));
}

void EkosProxyGUI::show_reason(const QString& line) {
    status_.say_reason(line, link_->snapshot().mount);
    show_mount_state();
}

void EkosProxyGUI::show_stop_under_way() {
    direction_.stop_under_way();
    show_direction_line();
}

void EkosProxyGUI::show_stop_unconfirmed() {
    direction_.stop_unconfirmed();
    show_direction_line();
}

void EkosProxyGUI::show_stop_confirmed() {
    direction_.stop_confirmed(link_->snapshot().mount, in_control_mode());
    show_direction_line();
}

void EkosProxyGUI::show_slew_rate_failed(const QString& label, const QString& reason) {
    status_.slew_rate_failed(link_->snapshot().mount, label, reason);
    show_mount_state();
}

void EkosProxyGUI::show_tracking_failed(bool was_tracking, const QString& reason) {
    status_.tracking_failed(link_->snapshot().mount, was_tracking, reason);
    show_mount_state();
}

void EkosProxyGUI::show_mount_state() {
    status_redraw_.drawn();
    const MountSnapshot snapshot = link_->take_snapshot();
    sound_new_alerts(snapshot.mount);
    direction_.mount_reported(snapshot.mount, in_control_mode());
    show_direction_line();
    const StatusLines lines = status_.present(snapshot);
    show_status_line(control_.lbl_tracking, lines.tracking);
    show_status_line(control_.lbl_slew_name, lines.slew_rate);
    show_status_line(control_.lbl_mount, lines.link);
    park_->show(snapshot);
    control_.lbl_position->set_full_text(lines.position);
    if (!lines.new_position_fault.isEmpty())
        print_line(lines.new_position_fault);
    show_status_line(control_.lbl_mount_message, lines.message);
}

void EkosProxyGUI::sound_new_alerts(const MountState& mount) {
    // A property the driver set to Alert since the last look, whatever it was.
    if (mount.alert_count() > alerts_heard_)
        sounds_->driver_alert();
    alerts_heard_ = mount.alert_count();
}

void EkosProxyGUI::show_status_line(ElidedLabel* label, const StatusLine& line) {
    label->set_full_text(line.text);
    style_label(label, line.style);
}

QMessageBox* EkosProxyGUI::make_box(QMessageBox::Icon icon, const QString& title,
                                    const QString& text) {
    // At night no bright icon: the text says it all. The window's style sheet, the night's
    // included, reaches the box through its parent.
    auto* box = new QMessageBox(settings_.night_mode ? QMessageBox::NoIcon : icon, title, text,
                                QMessageBox::Ok, this);
    box->setTextFormat(Qt::PlainText);
    // For a box still open when the look changes.
    box->setProperty(DAY_ICON_PROPERTY, int(icon));
    return box;
}

void EkosProxyGUI::open_box(QMessageBox::Icon icon, const QString& title, const QString& text) {
    QMessageBox* box = make_box(icon, title, text);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

void EkosProxyGUI::show_box(QMessageBox::Icon icon, const QString& title, const QString& text) {
    const std::unique_ptr<QMessageBox> box(make_box(icon, title, text));
    box->exec();
}

void EkosProxyGUI::show_capture_error(const QString& message) {
    handle(WindowInput::CaptureEnded);
    show_box(QMessageBox::Critical, QStringLiteral("Error"), message);
}

void EkosProxyGUI::save_settings() {
    // The settings note says why nothing is saved.
    if (may_save_settings_)
        settings_writer_.save(settings_, settings_path_);
}

void EkosProxyGUI::show_settings_not_saved(const QString& message) {
    open_box(QMessageBox::Warning, QStringLiteral("Settings Not Saved"), message);
}

void EkosProxyGUI::show_not_a_mouse(const QString& name) {
    handle(WindowInput::CaptureEnded);
    show_box(
        QMessageBox::Warning, QStringLiteral("Not a Mouse"),
        QStringLiteral("The saved device %1 (\"%2\") has no left button, so it was not taken.\n"
                       "Device numbers can change when the computer starts: use the "
                       "'Select External Mouse' button to choose the mouse again.")
            .arg(mouse_path_, shorten_for_display(name, MAX_DEVICE_NAME_CHARS)));
}

void EkosProxyGUI::closeEvent(QCloseEvent* event) {
    handle(WindowInput::Close);
    // Asked to end, not waited for: the window goes now, the waits come after the event
    // loop, in the destructor.
    if (detect_worker_)
        detect_worker_->request_stop();
    if (mouse_access_)
        mouse_access_->cancel();
    event->accept();
}

void EkosProxyGUI::start_mouse_detection() {
    if (!facts_.evdev_available) {
        show_box(QMessageBox::Warning, QStringLiteral("Error"),
                 QStringLiteral("The 'evdev' library is not installed!"));
        return;
    }
    if (in_control_mode()) {
        show_box(QMessageBox::Information, QStringLiteral("Control Running"),
                 QStringLiteral("Stop control mode (ESC) before selecting a new mouse!"));
        return;
    }
    awaiting_detection_ = true;
    show_mode();

    // The last workers have answered, but their threads may still be on their way out: a
    // capture worker still holding its grab would hide the mouse's clicks.
    if (capture_worker_)
        capture_worker_->wait();
    if (detect_worker_)
        detect_worker_->wait();
    detect_worker_ = workers_.detect(DETECT_TIMEOUT_SEC);
    connect(detect_worker_.get(), &DetectWorker::detected, this, &EkosProxyGUI::on_mouse_detected);
    connect(detect_worker_.get(), &DetectWorker::timed_out, this,
            &EkosProxyGUI::on_mouse_detect_timeout);
    connect(detect_worker_.get(), &DetectWorker::error_signal, this,
            &EkosProxyGUI::on_mouse_detect_error);
    detect_worker_->start();
}

void EkosProxyGUI::end_detection_wait() {
    awaiting_detection_ = false;
    show_mode();
}

void EkosProxyGUI::on_mouse_detected(const QString& path) {
    select_mouse(path);
    end_detection_wait();
    show_box(QMessageBox::Information, QStringLiteral("Success"),
             QStringLiteral("Mouse selected:\n") + path);
}

void EkosProxyGUI::on_mouse_allowed(const QString& path) {
    offering_mouse_access_ = false;
    select_mouse(path);
    show_box(QMessageBox::Information, QStringLiteral("Success"),
             QStringLiteral("Mouse allowed and selected:\n") + path);
}

void EkosProxyGUI::on_mouse_detect_timeout() {
    end_detection_wait();
    show_box(QMessageBox::Warning, QStringLiteral("Timeout"),
             QStringLiteral("No click detected. Please try again!"));
}

void EkosProxyGUI::on_mouse_detect_error(const QString& message) {
    end_detection_wait();
    show_box(QMessageBox::Critical, QStringLiteral("Error"), message);
}

void EkosProxyGUI::show_direction_mismatch(const DirectionMismatch& mismatch) {
    const DirectionNoteScope scope{in_control_mode(), link_->snapshot().server,
                                   settings_.device_name, motion_options_of(settings_)};
    if (!direction_.mismatch_reported(mismatch, scope))
        return;
    show_direction_note();
    sounds_->wrong_direction();
}

void EkosProxyGUI::fix_direction() {
    const std::optional<MotionOptions> fixed = direction_.take_fix(motion_options_of(settings_));
    if (fixed) {
        copy_reversals(*fixed, &settings_);
        options_page->show_motion_options(settings_);
        link_->set_motion_options(motion_options_of(settings_));
        save_settings();
    }
    show_direction_note();
}

void EkosProxyGUI::clear_direction_note() {
    direction_.clear_note();
    show_direction_note();
}

void EkosProxyGUI::show_direction_note() {
    const std::optional<DirectionNoteLines> note = direction_.note();
    if (!note)
        return control_.help_or_direction_note->setCurrentIndex(0);
    control_.lbl_direction_note->set_full_text(note->text);
    control_.btn_fix_direction->setText(note->fix_text);
    control_.btn_fix_direction->setVisible(note->fix_offered);
    control_.help_or_direction_note->setCurrentWidget(control_.direction_note);
}
