#pragma once

// The window's look at night: red on black, so that a glance at the screen costs the
// observer's eyes as little of their dark adaptation as it can. Every colour of the day
// look becomes a red of the same lightness, and what is white by day (the fields, the
// boxes' buttons) goes dark.

#include <QPalette>
#include <QString>

// The property that keeps a label's own style of the day look, from which its night style
// is made.
inline constexpr char DAY_STYLE_PROPERTY[] = "corvalen_day_style";

// `style`, a style sheet of the day look, with each colour turned red.
QString night_style(const QString& style);
// The window's whole style sheet at night, the message boxes' included.
QString night_window_style_sheet();
// For what no style sheet reaches: the parts Qt draws from the palette.
QPalette night_palette();
