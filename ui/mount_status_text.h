#pragma once

// What the window's status lines say about the link and the mount, worked out from the
// link's snapshot apart from any widget. Every text that came from the server is already
// shortened; the labels show it as plain text.

#include "mount/mount_snapshot.h"

#include <QString>
#include <QStringList>
#include <chrono>
#include <optional>

struct StatusLine {
    QString text;
    QString style;
};

struct MountStatusText {
    StatusLine link;        // the session and the mount's condition: "Mount: ready", "Mount: —"
    QString position;       // "RA 05h 34m 32s   Dec +22° 00′ 52″   Pier side: East", or empty
    QString position_fault; // why a coordinate is shown as "—", or empty
    QString driver_message; // the driver's last words
    StatusLine tracking;    // "Tracking: ON" / "Tracking: OFF" / "Tracking: —"
    QString slew_rate;      // the mount's current rate, "Guide pulses", or "—"
};

// With a live session the link line has the round trip beside the mount's condition
// ("Mount: ready (host:7624)   Link: 23 ms"), and above both the warning while the link is
// poor.
MountStatusText describe_mount(const MountSnapshot& snapshot);

// "Link: 23 ms", or "Link: —" before anything is measured.
QString round_trip_text(std::optional<std::chrono::milliseconds> round_trip);
// Why the link is poor, in words ("Poor link: round trip 640 ms"); empty while it is good.
QString poor_link_text(const LinkHealthReport& health);

// "East" or "West"; empty where the mount reports no side.
QString pier_side_text(PierSide side);

// The tracking line for a mount that tracks, does not, or has not said.
StatusLine tracking_line(std::optional<bool> tracking);

// Right ascension in hours, wrapped into 0-24 h, and declination in degrees, as a hand
// controller shows them. A value that cannot be a coordinate is shown as "—": one that is
// not finite, a declination beyond ±90°, a right ascension more than a turn outside 0-24 h.
QString sky_position_text(const SkyPosition& position);
// One line naming the values of `position` shown as "—", or empty when there are none.
QString sky_position_fault(const SkyPosition& position);
