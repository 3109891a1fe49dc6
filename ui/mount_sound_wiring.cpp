/*
 * Joins the link's signals to the slots of the sounds. Most pass straight through with their
 * arguments; two lambdas translate first, a rate's label into its index and a health report into
 * one of two calls. Call it once for a pair: a second call would connect everything again, and
 * each report would reach its slot twice.
 */
#include "ui/mount_sound_wiring.h"

#include "mount/mount_link.h"
#include "sound/mount_sounds.h"

void connect_mount_sounds(const MountLink& link, MountSounds& sounds) {
    // The lambdas below run long after this call has returned, so they hold these pointers by
    // value.
    const MountLink* from = &link;
    MountSounds* to = &sounds;
    QObject::connect(from, &MountLink::direction_changed, to, &MountSounds::move_confirmed);
    QObject::connect(from, &MountLink::move_failed, to, &MountSounds::move_failed);
    QObject::connect(from, &MountLink::move_limit_reached, to, &MountSounds::move_limit_reached);
    QObject::connect(from, &MountLink::stop_unconfirmed, to, &MountSounds::stop_unconfirmed);
    QObject::connect(from, &MountLink::stop_confirmed, to, &MountSounds::stop_confirmed);
    QObject::connect(from, &MountLink::tracking_changed, to, &MountSounds::tracking_changed);
    QObject::connect(from, &MountLink::tracking_failed, to, &MountSounds::tracking_failed);
    // The rate's place in the mount's list, which the link's report names by its label.
    QObject::connect(from, &MountLink::slew_rate_changed, to, [from, to](const QString& label) {
        // The list is read when the report arrives. A label that is not in it gives -1, passed on
        // as it is.
        to->rate_changed(from->snapshot().rates().list.labels.indexOf(label));
    });
    QObject::connect(from, &MountLink::slew_rate_failed, to, &MountSounds::slew_rate_failed);
    QObject::connect(from, &MountLink::lock_changed, to, &MountSounds::lock_changed);
    QObject::connect(from, &MountLink::refused_while_locked, to,
                     &MountSounds::refused_while_locked);
    QObject::connect(from, &MountLink::focus_step_failed, to, &MountSounds::focus_step_failed);
    QObject::connect(from, &MountLink::link_health_changed, to,
                     [to](const LinkHealthReport& health) {
                         // Every health report ends in one of the two calls, also when the verdict
                         // is the same as last time.
                         if (health.poor())
                             to->link_turned_poor();
                         else
                             to->link_good_again();
                     });
}
