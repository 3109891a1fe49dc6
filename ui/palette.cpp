#include "ui/palette.h"

#include <QLatin1String>

namespace {

struct NamedColour {
    const char* name;
    const char* value;
};

const NamedColour COLOURS[] = {
    // By day: a dark window, light text, and one colour for each kind of news.
    {"base", "#1e1e2e"},
    {"surface", "#313244"},
    {"outline", "#45475a"},
    {"text", "#cdd6f4"},
    {"quiet", "#a6adc8"},
    {"accent", "#89b4fa"},
    {"accent_hover", "#b4befe"},
    {"on_accent", "#11111b"},
    {"good", "#a6e3a1"},
    {"bad", "#f38ba8"},
    {"direction", "#f9e2af"},
    // The fields and the message boxes keep the desktop's light look by day.
    {"field", "#fff"},
    {"field_text", "#111"},
    {"box_text", "#000000"},
    {"box_button", "#e0e0e0"},
    // At night: reds only, on black.
    {"night_black", "#000000"},
    {"night_text", "#b00000"},
    {"night_dim", "#600000"},
    {"night_field", "#140000"},
    {"night_outline", "#3a0000"},
    {"night_selection", "#500000"},
    {"night_button", "#300000"},
    {"night_box", "#0a0000"},
    {"night_light", "#400000"},
    {"night_mid", "#200000"},
    {"night_dark", "#100000"},
    {"night_box_button", "#700000"},
};

// Every size in pixels: the window is laid out for them at its fixed size, whatever size
// the desktop's own font has.
QString line_style(const char* colour) {
    return with_colours(QStringLiteral("color: {%1}; font-size: 11px;").arg(QLatin1String(colour)));
}

QString bold_style(int pixels, const char* colour) {
    return with_colours(QStringLiteral("font-size: %1px; font-weight: bold; color: {%2};")
                            .arg(pixels)
                            .arg(QLatin1String(colour)));
}

} // namespace

QString with_colours(const QString& text) {
    QString filled = text;
    for (const NamedColour& colour : COLOURS)
        filled.replace(QLatin1Char('{') + QLatin1String(colour.name) + QLatin1Char('}'),
                       QLatin1String(colour.value));
    return filled;
}

QColor palette_colour(const char* name) {
    for (const NamedColour& colour : COLOURS) {
        if (qstrcmp(colour.name, name) == 0)
            return QColor(QLatin1String(colour.value));
    }
    return QColor();
}

const QString GOOD_LINE_STYLE = line_style("good");
const QString BAD_LINE_STYLE = line_style("bad");
const QString QUIET_LINE_STYLE = line_style("quiet");
const QString HINT_STYLE = with_colours(QStringLiteral("color: {quiet}; font-size: 10px;"));
const QString TRACKING_ON_STYLE = bold_style(13, "good");
const QString TRACKING_OFF_STYLE = bold_style(13, "bad");
const QString TRACKING_UNKNOWN_STYLE = bold_style(13, "quiet");
const QString DIRECTION_STYLE = bold_style(26, "direction");
const QString DIRECTION_ALARM_STYLE = bold_style(26, "bad");
const QString DIRECTION_LOCKED_STYLE = bold_style(26, "accent");
const QString SLEW_RATE_STYLE = bold_style(22, "accent");
const QString SLEW_RATE_FAILED_STYLE = bold_style(22, "bad");
const QString TITLE_STYLE = bold_style(22, "accent");

QString window_style_sheet() {
    return with_colours(QStringLiteral(
        "QWidget { font-size: 13px; }\n"
        "QMainWindow { background-color: {base}; }\n"
        "QTabWidget::pane { border: 1px solid {outline}; background: {base}; border-radius: 5px; "
        "}\n"
        "QTabBar::tab { background: {surface}; color: {text}; padding: 8px 20px; "
        "border-top-left-radius: 4px; border-top-right-radius: 4px; }\n"
        "QTabBar::tab:selected { background: {accent}; color: {on_accent}; font-weight: bold; }\n"
        "QGroupBox { color: {text}; font-weight: bold; border: 1px solid {outline}; "
        "border-radius: 8px; margin-top: 10px; padding-top: 10px; }\n"
        "QGroupBox::title { subcontrol-origin: margin; left: 10px; padding: 0 5px; }\n"
        "QLabel { color: {text}; font-size: 13px; }\n"
        "QLineEdit, QSpinBox, QComboBox { background-color: {field}; color: {field_text}; "
        "border: 1px solid {outline}; border-radius: 4px; padding: 5px; }\n"
        // The mount's field is a combo box: its line edit is drawn inside the box's frame.
        "QComboBox QLineEdit { background: transparent; border: none; border-radius: 0px; "
        "padding: 0px; }\n"
        "QComboBox::drop-down { border: none; width: 20px; }\n"
        "QComboBox QAbstractItemView { background-color: {field}; color: {field_text}; "
        "border: 1px solid {outline}; "
        "selection-background-color: {accent}; selection-color: {on_accent}; }\n"
        "QComboBox QAbstractItemView::item { padding: 5px; }\n"
        "QPushButton { background-color: {accent}; color: {on_accent}; font-weight: bold; "
        "border-radius: 5px; padding: 8px; }\n"
        "QPushButton:hover { background-color: {accent_hover}; }\n"
        "QPushButton:disabled { background-color: {outline}; color: {quiet}; }\n"
        "QCheckBox { color: {text}; font-size: 13px; }\n"
        "QCheckBox::indicator { width: 14px; height: 14px; border: 1px solid {outline}; "
        "border-radius: 3px; background-color: {surface}; }\n"
        "QCheckBox::indicator:checked { background-color: {accent}; }\n"
        "QSlider::groove:horizontal { height: 6px; border-radius: 3px; background: {outline}; }\n"
        "QSlider::sub-page:horizontal { border-radius: 3px; background: {accent}; }\n"
        "QSlider::handle:horizontal { width: 14px; margin: -5px 0; border-radius: 7px; "
        "background: {text}; }\n"
        "QPlainTextEdit { background: transparent; border: none; color: {quiet}; "
        "font-size: 10px; selection-background-color: {accent}; selection-color: {on_accent}; }\n"
        // The offer to allow a mouse shares the mouse's box with its note: a row as low as a
        // line of text allows.
        "QComboBox { background-color: {field}; color: {field_text}; border: 1px solid {outline}; "
        "border-radius: 4px; padding: 3px 5px; }\n"
        "QPushButton#btn_allow_mouse { padding: 4px 10px; }\n"
        // The park button shares the mount's line: no higher than the line's two rows.
        "QPushButton#btn_park { padding: 3px 10px; }\n"
        "QMessageBox QLabel { color: {box_text}; }\n"
        "QMessageBox QPushButton { color: {box_text}; background-color: {box_button}; }\n"));
}

QString night_overrides() {
    return with_colours(QStringLiteral(
        "QLineEdit, QSpinBox, QComboBox { background-color: {night_field}; color: {night_text}; "
        "border: 1px solid {night_outline}; "
        "selection-background-color: {night_selection}; selection-color: {night_black}; }\n"
        // The line under the pointer in the rigs' list: black on the text's red, readable
        // in the dark as the buttons are.
        "QComboBox QAbstractItemView { background-color: {night_field}; color: {night_text}; "
        "border: 1px solid {night_outline}; "
        "selection-background-color: {night_text}; selection-color: {night_black}; }\n"
        "QLineEdit:disabled, QSpinBox:disabled, QComboBox:disabled { color: {night_dim}; }\n"
        "QCheckBox, QSlider { color: {night_text}; }\n"
        // Around the tabs' rounded corners the tab bar itself shows.
        "QTabBar { background-color: {night_black}; }\n"
        "QTabBar::tab { border-top-left-radius: 0px; border-top-right-radius: 0px; }\n"
        "QMessageBox { background-color: {night_box}; }\n"
        "QMessageBox QLabel { color: {night_text}; }\n"
        "QMessageBox QPushButton { color: {night_black}; background-color: {night_box_button}; "
        "}\n"));
}
