#pragma once

// The window's colours, named once, and the styles made of them: the labels' styles and
// the style sheet of the day look, and the reds of the night look. Everything else that
// colours the window reads them here.

#include <QColor>
#include <QString>

// `text` with each colour's name in braces ("color: {good};") replaced by the colour.
QString with_colours(const QString& text);
// A colour by its name in the palette, for what Qt draws from a QPalette.
QColor palette_colour(const char* name);

// The labels' styles by day; at night each is made red (night_look).
// The small lines: what went right, what went wrong or stands in the way, what merely is.
extern const QString GOOD_LINE_STYLE;
extern const QString BAD_LINE_STYLE;
extern const QString QUIET_LINE_STYLE;
extern const QString HINT_STYLE;
extern const QString TRACKING_ON_STYLE;
extern const QString TRACKING_OFF_STYLE;
extern const QString TRACKING_UNKNOWN_STYLE;
// The direction and the slew rate are read from a metre away, with the eye fresh from the
// eyepiece.
extern const QString DIRECTION_STYLE;
extern const QString DIRECTION_ALARM_STYLE;
// "LOCKED": in the way of every move, yet no fault.
extern const QString DIRECTION_LOCKED_STYLE;
extern const QString SLEW_RATE_STYLE;
extern const QString SLEW_RATE_FAILED_STYLE;
// The program's name on the About page.
extern const QString TITLE_STYLE;

// The window's style sheet by day; it reaches every message box too, since each is
// parented to the window.
QString window_style_sheet();
// What the night look sets apart from turning each colour of the day red: what is white or
// light by day goes dark.
QString night_overrides();
