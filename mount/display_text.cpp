/*
 * Flattens and cuts text to fit one display line.
 */
#include "mount/display_text.h"

QString shorten_for_display(const QString& text, int max_chars) {
    QString shown = text.left(max_chars + 1);
    for (QChar& c : shown) {
        if (c.category() == QChar::Other_Control)
            c = QLatin1Char(' ');
    }
    shown = shown.trimmed();
    if (shown.size() <= max_chars)
        return shown;
    // With max_chars 10, nine characters and the ellipsis stay, or eight if the ninth opens a
    // surrogate pair.
    int cut = max_chars - 1;
    if (cut > 0 && shown.at(cut - 1).isHighSurrogate())
        --cut;
    return shown.left(cut) + QChar(0x2026);
}
