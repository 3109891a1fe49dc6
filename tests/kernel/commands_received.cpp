/*
 * Flattens the "new..." elements a fake server has received into three parallel lists, so that one
 * index in commands, connections and devices speaks of the same element, and defines lines in that
 * same format for tests to compare with.
 */
#include "tests/kernel/commands_received.h"

CommandsReceived commands_received(const FakeMountServer& server) {
    CommandsReceived seen;
    for (const FakeMountServer::Received& element : server.received()) {
        if (!element.kind.startsWith(QLatin1String("new")))
            continue;
        QStringList parts{element.name};
        for (const FakeMountServer::Member& member : element.members)
            parts << member.name + QLatin1Char('=') + member.value.trimmed();
        seen.commands << parts.join(QLatin1Char(' '));
        seen.connections << element.connection;
        seen.devices << element.device;
    }
    return seen;
}

namespace command {
// Members are listed in the order sent, so these lines check order as well as values: in a move,
// the switch turned on comes first.
const QString MOVE_WEST = QStringLiteral("TELESCOPE_MOTION_WE MOTION_WEST=On MOTION_EAST=Off");
const QString MOVE_EAST = QStringLiteral("TELESCOPE_MOTION_WE MOTION_EAST=On MOTION_WEST=Off");
const QString STOP_NS = QStringLiteral("TELESCOPE_MOTION_NS MOTION_NORTH=Off MOTION_SOUTH=Off");
const QString STOP_WE = QStringLiteral("TELESCOPE_MOTION_WE MOTION_WEST=Off MOTION_EAST=Off");
const QString TRACKING_ON = QStringLiteral("TELESCOPE_TRACK_STATE TRACK_ON=On TRACK_OFF=Off");
} // namespace command
