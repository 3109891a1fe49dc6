#include "indi/display_text.h"

namespace {

// Left out at either end, as blank as a space.
bool blank(QChar c) {
    return c.isSpace() || c.category() == QChar::Other_Control;
}

// What one character is shown as.
QString shown_as(char32_t code) {
    switch (QChar::category(code)) {
    case QChar::Other_Control:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return QStringLiteral(" ");
    // Bidi controls, zero-width spaces, joiners and marks: invisible themselves, yet they
    // change what the text around them looks like.
    case QChar::Other_Format:
        return QStringLiteral("<U+%1>").arg(uint(code), 4, 16, QLatin1Char('0')).toUpper();
    default:
        return QString::fromUcs4(&code, 1);
    }
}

} // namespace

QString shorten_for_display(const QString& text, int max_chars) {
    int begin = 0;
    int end = text.size();
    while (begin < end && blank(text.at(begin)))
        ++begin;
    while (end > begin && blank(text.at(end - 1)))
        --end;
    QString shown;
    int kept_before_ellipsis = 0; // what of `shown` stays if the rest must be cut off
    for (int i = begin; i < end; ++i) {
        char32_t code = text.at(i).unicode();
        if (text.at(i).isHighSurrogate() && i + 1 < end && text.at(i + 1).isLowSurrogate()) {
            code = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            ++i;
        }
        const QString piece = shown_as(code);
        if (shown.size() + piece.size() > max_chars)
            return shown.left(kept_before_ellipsis) + QChar(0x2026);
        shown += piece;
        if (shown.size() < max_chars)
            kept_before_ellipsis = shown.size();
    }
    return shown;
}
