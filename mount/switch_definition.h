#pragma once

// Reads one switch property's definition (`defSwitchVector`) out of whatever an INDI
// server sent back: its device, and its members with their labels and states.

#include <QString>
#include <QStringList>
#include <QVector>

struct SwitchDefinition {
    enum class Outcome {
        NotFound,  // no definition of the property in the text
        Malformed, // found, but not well-formed XML; `error` says why
        Found,
    };
    Outcome outcome = Outcome::NotFound;
    QString error;
    QString device;
    // Members without a name are left out: nothing could select them.
    QStringList names;
    QStringList labels; // the name where the label is missing or empty
    QVector<bool> on;   // the member's text is "on", whatever its case and spacing
};

// The first `defSwitchVector` in `text` whose opening tag holds name="`property`", from its
// start to the end of the first closing tag after it.
SwitchDefinition parse_switch_definition(const QString& text, const QString& property);

// True once `buffer` holds the end of a switch definition, so reading can stop.
// Only the last `new_bytes` bytes (and the tag's length before them) are searched.
bool reply_is_complete(const QByteArray& buffer, int new_bytes);
