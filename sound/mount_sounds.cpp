/*
 * Turns each report into a cue from mount_tones and passes it through post(), the one way to the
 * player. The slots hold no state between reports; they only choose the cue, or none where a
 * reason is empty or an index negative. Muting and volume go straight to the player.
 */
#include "sound/mount_sounds.h"

#include "sound/mount_tones.h"

#include <utility>

MountSounds::MountSounds(bool muted, int volume, QObject* parent)
    : QObject(parent)
    , muted_(muted)
    , player_(muted, volume) {}

void MountSounds::post(SoundCue cue) {
    // Read before the move below, after which `cue` may no longer be relied on; the signal still
    // needs its kind.
    const SoundCue::Kind kind = cue.kind;
    player_.post(std::move(cue));
    emit cue_posted(kind);
}

void MountSounds::move_confirmed() {
    post(mount_tones::move_confirmed());
}

void MountSounds::move_failed(const QString&, const QString& reason) {
    if (!reason.isEmpty())
        post(mount_tones::refusal());
}

void MountSounds::move_limit_reached() {
    post(mount_tones::refusal());
}

void MountSounds::stop_unconfirmed() {
    post(mount_tones::stop_alarm());
}

void MountSounds::stop_confirmed() {
    post(mount_tones::stop_confirmed());
}

void MountSounds::tracking_changed(bool is_tracking) {
    post(mount_tones::tracking(is_tracking));
}

void MountSounds::tracking_failed(bool, const QString& reason) {
    if (!reason.isEmpty())
        post(mount_tones::refusal());
}

void MountSounds::rate_changed(int index) {
    if (index >= 0)
        post(mount_tones::rate(index));
}

void MountSounds::slew_rate_failed(const QString&, const QString& reason) {
    if (!reason.isEmpty())
        post(mount_tones::refusal());
}

void MountSounds::driver_alert() {
    post(mount_tones::refusal());
}

void MountSounds::lock_changed(bool locked) {
    post(mount_tones::lock(locked));
}

void MountSounds::refused_while_locked() {
    post(mount_tones::refused_while_locked());
}

void MountSounds::focus_step_failed(const QString&) {
    post(mount_tones::focus_refused());
}

void MountSounds::focus_moved(int steps) {
    // Only the direction is passed on, not the distance: 5 and 50 give the same cue, -5 the other
    // one, and 0 would count with the negative steps.
    post(mount_tones::focus_moved(steps > 0));
}

void MountSounds::focus_at_limit(const QString&) {
    post(mount_tones::focus_at_limit());
}

void MountSounds::wrong_direction() {
    post(mount_tones::wrong_direction());
}

void MountSounds::link_turned_poor() {
    post(mount_tones::link_poor());
}

void MountSounds::link_good_again() {
    post(mount_tones::link_good_again());
}

void MountSounds::set_muted(bool muted) {
    // The player has its own setting, so both change together; otherwise muted() would answer
    // something other than what the player was told.
    muted_ = muted;
    player_.set_muted(muted);
}

void MountSounds::set_volume(int volume) {
    player_.set_volume(volume);
}
