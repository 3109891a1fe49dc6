/*
 * Makes the red night look out of the day's styles. night_style() swaps the hex colours of a style
 * sheet for pure reds, and set_label_style() applies the day style or its cached night form to a
 * label, keeping the day style in a property either way. The palette is built separately, from
 * named night colours.
 */
#include "ui/night_look.h"

#include "ui/palette.h"

#include <QColor>
#include <QHash>
#include <QLabel>
#include <QRegularExpression>
#include <cmath>

namespace {

// A red as light as `color` (by the eye's weighting), a little dimmer: pure red only, so
// no green or blue reaches the eye.
QColor red_of(const QColor& color) {
    // The weights add up to 1, so white gives 255 and ends as red 204, "#cc0000", the lightest
    // this can return. Pure green gives 182.4 and ends as 146.
    const double lightness = 0.2126 * color.red() + 0.7152 * color.green() + 0.0722 * color.blue();
    return QColor(static_cast<int>(std::lround(lightness * 0.8)), 0, 0);
}

// The night style of each day style met so far: the window's few, each worked out once.
const QString& night_style_of(const QString& day_style) {
    // Filled without a lock, so for one thread only, as widgets are. Entries are not removed, so
    // styles should not be built with changing values in them.
    static QHash<QString, QString> night_styles;
    auto found = night_styles.find(day_style);
    if (found == night_styles.end())
        found = night_styles.insert(day_style, night_style(day_style));
    return *found;
}

} // namespace

QString night_style(const QString& style) {
    // Only colours of three or six hex digits match. The word boundary keeps the first three
    // digits of a longer run from being taken; colours written by name or as rgb() stay as they
    // are.
    static const QRegularExpression hex(QStringLiteral("#([0-9a-fA-F]{6}|[0-9a-fA-F]{3})\\b"));
    QString night;
    int last = 0;
    for (auto it = hex.globalMatch(style); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        night += style.midRef(last, match.capturedStart() - last);
        // The result is always six digits, so "#fff" grows to "#cc0000". That is why a new string
        // is built and `last` counts in the original.
        night += red_of(QColor(match.captured())).name();
        last = match.capturedEnd();
    }
    // The rest after the last colour, or the whole style where none was found.
    return night + style.midRef(last);
}

void set_label_style(QLabel* label, const QString& day_style, bool night) {
    if (label->property(DAY_STYLE_PROPERTY).toString() != day_style)
        label->setProperty(DAY_STYLE_PROPERTY, day_style);
    const QString& style = night ? night_style_of(day_style) : day_style;
    // Setting a style sheet makes Qt work out the label's look again, even for the same text, so
    // an unchanged one is skipped.
    if (label->styleSheet() != style)
        label->setStyleSheet(style);
}

QString night_window_style_sheet() {
    // The overrides come last because, between rules of equal weight, the later one wins. They are
    // not passed through night_style(), so their colours must already suit the night.
    return night_style(window_style_sheet()) + night_overrides();
}

QPalette night_palette() {
    QPalette palette;
    const QColor black = palette_colour("night_black");
    const QColor text = palette_colour("night_text");
    const QColor dim = palette_colour("night_dim");
    // The same colours in both groups, so the window does not change its look when it loses the
    // focus.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::Window, black);
        palette.setColor(group, QPalette::WindowText, text);
        palette.setColor(group, QPalette::Base, palette_colour("night_field"));
        palette.setColor(group, QPalette::AlternateBase, black);
        palette.setColor(group, QPalette::Text, text);
        palette.setColor(group, QPalette::Button, palette_colour("night_button"));
        palette.setColor(group, QPalette::ButtonText, text);
        palette.setColor(group, QPalette::Highlight, palette_colour("night_selection"));
        palette.setColor(group, QPalette::HighlightedText, black);
        palette.setColor(group, QPalette::Light, palette_colour("night_light"));
        palette.setColor(group, QPalette::Midlight, palette_colour("night_button"));
        palette.setColor(group, QPalette::Mid, palette_colour("night_mid"));
        palette.setColor(group, QPalette::Dark, palette_colour("night_dark"));
        palette.setColor(group, QPalette::Shadow, black);
        palette.setColor(group, QPalette::ToolTipBase, black);
        palette.setColor(group, QPalette::ToolTipText, text);
        palette.setColor(group, QPalette::Link, text);
        palette.setColor(group, QPalette::BrightText, text);
    }
    for (const QPalette::ColorRole role :
         {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, dim);
    // Copies the active backgrounds, so it has to come after the loop that sets them. A disabled
    // control then differs by its dim text, not by a lighter field.
    for (const QPalette::ColorRole role : {QPalette::Window, QPalette::Base, QPalette::Button})
        palette.setColor(QPalette::Disabled, role, palette.color(QPalette::Active, role));
    return palette;
}
