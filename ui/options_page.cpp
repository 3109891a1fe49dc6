#include "ui/options_page.h"

#include "settings/config_file.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

constexpr int ROW_SPACING = 4;

QCheckBox* named_check_box(const QString& text, const char* name) {
    auto* box = new QCheckBox(text);
    box->setObjectName(QLatin1String(name));
    return box;
}

QSpinBox* named_spin_box(int lowest, int highest, int step, const QString& suffix,
                         const char* name) {
    auto* spin = new QSpinBox;
    spin->setObjectName(QLatin1String(name));
    spin->setRange(lowest, highest);
    spin->setSingleStep(step);
    spin->setSuffix(suffix);
    return spin;
}

// A spin box after its label, which gives it the label's mnemonic.
QHBoxLayout* labelled_spin_box(const QString& text, QSpinBox* spin) {
    auto* row = new QHBoxLayout;
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setBuddy(spin);
    row->addWidget(label);
    row->addWidget(spin);
    return row;
}

// A box's rows close together, so that every option fits the fixed window at once: a page
// that scrolls hides options in the dark.
QVBoxLayout* box_layout_of(QGroupBox* box) {
    auto* layout = new QVBoxLayout(box);
    const QMargins margins = layout->contentsMargins();
    layout->setContentsMargins(margins.left(), ROW_SPACING, margins.right(), ROW_SPACING);
    layout->setSpacing(ROW_SPACING);
    return layout;
}

} // namespace

OptionsPage::OptionsPage(QWidget* parent)
    : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);

    auto* look_box = new QGroupBox(QStringLiteral("At the Eyepiece"));
    auto* look_layout = box_layout_of(look_box);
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

    // On this tab, Alt and the underlined letter reach each option as Tab does.
    auto* directions_box = new QGroupBox(QStringLiteral("Directions"));
    auto* directions_layout = box_layout_of(directions_box);
    chk_reverse_north_south = named_check_box(QStringLiteral("Reverse &north-south (up and down)"),
                                              "chk_reverse_north_south");
    chk_reverse_west_east = named_check_box(QStringLiteral("Reverse &west-east (left and right)"),
                                            "chk_reverse_west_east");
    chk_reverse_pier_east =
        named_check_box(QStringLiteral("Reverse north-south once more on pier side E&ast"),
                        "chk_reverse_pier_east");
    chk_reverse_pier_west =
        named_check_box(QStringLiteral("Reverse north-south once more on pier side Wes&t"),
                        "chk_reverse_pier_west");
    for (QCheckBox* box : {chk_reverse_north_south, chk_reverse_west_east, chk_reverse_pier_east,
                           chk_reverse_pier_west})
        directions_layout->addWidget(box);
    layout->addWidget(directions_box);

    auto* motion_box = new QGroupBox(QStringLiteral("Moves"));
    auto* motion_layout = box_layout_of(motion_box);
    spin_move_limit =
        named_spin_box(0, MAX_MOVE_LIMIT_SECONDS, 10, QStringLiteral(" s"), "spin_move_limit");
    spin_move_limit->setSpecialValueText(QStringLiteral("never"));
    motion_layout->addLayout(
        labelled_spin_box(QStringLiteral("&Stop a held move after:"), spin_move_limit));
    spin_guide_pulse = named_spin_box(MIN_GUIDE_PULSE_MS, MAX_GUIDE_PULSE_MS, 100,
                                      QStringLiteral(" ms"), "spin_guide_pulse");
    motion_layout->addLayout(
        labelled_spin_box(QStringLiteral("&Guide pulse length:"), spin_guide_pulse));
    spin_accelerate_after = named_spin_box(0, MAX_ACCELERATE_AFTER_SECONDS, 1, QStringLiteral(" s"),
                                           "spin_accelerate_after");
    spin_accelerate_after->setSpecialValueText(QStringLiteral("never"));
    motion_layout->addLayout(labelled_spin_box(
        QStringLiteral("Step the rate up while held, e&very:"), spin_accelerate_after));
    spin_accelerate_top =
        named_spin_box(0, MAX_ACCELERATE_TOP_RATE, 1, QString(), "spin_accelerate_top");
    spin_accelerate_top->setSpecialValueText(QStringLiteral("the fastest"));
    spin_accelerate_top->setPrefix(QStringLiteral("rate "));
    motion_layout->addLayout(labelled_spin_box(QStringLiteral("&Up to (counted from the slowest):"),
                                               spin_accelerate_top));
    spin_lock_after =
        named_spin_box(0, MAX_LOCK_AFTER_MINUTES, 5, QStringLiteral(" min"), "spin_lock_after");
    spin_lock_after->setSpecialValueText(QStringLiteral("Off"));
    motion_layout->addLayout(
        labelled_spin_box(QStringLiteral("&Lock after no input for:"), spin_lock_after));
    layout->addWidget(motion_box);
    layout->addWidget(link_box());
    layout->addStretch();

    connect(chk_night_mode, &QCheckBox::toggled, this, &OptionsPage::night_mode_changed);
    connect(chk_sounds, &QCheckBox::toggled, this, [this](bool on) {
        sld_volume->setEnabled(on);
        emit sounds_changed(on, sld_volume->value());
    });
    connect(sld_volume, &QSlider::valueChanged, this,
            [this](int volume) { emit sounds_changed(chk_sounds->isChecked(), volume); });
    for (QCheckBox* box : {chk_reverse_north_south, chk_reverse_west_east, chk_reverse_pier_east,
                           chk_reverse_pier_west, chk_cap_rate_on_poor_link})
        connect(box, &QCheckBox::toggled, this, &OptionsPage::motion_options_changed);
    for (QSpinBox* spin :
         {spin_move_limit, spin_guide_pulse, spin_accelerate_after, spin_accelerate_top,
          spin_lock_after, spin_poor_link_round_trip, spin_poor_link_stop})
        connect(spin, qOverload<int>(&QSpinBox::valueChanged), this,
                &OptionsPage::motion_options_changed);
    // The top means nothing while nothing steps up.
    connect(spin_accelerate_after, qOverload<int>(&QSpinBox::valueChanged), spin_accelerate_top,
            [this](int seconds) { spin_accelerate_top->setEnabled(seconds > 0); });
    spin_accelerate_top->setEnabled(false);
}

QWidget* OptionsPage::link_box() {
    auto* box = new QGroupBox(QStringLiteral("Poor Link"));
    auto* box_layout = box_layout_of(box);
    spin_poor_link_round_trip =
        named_spin_box(MIN_POOR_LINK_ROUND_TRIP_MS, MAX_POOR_LINK_ROUND_TRIP_MS, 50,
                       QStringLiteral(" ms"), "spin_poor_link_round_trip");
    box_layout->addLayout(labelled_spin_box(QStringLiteral("Warn when the &round trip is over:"),
                                            spin_poor_link_round_trip));
    spin_poor_link_stop = named_spin_box(MIN_POOR_LINK_STOP_MS, MAX_POOR_LINK_STOP_MS, 100,
                                         QStringLiteral(" ms"), "spin_poor_link_stop");
    box_layout->addLayout(labelled_spin_box(QStringLiteral("Or when a st&op takes longer than:"),
                                            spin_poor_link_stop));
    chk_cap_rate_on_poor_link =
        named_check_box(QStringLiteral("&Cap the rate at centering while the link is poor"),
                        "chk_cap_rate_on_poor_link");
    box_layout->addWidget(chk_cap_rate_on_poor_link);
    return box;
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

void OptionsPage::show_motion_options(const Settings& settings) {
    // What the settings already hold is no change of the user's.
    const QSignalBlocker quiet(this);
    chk_reverse_north_south->setChecked(settings.reverse_north_south);
    chk_reverse_west_east->setChecked(settings.reverse_west_east);
    chk_reverse_pier_east->setChecked(settings.reverse_north_south_pier_east);
    chk_reverse_pier_west->setChecked(settings.reverse_north_south_pier_west);
    spin_move_limit->setValue(settings.move_limit_seconds);
    spin_guide_pulse->setValue(settings.guide_pulse_ms);
    spin_accelerate_after->setValue(settings.accelerate_after_seconds);
    spin_accelerate_top->setValue(settings.accelerate_top_rate);
    spin_accelerate_top->setEnabled(settings.accelerate_after_seconds > 0);
    spin_lock_after->setValue(settings.lock_after_minutes);
    chk_cap_rate_on_poor_link->setChecked(settings.cap_rate_on_poor_link);
    spin_poor_link_round_trip->setValue(settings.poor_link_round_trip_ms);
    spin_poor_link_stop->setValue(settings.poor_link_stop_ms);
}

void OptionsPage::read_motion_options(Settings* settings) const {
    settings->reverse_north_south = chk_reverse_north_south->isChecked();
    settings->reverse_west_east = chk_reverse_west_east->isChecked();
    settings->reverse_north_south_pier_east = chk_reverse_pier_east->isChecked();
    settings->reverse_north_south_pier_west = chk_reverse_pier_west->isChecked();
    settings->move_limit_seconds = spin_move_limit->value();
    settings->guide_pulse_ms = spin_guide_pulse->value();
    settings->accelerate_after_seconds = spin_accelerate_after->value();
    settings->accelerate_top_rate = spin_accelerate_top->value();
    settings->lock_after_minutes = spin_lock_after->value();
    settings->cap_rate_on_poor_link = chk_cap_rate_on_poor_link->isChecked();
    settings->poor_link_round_trip_ms = spin_poor_link_round_trip->value();
    settings->poor_link_stop_ms = spin_poor_link_stop->value();
}
