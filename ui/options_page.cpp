/*
 * Builds the options tab and carries values between its widgets and a Settings. The constructor
 * makes the boxes, has link_box and buttons_box add two more, then joins the widgets' signals to
 * the page's own. The signals for motion and for buttons carry no values, so these are fetched
 * with the matching read function. The show functions go the other way, from stored values to
 * widgets, and keep the page's signals quiet meanwhile, so that loading is not taken for an edit.
 * The widgets themselves hold the state: the page keeps no copy of the settings.
 */
#include "ui/options_page.h"

#include "input/gesture_mapper.h"
#include "settings/config_file.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>
#include <iterator>

namespace {

constexpr int ROW_SPACING = 4;
// The fields a little lower than elsewhere, at the same size of text: with the buttons'
// actions every option still fits the fixed window at once.
const QString COMPACT_FIELDS_STYLE =
    QStringLiteral("QSpinBox, QComboBox { padding-top: 1px; padding-bottom: 1px; }");

// Made without a parent: the layout it is added to gives it one, and with that an owner. The
// object name lets findChild and style sheet selectors reach it.
QCheckBox* named_check_box(const QString& text, const char* name) {
    auto* box = new QCheckBox(text);
    box->setObjectName(QLatin1String(name));
    return box;
}

// The range set here also guards what is loaded later, since setValue clamps: -5 given to a box
// that begins at 0 shows 0. A new box starts at 0, or at `lowest` when that is higher.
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
    // The row has no parent yet, so the caller must hand it to addLayout, which takes it over and
    // gives both widgets their parent.
    auto* row = new QHBoxLayout;
    auto* label = new QLabel(text);
    // As plain text the label still shows its mnemonic, while nothing in the text can be read as
    // markup.
    label->setTextFormat(Qt::PlainText);
    label->setBuddy(spin);
    row->addWidget(label);
    row->addWidget(spin);
    return row;
}

// The table's order is the order in the drop-downs. The texts are read as Latin-1, so other
// characters would come out wrong.
struct ChoiceText {
    ButtonChoice choice;
    const char* text;
};

// What a button may be given, as the user reads it: a side button holds what it does.
const ChoiceText BUTTON_CHOICES[] = {
    {ButtonChoice::Nothing, "Nothing"},   {ButtonChoice::North, "North"},
    {ButtonChoice::South, "South"},       {ButtonChoice::East, "East"},
    {ButtonChoice::West, "West"},         {ButtonChoice::Focus, "Focus (held)"},
    {ButtonChoice::Tracking, "Tracking"}, {ButtonChoice::Lock, "Lock (held 2 s)"},
};
// A tilt and the double click turn the focus mode on and off.
const char* const FOCUS_MODE_TEXT = "Focus mode";

// A drop-down of the choices `may_take` lets the button have.
QComboBox* choice_box(const char* name, bool (*may_take)(ButtonChoice), bool focus_is_held,
                      const QString& tooltip) {
    // `may_take` must let at least one choice through, or the box stays empty and has no current
    // entry to read back.
    auto* box = new QComboBox;
    box->setObjectName(QLatin1String(name));
    box->setToolTip(tooltip);
    for (const ChoiceText& choice : BUTTON_CHOICES) {
        if (!may_take(choice.choice))
            continue;
        // Only the text differs between the two kinds of box; the stored value is
        // ButtonChoice::Focus in both, so the settings need not know which text was shown.
        const bool focus = choice.choice == ButtonChoice::Focus;
        // The choice travels as the entry's data and not as its row, because skipped choices shift
        // the rows from one box to the next.
        box->addItem(QLatin1String(focus && !focus_is_held ? FOCUS_MODE_TEXT : choice.text),
                     int(choice.choice));
    }
    return box;
}

// A stored choice that this box does not offer falls back to the first entry. Reading the page
// afterwards then yields that entry, not the value that was stored.
void show_choice(QComboBox* box, ButtonChoice choice) {
    const int index = box->findData(int(choice));
    box->setCurrentIndex(index >= 0 ? index : 0);
}

// Without a current entry the data is an invalid QVariant, whose toInt gives 0. The boxes are
// filled as they are made, so this does not come up while each has an entry.
ButtonChoice shown_choice(const QComboBox* box) {
    return ButtonChoice(box->currentData().toInt());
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
    // The page's own sheet outranks the window's where both set a property. Only the upper and
    // lower padding change; the 5px at the sides still come from the window's sheet.
    setStyleSheet(COMPACT_FIELDS_STYLE);
    auto* layout = new QVBoxLayout(this);
    const QMargins margins = layout->contentsMargins();
    layout->setContentsMargins(margins.left(), ROW_SPACING, margins.right(), ROW_SPACING);
    layout->setSpacing(ROW_SPACING);

    auto* look_box = new QGroupBox(QStringLiteral("At the Eyepiece"));
    auto* look_layout = box_layout_of(look_box);
    chk_night_mode = new QCheckBox(QStringLiteral("Night mode: red on black (Ctrl+N)"));
    chk_night_mode->setObjectName(QStringLiteral("chk_night_mode"));
    look_layout->addWidget(chk_night_mode);
    chk_sounds = new QCheckBox(QStringLiteral("Tones for what the mount does"));
    chk_sounds->setObjectName(QStringLiteral("chk_sounds"));
    // The volume beside the tones it sets.
    auto* sounds_row = new QHBoxLayout;
    sounds_row->addWidget(chk_sounds);
    sounds_row->addSpacing(2 * ROW_SPACING);
    auto* volume_label = new QLabel(QStringLiteral("Volume:"));
    volume_label->setTextFormat(Qt::PlainText);
    sld_volume = new QSlider(Qt::Horizontal);
    sld_volume->setObjectName(QStringLiteral("sld_volume"));
    sld_volume->setRange(0, MAX_SOUND_VOLUME);
    // Page Up and Page Down move the volume by 10, while the arrow keys keep Qt's single step of
    // 1.
    sld_volume->setPageStep(10);
    volume_label->setBuddy(sld_volume);
    sounds_row->addWidget(volume_label);
    // The stretch of 1 gives the slider the width that the check box and the label leave over.
    sounds_row->addWidget(sld_volume, 1);
    look_layout->addLayout(sounds_row);
    layout->addWidget(look_box);

    // On this tab, Alt and the underlined letter reach each option as Tab does.
    auto* directions_box = new QGroupBox(QStringLiteral("Directions"));
    auto* directions_layout = box_layout_of(directions_box);
    // The underlined letters must stay distinct across the whole page, link_box and buttons_box
    // included: a letter used twice makes Alt only move between the two. J, M, Q, X, Y and Z are
    // still free here.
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
    // Qt shows this text in place of number and suffix at the box's minimum. So 0 reads "never",
    // and one step up from there reads "10 s".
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
    // 0 is the lowest value and reads "the fastest", without the prefix; 3 reads "rate 3".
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
    // The two focus boxes are made here but get no row in this group: buttons_box puts them in its
    // grid, so they must exist before it is called.
    spin_focus_step = named_spin_box(1, MAX_FOCUS_STEP, 1, QString(), "spin_focus_step");
    spin_focus_step->setToolTip(QStringLiteral(
        "The focuser's steps for one notch of the wheel while focusing (milliseconds of "
        "motion for a focuser that is only timed)"));
    spin_focus_step_limit =
        named_spin_box(1, MAX_FOCUS_STEP_LIMIT, 10, QString(), "spin_focus_step_limit");
    spin_focus_step_limit->setToolTip(
        QStringLiteral("A fast spin moves in larger steps, never more than this at once"));
    layout->addWidget(motion_box);
    // Both calls also create widgets that are connected below, so they have to come before the
    // connections.
    layout->addWidget(link_box());
    layout->addWidget(buttons_box());
    // Height left over gathers below the groups instead of spreading their rows apart.
    layout->addStretch();

    connect(chk_night_mode, &QCheckBox::toggled, this, &OptionsPage::night_mode_changed);
    // Switching the tones sends the volume along, so a listener has both values whichever of the
    // two widgets changed. Disabling the slider leaves its value alone, and the same volume is
    // back when the tones are switched on again.
    connect(chk_sounds, &QCheckBox::toggled, this, [this](bool on) {
        sld_volume->setEnabled(on);
        emit sounds_changed(on, sld_volume->value());
    });
    connect(sld_volume, &QSlider::valueChanged, this,
            [this](int volume) { emit sounds_changed(chk_sounds->isChecked(), volume); });
    // One signal serves every motion option and does not say which one changed. An option added to
    // the page has to join this list or the next, or its edits go unannounced.
    for (QCheckBox* box : {chk_reverse_north_south, chk_reverse_west_east, chk_reverse_pier_east,
                           chk_reverse_pier_west, chk_cap_rate_on_poor_link})
        connect(box, &QCheckBox::toggled, this, &OptionsPage::motion_options_changed);
    // Qt's spin boxes report while the user types, so one typed number can raise the signal
    // several times, with each valid value on the way.
    for (QSpinBox* spin : {spin_move_limit, spin_guide_pulse, spin_accelerate_after,
                           spin_accelerate_top, spin_lock_after, spin_poor_link_round_trip,
                           spin_poor_link_stop, spin_focus_step, spin_focus_step_limit})
        connect(spin, qOverload<int>(&QSpinBox::valueChanged), this,
                &OptionsPage::motion_options_changed);
    // The top means nothing while nothing steps up.
    connect(spin_accelerate_after, qOverload<int>(&QSpinBox::valueChanged), spin_accelerate_top,
            [this](int seconds) { spin_accelerate_top->setEnabled(seconds > 0); });
    // A new box holds 0, so no valueChanged has come to set this state; it is set by hand to
    // match.
    spin_accelerate_top->setEnabled(false);
}

// Creates three of the page's members besides the group itself, so it is meant to run once, from
// the constructor.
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

QWidget* OptionsPage::buttons_box() {
    auto* box = new QGroupBox(QStringLiteral("Mouse Buttons"));
    auto* grid = new QGridLayout(box);
    const QMargins margins = grid->contentsMargins();
    grid->setContentsMargins(margins.left(), ROW_SPACING, margins.right(), ROW_SPACING);
    grid->setVerticalSpacing(ROW_SPACING);
    // The four side buttons are given `true`, as they have a press and a release; the tilts and
    // the double click get `false` and the other text for focus.
    cmb_button_side = choice_box("cmb_button_side", button_may_take, true,
                                 QStringLiteral("BTN_SIDE: the rear thumb button of most mice"));
    cmb_button_extra = choice_box("cmb_button_extra", button_may_take, true,
                                  QStringLiteral("BTN_EXTRA: the front thumb button of most mice"));
    cmb_button_forward = choice_box("cmb_button_forward", button_may_take, true,
                                    QStringLiteral("BTN_FORWARD, on mice with more buttons"));
    cmb_button_back = choice_box("cmb_button_back", button_may_take, true,
                                 QStringLiteral("BTN_BACK, on mice with more buttons"));
    // The %1 is filled from the mapper's own constant, so the tooltip follows when that changes.
    // The text says "ms", so the count must remain one of milliseconds.
    const QString tilt_tooltip = QStringLiteral(
        "A tilt has no release: it counts as held while the mouse repeats it, and a move "
        "given to it stops %1 ms after the last repeat");
    cmb_wheel_tilt_left = choice_box("cmb_wheel_tilt_left", tilt_may_take, false,
                                     tilt_tooltip.arg(GestureMapper::TILT_HOLD.count()));
    cmb_wheel_tilt_right = choice_box("cmb_wheel_tilt_right", tilt_may_take, false,
                                      tilt_tooltip.arg(GestureMapper::TILT_HOLD.count()));
    cmb_wheel_double_click = choice_box(
        "cmb_wheel_double_click", double_click_may_take, false,
        QStringLiteral("Focus mode: the wheel moves the focuser until a double click again, or "
                       "a while without input. A single click then toggles tracking a moment "
                       "later."));
    // The table copies the pointers, so every box must have been made by now. Its order fixes the
    // places: the first goes to row 0 on the left, the second to row 0 on the right.
    const struct {
        const char* text;
        QComboBox* box;
    } cells[] = {
        {"Side, r&ear:", cmb_button_side},          {"Side, &front:", cmb_button_extra},
        {"Forwar&d:", cmb_button_forward},          {"&Back:", cmb_button_back},
        {"T&ilt left:", cmb_wheel_tilt_left},       {"Tilt rig&ht:", cmb_wheel_tilt_right},
        {"Double clic&k:", cmb_wheel_double_click},
    };
    int cell = 0;
    for (const auto& [text, choices] : cells) {
        auto* label = new QLabel(QLatin1String(text));
        label->setTextFormat(Qt::PlainText);
        label->setBuddy(choices);
        // Seven entries fill rows 0 to 3: the last is number 6, so 6 / 2 puts it in row 3 on the
        // left. The branch for the last entry relies on that, since with an even number of entries
        // it would land on its neighbour's cells.
        const int row = cell / 2;
        // Two to a row; the last, whose label is longer, takes a half for its label.
        if (cell + 1 == int(std::size(cells))) {
            grid->addWidget(label, row, 0);
            grid->addWidget(choices, row, 1);
            // The focuser's step beside the gesture that gives the wheel to it.
            auto* focus_label = new QLabel(QStringLiteral("Focus ste&p:"));
            focus_label->setTextFormat(Qt::PlainText);
            focus_label->setBuddy(spin_focus_step);
            auto* focus_row = new QHBoxLayout;
            focus_row->addWidget(spin_focus_step);
            // The limit has no label of its own; the buddy above leads to the step, and Tab or the
            // pointer to the limit.
            focus_row->addWidget(spin_focus_step_limit);
            grid->addWidget(focus_label, row, 2);
            grid->addLayout(focus_row, row, 3);
        } else {
            // Each half takes two columns, label then box: an even cell begins at column 0, an odd
            // one at column 2.
            const int column = 2 * (cell % 2);
            grid->addWidget(label, row, column);
            grid->addWidget(choices, row, column + 1);
        }
        ++cell;
        // Connected only after choice_box has filled the box, since the first entry added already
        // changes the current index.
        connect(choices, qOverload<int>(&QComboBox::currentIndexChanged), this,
                &OptionsPage::button_choices_changed);
    }
    // The two columns of boxes share the spare width equally, and the labels keep the width they
    // need.
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    return box;
}

void OptionsPage::show_options(bool night_mode, bool sounds_on, int sound_volume) {
    // Here the widgets are silenced, not the page, so their slots do not run at all. The blockers
    // lift when the function returns.
    const QSignalBlocker night(chk_night_mode);
    const QSignalBlocker sounds(chk_sounds);
    const QSignalBlocker volume(sld_volume);
    chk_night_mode->setChecked(night_mode);
    chk_sounds->setChecked(sounds_on);
    sld_volume->setValue(sound_volume);
    // The blocked toggled signal cannot do this, so the slider is matched to the check box by
    // hand.
    sld_volume->setEnabled(sounds_on);
}

void OptionsPage::show_motion_options(const Settings& settings) {
    // What the settings already hold is no change of the user's.
    const QSignalBlocker quiet(this);
    // The widgets still emit, but the page passes nothing on. Otherwise a listener could be called
    // after the first setter and read a mix of new and old values.
    chk_reverse_north_south->setChecked(settings.reverse_north_south);
    chk_reverse_west_east->setChecked(settings.reverse_west_east);
    chk_reverse_pier_east->setChecked(settings.reverse_north_south_pier_east);
    chk_reverse_pier_west->setChecked(settings.reverse_north_south_pier_west);
    spin_move_limit->setValue(settings.move_limit_seconds);
    spin_guide_pulse->setValue(settings.guide_pulse_ms);
    spin_accelerate_after->setValue(settings.accelerate_after_seconds);
    spin_accelerate_top->setValue(settings.accelerate_top_rate);
    // The page's slot runs only if the seconds changed; setting the state here makes it right in
    // either case. With 0 seconds the top keeps its value but cannot be edited.
    spin_accelerate_top->setEnabled(settings.accelerate_after_seconds > 0);
    spin_lock_after->setValue(settings.lock_after_minutes);
    chk_cap_rate_on_poor_link->setChecked(settings.cap_rate_on_poor_link);
    spin_poor_link_round_trip->setValue(settings.poor_link_round_trip_ms);
    spin_poor_link_stop->setValue(settings.poor_link_stop_ms);
    spin_focus_step->setValue(settings.focus_step);
    spin_focus_step_limit->setValue(settings.focus_step_limit);
}

// Overwrites the motion fields alone and leaves the rest of `settings` as it was, so pass the
// current settings and not a fresh one. The pointer must not be null.
void OptionsPage::read_motion_options(Settings* settings) const {
    settings->reverse_north_south = chk_reverse_north_south->isChecked();
    settings->reverse_west_east = chk_reverse_west_east->isChecked();
    settings->reverse_north_south_pier_east = chk_reverse_pier_east->isChecked();
    settings->reverse_north_south_pier_west = chk_reverse_pier_west->isChecked();
    settings->move_limit_seconds = spin_move_limit->value();
    settings->guide_pulse_ms = spin_guide_pulse->value();
    settings->accelerate_after_seconds = spin_accelerate_after->value();
    // Read even while the box is disabled, so a chosen top survives switching the stepping off.
    settings->accelerate_top_rate = spin_accelerate_top->value();
    settings->lock_after_minutes = spin_lock_after->value();
    settings->cap_rate_on_poor_link = chk_cap_rate_on_poor_link->isChecked();
    settings->poor_link_round_trip_ms = spin_poor_link_round_trip->value();
    settings->poor_link_stop_ms = spin_poor_link_stop->value();
    settings->focus_step = spin_focus_step->value();
    settings->focus_step_limit = spin_focus_step_limit->value();
}

void OptionsPage::show_button_choices(const Settings& settings) {
    // Silences the page as in show_motion_options: seven boxes may change, and none of it is
    // reported.
    const QSignalBlocker quiet(this);
    show_choice(cmb_button_side, settings.button_side);
    show_choice(cmb_button_extra, settings.button_extra);
    show_choice(cmb_button_forward, settings.button_forward);
    show_choice(cmb_button_back, settings.button_back);
    show_choice(cmb_wheel_tilt_left, settings.wheel_tilt_left);
    show_choice(cmb_wheel_tilt_right, settings.wheel_tilt_right);
    show_choice(cmb_wheel_double_click, settings.wheel_double_click);
}

// Keep these pairs in step with show_button_choices: a field missing from either side would not
// survive being shown and read back.
void OptionsPage::read_button_choices(Settings* settings) const {
    settings->button_side = shown_choice(cmb_button_side);
    settings->button_extra = shown_choice(cmb_button_extra);
    settings->button_forward = shown_choice(cmb_button_forward);
    settings->button_back = shown_choice(cmb_button_back);
    settings->wheel_tilt_left = shown_choice(cmb_wheel_tilt_left);
    settings->wheel_tilt_right = shown_choice(cmb_wheel_tilt_right);
    settings->wheel_double_click = shown_choice(cmb_wheel_double_click);
}
