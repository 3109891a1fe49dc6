#pragma once

// What the direction line says once the mount has confirmed a stop: "STOPPED", or, where
// the mount reports motion again (another client, or its driver's own doing), which way it
// moves, as an alarm.

#include "indi/mount_state.h"

#include <QString>
#include <QStringList>

struct DirectionLine {
    QString text;
    bool alarm = false;
};

DirectionLine direction_after_stop(const MountState& mount, bool in_control_mode);

// The same from a confirmed stop on, as the session's reports come. The session may still
// hold the motion it reported before the stop reached it (the stop was confirmed on a
// connection of its own, or the session is stalled): that report is stale, and only a
// report that differs from it tells that the mount moves again.
class DirectionAfterStop {
public:
    void stop_confirmed(const MountState& mount);
    DirectionLine follow(const MountState& mount, bool in_control_mode);

private:
    QStringList stale_;
    bool fresh_ = false;
};
