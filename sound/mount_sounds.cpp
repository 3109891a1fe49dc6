/*
 * Each slot for a report turns it into at most one cue from mount_tones and posts it to player_,
 * which does the rest on its own thread. The class keeps no other state, so it does not remember
 * what it last sounded.
 */
#include "sound/mount_sounds.h"

#include "sound/mount_tones.h"

MountSounds::MountSounds(bool muted, int volume, QObject* parent)
    : QObject(parent)
    , player_(muted, volume) {}

void MountSounds::move_confirmed() {
    player_.post(mount_tones::move_confirmed());
}

void MountSounds::move_failed(const QString&, const QString& reason) {
    if (!reason.isEmpty())
        player_.post(mount_tones::refusal());
}

void MountSounds::stop_unconfirmed() {
    player_.post(mount_tones::stop_alarm());
}

void MountSounds::stop_confirmed() {
    player_.post(mount_tones::stop_confirmed());
}

void MountSounds::tracking_changed(bool is_tracking) {
    player_.post(mount_tones::tracking(is_tracking));
}

void MountSounds::tracking_failed(bool, const QString& reason) {
    if (!reason.isEmpty())
        player_.post(mount_tones::refusal());
}

void MountSounds::rate_changed(int index) {
    // Index 0 is a real rate with one pip, so only negative values are held back.
    if (index >= 0)
        player_.post(mount_tones::rate(index));
}

void MountSounds::slew_rate_failed(const QString&, const QString& reason) {
    if (!reason.isEmpty())
        player_.post(mount_tones::refusal());
}

void MountSounds::driver_alert() {
    // Same kind as a refused command, so the newer of the two makes the older stale.
    player_.post(mount_tones::refusal());
}

void MountSounds::set_muted(bool muted) {
    player_.set_muted(muted);
}

void MountSounds::set_volume(int volume) {
    player_.set_volume(volume);
}
