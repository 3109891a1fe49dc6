/*
 * Words the direction line after a confirmed stop. The motions reported at the stop become a
 * baseline, and follow() shows a plain stop until a report differs from it.
 */
#include "ui/direction_after_stop.h"

#include "indi/motion.h"

namespace {

QStringList reported_motions(const MountState& mount) {
    QStringList moving;
    // The fixed axis order makes equal motions give equal lists, which follow() relies on when it
    // compares.
    for (const MotionAxis axis : {MotionAxis::NorthSouth, MotionAxis::WestEast}) {
        if (const std::optional<Motion> motion = mount.moving(axis))
            moving << motion_text(*motion);
    }
    return moving;
}

} // namespace

DirectionLine direction_after_stop(const MountState& mount, bool in_control_mode) {
    const QStringList moving = reported_motions(mount);
    if (!moving.isEmpty()) {
        return {QStringLiteral("MOVING ") + moving.join(QStringLiteral(" + ")) +
                    QStringLiteral("\nReported by the mount, not sent from here."),
                true};
    }
    // A release during control mode says "(Stop)" as the worker's reports always did.
    return {in_control_mode ? QStringLiteral("STOPPED (Stop)") : QStringLiteral("STOPPED"), false};
}

void DirectionAfterStop::stop_confirmed(const MountState& mount) {
    stale_ = reported_motions(mount);
    fresh_ = false;
}

DirectionLine DirectionAfterStop::follow(const MountState& mount, bool in_control_mode) {
    // One differing report is enough until the next stop: after a baseline of north, an empty
    // report and then north again raise the alarm.
    if (!fresh_ && reported_motions(mount) != stale_)
        fresh_ = true;
    return direction_after_stop(fresh_ ? mount : MountState(), in_control_mode);
}
