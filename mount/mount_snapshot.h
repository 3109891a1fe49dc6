#pragma once

// The window's copy of what the link knows: the state of the session with the server and
// the mount as its driver last told it.

#include "indi/mount_state.h"
#include "mount/hand_rates.h"
#include "mount/link_health.h"

#include <QMetaType>
#include <QString>
#include <chrono>
#include <optional>

enum class LinkStatus {
    NoServer,     // no start has named a server yet
    Connecting,   // the session is being opened
    Connected,    // the session follows the mount
    Reconnecting, // the session failed and is opened again (with back-off); `link_error` says why
    Unreachable,  // the server has not answered yet; tried again (with back-off); `link_error` says
                  // why
};

struct MountSnapshot {
    LinkStatus link = LinkStatus::NoServer;
    QString server; // host:port
    QString link_error;
    MountState mount;
    // The link has chosen the "Guide pulses" step of the rates.
    bool guide_pulses = false;
    // The session's smoothed round trip, once measured, and the link's health by it and
    // by the stops.
    std::optional<std::chrono::milliseconds> round_trip;
    LinkHealthReport health;

    // The rates the wheel steps through, with the current one.
    HandRates rates() const { return hand_rates(mount, guide_pulses); }
};

Q_DECLARE_METATYPE(MountSnapshot)
