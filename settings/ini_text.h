#pragma once

// INI text read and written the way Python's configparser does it with RawConfigParser
// defaults, the library that wrote the settings files users already have.

#include <QHash>
#include <QString>
#include <optional>

// Section name -> (key in lower case -> value). Keys of a `DEFAULT` section are kept under
// that name, as configparser keeps them apart from every other section.
using IniSections = QHash<QString, QHash<QString, QString>>;

inline constexpr char INI_DEFAULT_SECTION[] = "DEFAULT";

// Where configparser stopped reading, for the user: the line (from 1) and why.
struct IniError {
    int line = 0;
    QString reason;
};

// Nothing when configparser would refuse the text: a line before the first section
// header, a line that is neither header nor key line, a key without a name, a section
// given twice, or a key given twice in one section. Then `error`, if given, says which.
std::optional<IniSections> parse_ini(const QString& text, IniError* error = nullptr);

// A value as it goes after "key = ": every line break becomes a line break and a tab, so
// parse_ini reads the further lines back as continuation lines of the same value.
QString format_ini_value(const QString& value);
