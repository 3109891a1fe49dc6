#pragma once

// Text broken into the lines of a label that has room for a few of them: what is past the
// room is cut off with "…", never in the middle of a glyph.

#include <QFont>
#include <QString>
#include <QStringList>

struct FittedLines {
    QStringList lines;
    bool cut = false; // some of the text did not fit
};

// `text` broken at spaces (and at its line breaks) into lines at most `width` pixels wide in
// `font`, at most `max_lines` of them; a word longer than a line is broken where it must. The
// last line ends in "…" when the text goes on past it.
FittedLines fit_lines(const QString& text, const QFont& font, int width, int max_lines);
