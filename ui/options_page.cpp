#include "ui/options_page.h"

#include "settings/config_file.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

OptionsPage::OptionsPage(QWidget* parent)
    : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);

    auto* look_box = new QGroupBox(QStringLiteral("At the Eyepiece"));
    auto* look_layout = new QVBoxLayout(look_box);
    chk_night_mode = new QCheckBox(QStringLiteral("Night mode: red on black (Ctrl+N)"));
    chk_night_mode->setObjectName(QStringLiteral("chk_night_mode"));
    look_layout->addWidget(chk_night_mode);
    chk_sounds = new QCheckBox(QStringLiteral("Tones for what the mount does"));
    chk_sounds->setObjectName(QStringLiteral("chk_sounds"));
    look_layout->addWidget(chk_sounds);
    auto* volume_row = new QHBoxLayout;
    auto* volume_label = new QLabel(QStringLiteral("Volume:"));
    volume_label->setTextFormat(Qt::PlainText);
    sld_volume = new QSlider(Qt::Horizontal);
    sld_volume->setObjectName(QStringLiteral("sld_volume"));
    sld_volume->setRange(0, MAX_SOUND_VOLUME);
    sld_volume->setPageStep(10);
    volume_label->setBuddy(sld_volume);
    volume_row->addWidget(volume_label);
    volume_row->addWidget(sld_volume);
    look_layout->addLayout(volume_row);
    layout->addWidget(look_box);
    layout->addStretch();

    connect(chk_night_mode, &QCheckBox::toggled, this, &OptionsPage::night_mode_changed);
    connect(chk_sounds, &QCheckBox::toggled, this, [this](bool on) {
        sld_volume->setEnabled(on);
        emit sounds_changed(on, sld_volume->value());
    });
    connect(sld_volume, &QSlider::valueChanged, this,
            [this](int volume) { emit sounds_changed(chk_sounds->isChecked(), volume); });
}

void OptionsPage::show_options(bool night_mode, bool sounds_on, int sound_volume) {
    const QSignalBlocker night(chk_night_mode);
    const QSignalBlocker sounds(chk_sounds);
    const QSignalBlocker volume(sld_volume);
    chk_night_mode->setChecked(night_mode);
    chk_sounds->setChecked(sounds_on);
    sld_volume->setValue(sound_volume);
    sld_volume->setEnabled(sounds_on);
}
