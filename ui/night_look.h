#pragma once

// The window's look at night: red on black, so that a glance at the screen costs the
// observer's eyes as little of their dark adaptation as it can. Every colour of the day
// look becomes a red of the same lightness, and what is white by day (the fields, the
// boxes' buttons) goes dark.

#include <QPalette>
#include <QString>

class QLabel;

// The property that keeps a label's own style of the day look, from which its night style
// is made.
inline constexpr char DAY_STYLE_PROPERTY[] = "corvalen_day_style";

// `style`, a style sheet of the day look, with each colour turned red.
QString night_style(const QString& style);
// Gives `label` its style of the day look, made red at night. Nothing is set that the label
// has already: Qt works a label's whole look out again at each style sheet it is given,
// the same one or not, and the mount's reports come several times a second.
void set_label_style(QLabel* label, const QString& day_style, bool night);
// The window's whole style sheet at night, the message boxes' included.
QString night_window_style_sheet();
// For what no style sheet reaches: the parts Qt draws from the palette.
QPalette night_palette();
