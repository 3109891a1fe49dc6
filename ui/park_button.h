#pragma once

// What the button beside the mount line offers for the mount's park, worked out from the
// link's snapshot and what the window has asked that has had no answer yet. No widget in it.

#include "mount/mount_snapshot.h"

#include <QString>
#include <optional>

struct ParkButton {
    enum class Action {
        Hidden,   // no live mount, or one without a park
        Unpark,   // parked, or its park not known
        Park,     // unparked: asks first
        StopPark, // on the way to the park position, or a park asked: Escape does the same
        Wait,     // an unpark under way: shown, not clickable
    };
    Action action = Action::Hidden;
    QString text;

    bool operator==(const ParkButton& other) const {
        return action == other.action && text == other.text;
    }
};

// `asked`: a park (true) or an unpark (false) the window asked for that the link has not
// answered yet.
ParkButton park_button(const MountSnapshot& snapshot, std::optional<bool> asked);
