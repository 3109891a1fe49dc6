#pragma once

// The window's options, on a tab of their own and within reach of the keyboard: the night
// look, the tones that tell what the mount did, how the mount is moved (directions reversed,
// the limit of a held move, the length of a guide pulse, the rate that grows while a button
// is held, the lock that comes by itself), when the link counts as poor, and what the
// mouse's buttons beyond the three main ones do.

#include <QWidget>

struct Settings;
class QCheckBox;
class QComboBox;
class QSlider;
class QSpinBox;

class OptionsPage : public QWidget {
    Q_OBJECT

public:
    explicit OptionsPage(QWidget* parent = nullptr);

    // Shows the options as given, without telling anyone.
    void show_options(bool night_mode, bool sounds_on, int sound_volume);
    void show_motion_options(const Settings& settings);
    // The motion options as shown, into `settings`.
    void read_motion_options(Settings* settings) const;
    void show_button_choices(const Settings& settings);
    void read_button_choices(Settings* settings) const;

    QCheckBox* chk_night_mode = nullptr;
    QCheckBox* chk_sounds = nullptr;
    QSlider* sld_volume = nullptr;
    QCheckBox* chk_reverse_north_south = nullptr;
    QCheckBox* chk_reverse_west_east = nullptr;
    QCheckBox* chk_reverse_pier_east = nullptr;
    QCheckBox* chk_reverse_pier_west = nullptr;
    QSpinBox* spin_move_limit = nullptr;
    QSpinBox* spin_guide_pulse = nullptr;
    QSpinBox* spin_accelerate_after = nullptr;
    QSpinBox* spin_accelerate_top = nullptr;
    QSpinBox* spin_lock_after = nullptr;
    // One notch's move of the focuser, and the most a fast spin may make of it.
    QSpinBox* spin_focus_step = nullptr;
    QSpinBox* spin_focus_step_limit = nullptr;
    // When the link counts as poor, and whether the rate is capped then.
    QCheckBox* chk_cap_rate_on_poor_link = nullptr;
    QSpinBox* spin_poor_link_round_trip = nullptr;
    QSpinBox* spin_poor_link_stop = nullptr;
    // What each button beyond the three main ones does.
    QComboBox* cmb_button_side = nullptr;
    QComboBox* cmb_button_extra = nullptr;
    QComboBox* cmb_button_forward = nullptr;
    QComboBox* cmb_button_back = nullptr;
    QComboBox* cmb_wheel_tilt_left = nullptr;
    QComboBox* cmb_wheel_tilt_right = nullptr;
    QComboBox* cmb_wheel_double_click = nullptr;

signals:
    // The user changed one of them.
    void night_mode_changed(bool on);
    void sounds_changed(bool on, int volume);
    void motion_options_changed();
    void button_choices_changed();

private:
    QWidget* link_box();
    QWidget* buttons_box();
};
