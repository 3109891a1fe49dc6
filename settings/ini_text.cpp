#include "settings/ini_text.h"

#include <QPair>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>

namespace {

// White space as Python's str.strip() sees it: QChar::isSpace() lacks only the four
// information separators.
bool is_blank(QChar c) {
    return c.isSpace() || (c.unicode() >= 0x1c && c.unicode() <= 0x1f);
}

int indent_of(const QString& line) {
    int indent = 0;
    while (indent < line.size() && is_blank(line[indent]))
        ++indent;
    return indent;
}

QString strip_end(const QString& text) {
    int end = text.size();
    while (end > 0 && is_blank(text[end - 1]))
        --end;
    return text.left(end);
}

QString strip(const QString& text) {
    return strip_end(text.mid(indent_of(text)));
}

// Python reads text files with universal newlines.
QStringList split_lines(const QString& text) {
    static const QRegularExpression line_break(QStringLiteral("\r\n|\r|\n"));
    return text.split(line_break);
}

// A header is "[" at the start of the line, then the name up to the line's last "]";
// whatever follows that "]" is ignored.
std::optional<QString> section_header(const QString& content) {
    if (!content.startsWith(QLatin1Char('[')))
        return std::nullopt;
    const int close = content.lastIndexOf(QLatin1Char(']'));
    if (close < 2)
        return std::nullopt;
    return content.mid(1, close - 1);
}

bool is_comment(const QString& content) {
    return content.startsWith(QLatin1Char('#')) || content.startsWith(QLatin1Char(';'));
}

// A name from the file as a reason quotes it: a whole line of it would not fit a window.
QString shortened(const QString& name) {
    constexpr int LONGEST = 40;
    return name.size() > LONGEST ? name.left(LONGEST - 1) + QChar(0x2026) : name;
}

std::nullopt_t refuse(IniError* error, int line, const QString& reason) {
    if (error)
        *error = {line, reason};
    return std::nullopt;
}

} // namespace

std::optional<IniSections> parse_ini(const QString& text, IniError* error) {
    const QString default_section = QLatin1String(INI_DEFAULT_SECTION);
    QHash<QString, QHash<QString, QStringList>> value_lines;
    QSet<QString> sections_seen;
    QSet<QPair<QString, QString>> keys_seen;
    std::optional<QString> section; // none before the first header
    QString key;                    // the key that an indented line continues, if any
    int key_indent = 0;

    const QStringList lines = split_lines(text);
    for (int number = 1; number <= lines.size(); ++number) {
        const QString& line = lines[number - 1];
        const QString content = strip(line);
        // A comment neither belongs to a value nor ends one.
        if (is_comment(content))
            continue;
        if (content.isEmpty()) {
            if (section && !key.isEmpty())
                value_lines[*section][key].append(QString());
            continue;
        }
        const int indent = indent_of(line);
        if (section && !key.isEmpty() && indent > key_indent) {
            value_lines[*section][key].append(content);
            continue;
        }
        key_indent = indent;
        if (const std::optional<QString> name = section_header(content)) {
            // DEFAULT may come back; its keys may not.
            if (*name != default_section && sections_seen.contains(*name))
                return refuse(
                    error, number,
                    QStringLiteral("the section [%1] is given twice").arg(shortened(*name)));
            sections_seen.insert(*name);
            section = *name;
            value_lines[*section];
            key.clear();
            continue;
        }
        if (!section)
            return refuse(error, number,
                          QStringLiteral("a setting before the first [section] line"));
        const int equals = content.indexOf(QLatin1Char('='));
        const int colon = content.indexOf(QLatin1Char(':'));
        const int delimiter = equals < 0 || (colon >= 0 && colon < equals) ? colon : equals;
        if (delimiter == 0)
            return refuse(error, number, QStringLiteral("a value without a key"));
        if (delimiter < 0)
            return refuse(error, number,
                          QStringLiteral("neither a [section] line nor a \"key = value\" line"));
        key = strip_end(content.left(delimiter)).toLower();
        if (keys_seen.contains({*section, key}))
            return refuse(error, number,
                          QStringLiteral("the key \"%1\" is given twice in [%2]")
                              .arg(shortened(key), shortened(*section)));
        keys_seen.insert({*section, key});
        value_lines[*section][key] = QStringList{strip(content.mid(delimiter + 1))};
    }

    // Trailing empty lines of a value are dropped, inner ones kept.
    IniSections sections;
    for (auto section_it = value_lines.cbegin(); section_it != value_lines.cend(); ++section_it) {
        QHash<QString, QString>& values = sections[section_it.key()];
        for (auto it = section_it->cbegin(); it != section_it->cend(); ++it)
            values.insert(it.key(), strip_end(it->join(QLatin1Char('\n'))));
    }
    return sections;
}

QString format_ini_value(const QString& value) {
    return split_lines(value).join(QStringLiteral("\n\t"));
}
