#pragma once

// The window's options, on a tab of their own and within reach of the keyboard: the night
// look, the tones that tell what the mount did, and how the mount is moved (directions
// reversed, the limit of a held move, the length of a guide pulse, the rate that grows while
// a button is held, the lock that comes by itself).

#include <QWidget>

struct Settings;
class QCheckBox;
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
    // When the link counts as poor, and whether the rate is capped then.
    QCheckBox* chk_cap_rate_on_poor_link = nullptr;
    QSpinBox* spin_poor_link_round_trip = nullptr;
    QSpinBox* spin_poor_link_stop = nullptr;

signals:
    // The user changed one of them.
    void night_mode_changed(bool on);
    void sounds_changed(bool on, int volume);
    void motion_options_changed();

private:
    QWidget* link_box();
};
