#pragma once

// The window's copy of what the link knows: the state of the session with the server and
// the mount as its driver last told it.

#include "mount/hand_rates.h"
#include "mount/mount_state.h"

#include <QMetaType>
#include <QString>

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

    // The rates the wheel steps through, with the current one.
    HandRates rates() const { return hand_rates(mount, guide_pulses); }
};

Q_DECLARE_METATYPE(MountSnapshot)
