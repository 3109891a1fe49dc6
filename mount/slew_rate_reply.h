#pragma once

// Reads the mount's slew-rate definition out of whatever the INDI server sent back.

#include <QString>
#include <QStringList>

inline constexpr char SLEW_RATE_PROPERTY[] = "TELESCOPE_SLEW_RATE";

struct SlewRateReply {
    enum class Outcome {
        NotFound,  // no slew-rate definition in the text
        Malformed, // found, but not well-formed XML; `error` says why
        Found,
    };
    Outcome outcome = Outcome::NotFound;
    QString error;
    QStringList names;
    QStringList labels;
    int on_index = -1; // position of the last member that is on, or -1
};

// True once `buffer` holds the end of a switch definition, so reading can stop.
// Only the last `new_bytes` bytes (and the tag's length before them) are searched.
bool reply_is_complete(const QByteArray& buffer, int new_bytes);

// Finds the first `defSwitchVector` named TELESCOPE_SLEW_RATE in `text` and reads its
// members. Members without a name are left out: nothing could select them.
SlewRateReply parse_slew_rate_reply(const QString& text);
