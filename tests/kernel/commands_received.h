#pragma once

// What the clients of a FakeMountServer commanded, in short, for the window tests in the
// guest: each new*Vector as "TELESCOPE_MOTION_WE MOTION_WEST=On MOTION_EAST=Off", in the
// order the server read them. Queries and pings are left out: the session asks those on its
// own time.

#include "tests/support/indi/fake_mount_server.h"

#include <QSet>
#include <QString>
#include <QStringList>

struct CommandsReceived {
    QStringList commands;
    // The connections they came on: the live session's alone, or the fallback's too.
    QSet<int> connections;
    QSet<QString> devices;
};

CommandsReceived commands_received(const FakeMountServer& server);

namespace command {
extern const QString MOVE_WEST;
extern const QString MOVE_EAST;
// The stop's two halves, written at once on the session, north-south first.
extern const QString STOP_NS;
extern const QString STOP_WE;
extern const QString TRACKING_ON;
} // namespace command
