#pragma once

// Reads the mount's slew-rate definition out of whatever the INDI server sent back.

#include "mount/switch_definition.h"

#include <QString>
#include <QStringList>

inline constexpr char SLEW_RATE_PROPERTY[] = "TELESCOPE_SLEW_RATE";

struct SlewRateReply {
    using Outcome = SwitchDefinition::Outcome;
    Outcome outcome = Outcome::NotFound;
    QString error;
    QStringList names;
    QStringList labels;
    int on_index = -1; // position of the last member that is on, or -1
};

// Finds the first `defSwitchVector` named TELESCOPE_SLEW_RATE in `text` and reads its
// members. Members without a name are left out: nothing could select them.
SlewRateReply parse_slew_rate_reply(const QString& text);
