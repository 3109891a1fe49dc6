#pragma once

// The Control tab's widgets and their places: the server's fields, the mouse, the button,
// the status lines and the help. What each shows, and when, is the window's.

#include <QString>

class DirectionLabel;
class ElidedLabel;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QWidget;
class RigField;
class SelectableNote;

struct ControlTab {
    // Each widget's object name is its name here, by which tests find it.
    QLineEdit* txt_host = nullptr;
    QLineEdit* txt_port = nullptr;
    QLineEdit* txt_device_name = nullptr;
    // The mount's field, txt_device_name its line edit: its drop-down lists the remembered
    // rigs, and taking one fills the host, the port and the mount together.
    RigField* cmb_device_name = nullptr;
    // The focuser's INDI device name (empty: none) and its server, where not the mount's.
    QLineEdit* txt_focuser = nullptr;
    QLineEdit* txt_focuser_server = nullptr;
    // Where the focuser is and what it does.
    ElidedLabel* lbl_focuser = nullptr;
    // What became of a settings file that could not be read; hidden otherwise.
    ElidedLabel* lbl_settings_note = nullptr;
    ElidedLabel* lbl_mouse_hwid = nullptr;
    DirectionLabel* lbl_direction = nullptr;
    ElidedLabel* lbl_tracking = nullptr;
    ElidedLabel* lbl_slew_name = nullptr;
    // The link and the mount as they are: the session, parked or not, where it points, and
    // the driver's last words.
    ElidedLabel* lbl_mount = nullptr;
    // Beside the mount line: Unpark, Park or its stop, where the mount has a park.
    QPushButton* btn_park = nullptr;
    ElidedLabel* lbl_position = nullptr;
    ElidedLabel* lbl_mount_message = nullptr;
    QPushButton* btn_detect_mouse = nullptr;
    QLabel* lbl_mouse_hint = nullptr;
    QPushButton* btn_toggle = nullptr;

    // The offer to allow one mouse (mouse_access_offer), in the place of the selection while
    // no mouse may be read: the pointing devices by name, its button, and what came of it or
    // the command to type. Made only where it may be needed (add_mouse_access_offer).
    QWidget* mouse_access = nullptr;
    QComboBox* cmb_allow_mouse = nullptr;
    QPushButton* btn_allow_mouse = nullptr;
    SelectableNote* txt_allow_mouse_note = nullptr;

    // The note of a move that went the other way than meant, with the button of its one
    // fix: in the help's place while it shows, so that it takes nobody's room.
    QStackedWidget* help_or_direction_note = nullptr;
    QWidget* direction_note = nullptr;
    ElidedLabel* lbl_direction_note = nullptr;
    QPushButton* btn_fix_direction = nullptr;
};

// Fills `tab` with the Control tab's widgets, the fields holding the values given and the
// status lines saying that nothing is known of the mount yet.
ControlTab build_control_tab(QWidget* tab, const QString& host, int port,
                             const QString& device_name);

// Makes the offer to allow a mouse, hidden, in the mouse's box.
void add_mouse_access_offer(ControlTab& tab);
// The offer to allow a mouse in place of the selection, below the one line that says no
// mouse is selected; or the selection, below the mouse's lines. Nothing without an offer.
void show_mouse_access_offer(const ControlTab& tab, bool shown);
