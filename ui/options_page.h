#pragma once

// The window's options, on a tab of their own and within reach of the keyboard: the night
// look, and the tones that tell what the mount did.

#include <QWidget>

class QCheckBox;
class QSlider;

class OptionsPage : public QWidget {
    Q_OBJECT

public:
    explicit OptionsPage(QWidget* parent = nullptr);

    // Shows the options as given, without telling anyone.
    void show_options(bool night_mode, bool sounds_on, int sound_volume);

    QCheckBox* chk_night_mode = nullptr;
    QCheckBox* chk_sounds = nullptr;
    QSlider* sld_volume = nullptr;

signals:
    // The user changed one of them.
    void night_mode_changed(bool on);
    void sounds_changed(bool on, int volume);
};
