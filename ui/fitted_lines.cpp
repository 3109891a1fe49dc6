/*
 * Breaks a text into a limited number of lines for a pixel width, by two routes: a text without
 * line breaks that measures within the width comes back as one line, and anything else is laid out
 * line by line. The loop ends when the text is used up or the last permitted line is reached, and
 * that line takes the whole remainder, elided.
 */
#include "ui/fitted_lines.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QTextLayout>

namespace {

QString without_trailing_spaces(QString line) {
    while (!line.isEmpty() && line.back().isSpace())
        line.chop(1);
    return line;
}

} // namespace

FittedLines fit_lines(const QString& text, const QFont& font, int width, int max_lines) {
    FittedLines fitted;
    if (text.isEmpty() || max_lines < 1)
        return fitted;
    // Most lines fit whole on one line: that is told without laying the text out.
    if (!text.contains(QLatin1Char('\n')) && QFontMetricsF(font).horizontalAdvance(text) <= width) {
        fitted.lines << without_trailing_spaces(text);
        return fitted;
    }
    QString paragraph = text;
    // QTextLayout breaks at a line separator, not at a newline. The swap is one character for one,
    // so positions stay the same.
    paragraph.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(paragraph, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    const QFontMetrics metrics(font);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        const int end = line.textStart() + line.textLength();
        if (fitted.lines.size() + 1 == max_lines && end < paragraph.size()) {
            // The last line there is room for, and more to come: as much of the rest as fits.
            QString rest = paragraph.mid(line.textStart());
            rest.replace(QChar::LineSeparator, QLatin1Char(' '));
            const QString shown = metrics.elidedText(rest, Qt::ElideRight, width);
            fitted.lines << shown;
            // elidedText() returns a text that fits unchanged, so "a\nb" in one wide line shows "a
            // b" and is not cut.
            fitted.cut = shown != rest;
            break;
        }
        QString shown = paragraph.mid(line.textStart(), line.textLength());
        shown.remove(QChar::LineSeparator);
        fitted.lines << without_trailing_spaces(shown);
    }
    layout.endLayout();
    return fitted;
}
