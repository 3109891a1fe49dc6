#pragma once

// Slew-rate lists and replies that several tests share: the mount link's default list
// and the definition Debian's telescope simulator sends, line breaks and all.

#include <QByteArray>
#include <QStringList>

inline const QStringList DEFAULT_RATE_NAMES = {"SLEW_GUIDE", "SLEW_CENTERING", "SLEW_FIND",
                                               "SLEW_MAX"};
inline const QStringList DEFAULT_RATE_LABELS = {"1x (Guide)", "2x (Centering)", "3x (Find)",
                                                "4x (Max)"};
inline const QStringList SIMULATOR_RATE_NAMES = {"1x", "2x", "3x", "4x"};
inline const QStringList SIMULATOR_RATE_LABELS = {"Guide", "Centering", "Find", "Max"};

inline const QByteArray SIMULATOR_SLEW_RATE_REPLY =
    R"(<defSwitchVector device="Telescope Simulator" name="TELESCOPE_SLEW_RATE" label="Slew Rate" group="Motion Control" state="Idle" perm="rw" rule="OneOfMany" timeout="0" timestamp="2024-01-01T00:00:00">
    <defSwitch name="1x" label="Guide">
Off
    </defSwitch>
    <defSwitch name="2x" label="Centering">
Off
    </defSwitch>
    <defSwitch name="3x" label="Find">
On
    </defSwitch>
    <defSwitch name="4x" label="Max">
Off
    </defSwitch>
</defSwitchVector>
)";

// A slew-rate definition of device "M" with the given `defSwitch` elements.
inline QByteArray slew_rate_definition(const QByteArray& members) {
    return R"(<defSwitchVector device="M" name="TELESCOPE_SLEW_RATE">)" + members +
           "</defSwitchVector>\n";
}
