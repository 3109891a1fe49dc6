#pragma once

// What of the link's knowledge the window shows, so that the link announces a change only
// where the window would show it otherwise: the mount's coordinates to the second (right
// ascension in seconds of time, declination in seconds of arc, as the window writes them)
// and not its horizontal ones, the round trip and the link's health in whole milliseconds.
// Any other change of the mount or the link is shown. The mount reports its coordinates
// several times a second, most of them within the second the window shows.

#include "mount/mount_snapshot.h"

#include <chrono>
#include <optional>

class ShownChange {
public:
    using Milliseconds = std::chrono::milliseconds;

    // Whether the mount, the round trip and the health, after the session's `changes`
    // (MountState's bits, IndiSession's), show otherwise than those the window was last
    // given.
    bool shows_otherwise(const MountState& mount, std::optional<Milliseconds> round_trip,
                         const LinkHealthReport& health, unsigned changes) const;
    // The window is given these.
    void given(const MountState& mount, std::optional<Milliseconds> round_trip,
               const LinkHealthReport& health);

private:
    std::optional<SkyPosition> position_;
    std::optional<Milliseconds> round_trip_;
    LinkHealthReport health_;
};
