#include "ui/control_tab.h"

#include "mount/mount_snapshot.h"
#include "ui/direction_label.h"
#include "ui/elided_label.h"
#include "ui/mount_status_text.h"
#include "ui/night_look.h"
#include "ui/palette.h"
#include "ui/rig_field.h"
#include "ui/selectable_note.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// A long path takes the note past these: the rest is in its tooltip and its box.
constexpr int SETTINGS_NOTE_LINES = 2;
// The room of the lines that may hold long texts: a path and a device's name; the link's
// state with a host name and an error; the driver's words.
constexpr int MOUSE_LABEL_LINES = 3;
// What came of allowing a mouse: a line of why, and a command to type of up to three lines
// (a long by-id link).
constexpr int ACCESS_NOTE_LINES = 4;
constexpr int MOUNT_LINE_LINES = 2;
constexpr int MESSAGE_LINES = 2;
constexpr int STATUS_SPACING = 3;
constexpr int CONTROL_SPACING = 3;
// The note of a wrong direction: its words, with the pier side.
constexpr int DIRECTION_NOTE_LINES = 2;
// Room for five digits in the field's font and padding.
constexpr int PORT_FIELD_WIDTH = 80;
// A focuser's short name, and a server's "host:port" scrolled within its field.
constexpr int FOCUSER_FIELD_WIDTH = 110;
constexpr int FOCUSER_SERVER_FIELD_WIDTH = 110;

const QString HELP_TEXT =
    QStringLiteral("• Left Click: 1x click = Left/West | Fast 2x click + hold = Up/North\n"
                   "• Right Click: 1x click = Right/East | Fast 2x click + hold = Down/South\n"
                   "• Scroll Click: Toggle Tracking ON / OFF | Hold 2 s = Lock / Unlock\n"
                   "• Scroll Wheel: Adjust Slew Rate\n"
                   "• STOP: Press the [ESC] key on your keyboard!");

// Every label of the window shows its text as plain text: much of it comes from the mount's
// server or from a file, and none of it is markup.
QLabel* plain_label(const QString& text) {
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    return label;
}

QLabel* styled_label(const QString& text, const QString& style) {
    auto* label = plain_label(text);
    set_label_style(label, style, false);
    return label;
}

// A label of a few lines, as high as its room whatever its text.
ElidedLabel* fitted_label(const char* name, const QString& style, int max_lines = 1) {
    auto* line = new ElidedLabel(max_lines);
    line->setObjectName(QLatin1String(name));
    set_label_style(line, style, false);
    return line;
}

// A widget of the tab, with its member's name as its object name: tests find it by that.
template <typename Widget> Widget* named(const char* name, Widget* widget) {
    widget->setObjectName(QLatin1String(name));
    return widget;
}

QHBoxLayout* labelled_row(const QString& label, QWidget* field) {
    auto* row = new QHBoxLayout;
    row->addWidget(plain_label(label));
    row->addWidget(field);
    return row;
}

QGroupBox* server_box(ControlTab& tab, const QString& host, int port, const QString& device_name) {
    auto* box =
        new QGroupBox(QStringLiteral("INDI Server Settings (e.g. Raspberry Pi - INDI server)"));
    auto* layout = new QVBoxLayout(box);
    tab.txt_host = named("txt_host", new QLineEdit(host));
    tab.txt_port = named("txt_port", new QLineEdit(QString::number(port)));
    tab.cmb_device_name = named("cmb_device_name", new RigField);
    tab.txt_device_name = named("txt_device_name", tab.cmb_device_name->lineEdit());
    tab.cmb_device_name->show_name(device_name);
    tab.txt_device_name->setPlaceholderText(QStringLiteral("e.g. Skywatcher Alt-Az"));
    tab.txt_focuser = named("txt_focuser", new QLineEdit);
    tab.txt_focuser->setPlaceholderText(QStringLiteral("none"));
    tab.txt_focuser_server = named("txt_focuser_server", new QLineEdit);
    tab.txt_focuser_server->setPlaceholderText(QStringLiteral("the same"));
    QObject::connect(
        tab.cmb_device_name, &RigField::rig_chosen, box,
        [host = tab.txt_host, port = tab.txt_port, focuser = tab.txt_focuser](const Rig& rig) {
            host->setText(rig.host);
            port->setText(QString::number(rig.port));
            focuser->setText(rig.focuser);
        });
    // Host and port on one line, the mount's name on the next: the status area below needs
    // the room.
    auto* endpoint_row = labelled_row(QStringLiteral("IP / Host:"), tab.txt_host);
    endpoint_row->addWidget(plain_label(QStringLiteral("Port:")));
    tab.txt_port->setMaximumWidth(PORT_FIELD_WIDTH);
    endpoint_row->addWidget(tab.txt_port);
    layout->addLayout(endpoint_row);
    // The focuser beside the mount, on its server unless another is named beside the port.
    endpoint_row->addWidget(plain_label(QStringLiteral("Focuser on:")));
    tab.txt_focuser_server->setMaximumWidth(FOCUSER_SERVER_FIELD_WIDTH);
    endpoint_row->addWidget(tab.txt_focuser_server);
    auto* devices_row = labelled_row(QStringLiteral("INDI Mount Name:"), tab.cmb_device_name);
    devices_row->addWidget(plain_label(QStringLiteral("Focuser:")));
    tab.txt_focuser->setMaximumWidth(FOCUSER_FIELD_WIDTH);
    devices_row->addWidget(tab.txt_focuser);
    layout->addLayout(devices_row);
    return box;
}

QWidget* mouse_access_widgets(ControlTab& tab) {
    tab.mouse_access = named("mouse_access", new QWidget);
    auto* layout = new QVBoxLayout(tab.mouse_access);
    layout->setContentsMargins(0, 0, 0, 0);
    // The note reads as the row's caption.
    layout->setSpacing(1);
    tab.cmb_allow_mouse = named("cmb_allow_mouse", new QComboBox);
    // The chooser takes the names' width, whatever their length.
    tab.cmb_allow_mouse->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    tab.btn_allow_mouse =
        named("btn_allow_mouse", new QPushButton(QStringLiteral("Allow this mouse")));
    auto* row = new QHBoxLayout;
    row->addWidget(tab.cmb_allow_mouse, 1);
    row->addWidget(tab.btn_allow_mouse);
    layout->addLayout(row);
    tab.txt_allow_mouse_note = named("txt_allow_mouse_note", new SelectableNote(ACCESS_NOTE_LINES));
    layout->addWidget(tab.txt_allow_mouse_note);
    tab.mouse_access->setVisible(false);
    return tab.mouse_access;
}

QGroupBox* mouse_box(ControlTab& tab) {
    auto* box = new QGroupBox(QStringLiteral("External Mouse (exclusive control)"));
    auto* layout = new QVBoxLayout(box);
    tab.lbl_mouse_hwid = fitted_label("lbl_mouse_hwid", GOOD_LINE_STYLE, MOUSE_LABEL_LINES);
    tab.btn_detect_mouse = named("btn_detect_mouse", new QPushButton);
    tab.lbl_mouse_hint = styled_label(QStringLiteral("Click the button, then click ANY button of "
                                                     "the mouse for the telescope."),
                                      HINT_STYLE);
    tab.lbl_mouse_hint->setWordWrap(true);
    layout->addWidget(tab.lbl_mouse_hwid);
    layout->addWidget(tab.btn_detect_mouse);
    layout->addWidget(tab.lbl_mouse_hint);
    return box;
}

QGroupBox* status_box(ControlTab& tab) {
    // "&&" shows one ampersand; a single one would mark the next letter as a shortcut.
    auto* box = new QGroupBox(QStringLiteral("Status && Feedback"));
    auto* layout = new QVBoxLayout(box);
    layout->setSpacing(STATUS_SPACING);
    // The box's title has its own room above: the lines start right below it.
    const QMargins margins = layout->contentsMargins();
    layout->setContentsMargins(margins.left(), STATUS_SPACING, margins.right(), STATUS_SPACING);
    // Every line has its room whatever it says, the longest text included: nothing moves,
    // nothing is drawn over another, and the direction's warning always shows whole.
    tab.lbl_direction = named("lbl_direction", new DirectionLabel(QString()));
    tab.lbl_direction->setAlignment(Qt::AlignCenter);
    const MountStatusText unknown = describe_mount(MountSnapshot());
    tab.lbl_tracking = fitted_label("lbl_tracking", unknown.tracking.style);
    tab.lbl_tracking->set_full_text(unknown.tracking.text);
    tab.lbl_tracking->setAlignment(Qt::AlignCenter);
    tab.lbl_slew_name = fitted_label("lbl_slew_name", SLEW_RATE_STYLE);
    tab.lbl_slew_name->set_full_text(unknown.slew_rate);
    tab.lbl_mount = fitted_label("lbl_mount", unknown.link.style, MOUNT_LINE_LINES);
    tab.lbl_mount->set_full_text(unknown.link.text);
    tab.lbl_position = fitted_label("lbl_position", QUIET_LINE_STYLE);
    tab.lbl_mount_message = fitted_label("lbl_mount_message", QUIET_LINE_STYLE, MESSAGE_LINES);
    tab.lbl_focuser = fitted_label("lbl_focuser", QUIET_LINE_STYLE);
    tab.lbl_focuser->set_full_text(QStringLiteral("Focuser: none"));
    layout->addWidget(tab.lbl_direction);
    layout->addWidget(tab.lbl_tracking);
    // The rate beside its title: the fixed window has no line to spare for the large text.
    auto* rate_row = new QHBoxLayout;
    rate_row->addWidget(plain_label(QStringLiteral("Slew Rate:")));
    rate_row->addWidget(tab.lbl_slew_name, 1);
    // The focuser beside it: its line is short, and the window has none to spare.
    rate_row->addWidget(tab.lbl_focuser, 1);
    layout->addLayout(rate_row);
    tab.btn_park = named("btn_park", new QPushButton);
    auto* mount_row = new QHBoxLayout;
    mount_row->addWidget(tab.lbl_mount, 1);
    mount_row->addWidget(tab.btn_park, 0, Qt::AlignVCenter);
    layout->addLayout(mount_row);
    layout->addWidget(tab.lbl_position);
    layout->addWidget(tab.lbl_mount_message);
    return box;
}

// The help, or the note of a wrong direction in its place: the stack is as high as the
// higher of the two, so that showing the note moves nothing else.
QStackedWidget* help_or_direction_note(ControlTab& tab, QLabel* help) {
    auto* stack = named("help_or_direction_note", new QStackedWidget);
    stack->addWidget(help);
    tab.direction_note = named("direction_note", new QWidget);
    auto* layout = new QVBoxLayout(tab.direction_note);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(CONTROL_SPACING);
    tab.lbl_direction_note =
        fitted_label("lbl_direction_note", BAD_LINE_STYLE, DIRECTION_NOTE_LINES);
    tab.lbl_direction_note->setAlignment(Qt::AlignCenter);
    tab.btn_fix_direction = named("btn_fix_direction", new QPushButton);
    layout->addWidget(tab.lbl_direction_note);
    layout->addWidget(tab.btn_fix_direction);
    layout->addStretch(1);
    stack->addWidget(tab.direction_note);
    return stack;
}

} // namespace

ControlTab build_control_tab(QWidget* widget, const QString& host, int port,
                             const QString& device_name) {
    ControlTab tab;
    auto* layout = new QVBoxLayout(widget);
    layout->setSpacing(CONTROL_SPACING);
    tab.lbl_settings_note = fitted_label("lbl_settings_note", BAD_LINE_STYLE, SETTINGS_NOTE_LINES);
    tab.lbl_settings_note->setVisible(false);
    layout->addWidget(tab.lbl_settings_note);
    layout->addWidget(server_box(tab, host, port, device_name));
    layout->addWidget(mouse_box(tab));
    tab.btn_toggle = named("btn_toggle", new QPushButton);
    layout->addWidget(tab.btn_toggle);
    layout->addWidget(status_box(tab));
    auto* help = styled_label(HELP_TEXT, HINT_STYLE);
    help->setAlignment(Qt::AlignCenter);
    tab.help_or_direction_note = help_or_direction_note(tab, help);
    layout->addWidget(tab.help_or_direction_note);
    return tab;
}

void add_mouse_access_offer(ControlTab& tab) {
    auto* mouse_layout = qobject_cast<QVBoxLayout*>(tab.lbl_mouse_hwid->parentWidget()->layout());
    // Below the mouse's lines, above the selection.
    mouse_layout->insertWidget(mouse_layout->indexOf(tab.lbl_mouse_hwid) + 1,
                               mouse_access_widgets(tab));
}

void show_mouse_access_offer(const ControlTab& tab, bool shown) {
    if (!tab.mouse_access)
        return;
    // Without a mouse to read, detection could only fail: the offer takes its place, and the
    // room of the mouse's lines but the one that says none is selected.
    tab.lbl_mouse_hwid->set_max_lines(shown ? 1 : MOUSE_LABEL_LINES);
    tab.mouse_access->setVisible(shown);
    tab.btn_detect_mouse->setVisible(!shown);
    tab.lbl_mouse_hint->setVisible(!shown);
}
