/*
 * Makes the night look in two separate ways. For style sheets, night_style replaces each hex
 * colour of a day style with a red, and night_window_style_sheet does this to the window's sheet
 * and appends fixed rules for what must be dark. For what Qt draws from the palette, night_palette
 * builds one from fixed reds and takes nothing from the day look.
 */
#include "ui/night_look.h"

#include "ui/style_sheet.h"

#include <QColor>
#include <QRegularExpression>
#include <cmath>

namespace {

// A red as light as `color` (by the eye's weighting), a little dimmer: pure red only, so
// no green or blue reaches the eye.
QColor red_of(const QColor& color) {
    // The weights add up to 1, so white gives 255 and, dimmed, 204 (#cc0000), the brightest red
    // this can return. The day text colour #cdd6f4 has a lightness of about 214 and becomes 171
    // (#ab0000).
    const double lightness = 0.2126 * color.red() + 0.7152 * color.green() + 0.0722 * color.blue();
    return QColor(static_cast<int>(std::lround(lightness * 0.8)), 0, 0);
}

// What the day look leaves white or light where at night it must be dark.
const QString NIGHT_OVERRIDES = QStringLiteral(
    "QLineEdit, QSpinBox { background-color: #140000; color: #b00000; border: 1px solid #3a0000; "
    "selection-background-color: #500000; selection-color: #000000; }\n"
    "QLineEdit:disabled, QSpinBox:disabled { color: #600000; }\n"
    "QCheckBox, QSlider { color: #b00000; }\n"
    // Around the tabs' rounded corners the tab bar itself shows.
    "QTabBar { background-color: #000000; }\n"
    "QTabBar::tab { border-top-left-radius: 0px; border-top-right-radius: 0px; }\n"
    "QMessageBox { background-color: #0a0000; }\n"
    "QMessageBox QLabel { color: #b00000; }\n"
    "QMessageBox QPushButton { color: #000000; background-color: #700000; }\n");

} // namespace

QString night_style(const QString& style) {
    // Matches colours of exactly six or three digits. The word boundary keeps the start of a
    // longer run, such as #ff112233, from being taken for a colour. Named colours and rgb() are
    // not matched and stay as they are.
    static const QRegularExpression hex(QStringLiteral("#([0-9a-fA-F]{6}|[0-9a-fA-F]{3})\\b"));
    QString night;
    int last = 0;
    // Copies the text between the colours unchanged; last is where the previous colour ended in
    // the day style.
    for (auto it = hex.globalMatch(style); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        night += style.midRef(last, match.capturedStart() - last);
        night += red_of(QColor(match.captured())).name();
        last = match.capturedEnd();
    }
    // The rest after the last colour, or the whole style when it has none.
    return night + style.midRef(last);
}

QString night_window_style_sheet() {
    // The overrides come last because a later rule wins over an earlier one with an equally
    // specific selector. They stay out of night_style, which would dim their reds again: #b00000
    // would become #1e0000.
    return night_style(window_style_sheet()) + NIGHT_OVERRIDES;
}

QPalette night_palette() {
    QPalette palette;
    const QColor black(0, 0, 0);
    const QColor text(0xb0, 0, 0);
    const QColor dim(0x60, 0, 0);
    // Both groups get the same colours, so the window looks the same with and without the focus.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::Window, black);
        palette.setColor(group, QPalette::WindowText, text);
        palette.setColor(group, QPalette::Base, QColor(0x14, 0, 0));
        palette.setColor(group, QPalette::AlternateBase, black);
        palette.setColor(group, QPalette::Text, text);
        palette.setColor(group, QPalette::Button, QColor(0x30, 0, 0));
        palette.setColor(group, QPalette::ButtonText, text);
        palette.setColor(group, QPalette::Highlight, QColor(0x50, 0, 0));
        palette.setColor(group, QPalette::HighlightedText, black);
        palette.setColor(group, QPalette::Light, QColor(0x40, 0, 0));
        palette.setColor(group, QPalette::Midlight, QColor(0x30, 0, 0));
        palette.setColor(group, QPalette::Mid, QColor(0x20, 0, 0));
        palette.setColor(group, QPalette::Dark, QColor(0x10, 0, 0));
        palette.setColor(group, QPalette::Shadow, black);
        palette.setColor(group, QPalette::ToolTipBase, black);
        palette.setColor(group, QPalette::ToolTipText, text);
        palette.setColor(group, QPalette::Link, text);
        palette.setColor(group, QPalette::BrightText, text);
    }
    for (const QPalette::ColorRole role :
         {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, dim);
    // Copied from the active group, so this must follow the loop that fills it.
    for (const QPalette::ColorRole role : {QPalette::Window, QPalette::Base, QPalette::Button})
        palette.setColor(QPalette::Disabled, role, palette.color(QPalette::Active, role));
    return palette;
}
