#pragma once

// The mount's reports as sounds, so that the observer at the eyepiece hears what the mount
// really did (the tones: sound/mount_tones.h). Its slots take MountLink's signals as they
// are (ui/mount_sound_wiring connects them). Each slot returns at once: the sounds play on a
// thread of their own (TonePlayer). Without a sound device the program goes on as before,
// silent, after one line on standard error.
//
//   MountLink::direction_changed  -> move_confirmed
//   MountLink::move_failed        -> move_failed
//   MountLink::move_limit_reached -> move_limit_reached
//   MountLink::stop_unconfirmed   -> stop_unconfirmed
//   MountLink::stop_confirmed     -> stop_confirmed
//   MountLink::tracking_changed   -> tracking_changed
//   MountLink::tracking_failed    -> tracking_failed
//   MountLink::slew_rate_changed  -> rate_changed(the rate's index in the mount's list)
//   MountLink::slew_rate_failed   -> slew_rate_failed
//   MountLink::lock_changed       -> lock_changed
//   MountLink::refused_while_locked -> refused_while_locked
//   MountLink::focus_step_failed  -> focus_step_failed (the stand-in: no focuser)
//   FocusLink::focus_moved        -> focus_moved
//   FocusLink::focus_step_failed  -> focus_step_failed
//   FocusLink::focus_at_limit     -> focus_at_limit
//   FocusLink::focus_abort_failed -> focus_step_failed
//   MountLink::link_health_changed -> link_turned_poor / link_good_again (by its report)
//   MountLink::direction_mismatch -> wrong_direction (by the window, for a note it shows)
//   an alert in the mount's state  -> driver_alert (by the window, once a look finds new ones)
//   (stop_under_way has no sound: what matters is how the stop ends.)

#include "sound/sound_cue.h"
#include "sound/tone_player.h"

#include <QObject>
#include <QString>

class MountSounds : public QObject {
    Q_OBJECT

public:
    static constexpr int DEFAULT_VOLUME = 70;

    // Opens the sound device at once unless muted. `volume` from 0 to 100.
    explicit MountSounds(bool muted = false, int volume = DEFAULT_VOLUME,
                         QObject* parent = nullptr);

public slots:
    void move_confirmed();
    // Only a refusal (a non-empty reason) sounds; a move that never reached the mount
    // did nothing to it.
    void move_failed(const QString& text, const QString& reason);
    // The hold was overridden: heard as a refusal, before the stop's own tone.
    void move_limit_reached();
    // Starts the alarm, which repeats until a stop or a move is confirmed.
    void stop_unconfirmed();
    void stop_confirmed();
    void tracking_changed(bool is_tracking);
    void tracking_failed(bool was_tracking, const QString& reason);
    // `index` in the mount's list of rates, from 0 (MountState's SlewRates::current); a
    // negative one has no sound.
    void rate_changed(int index);
    void slew_rate_failed(const QString& label, const QString& reason);
    // The driver reports an alert (a property of the mount gone to Alert).
    void driver_alert();
    void lock_changed(bool locked);
    void refused_while_locked();
    // A notch of the wheel did not reach the focuser, or the focuser refused it.
    void focus_step_failed(const QString& reason);
    // The focuser confirmed a move of `steps` (+ out, - in).
    void focus_moved(int steps);
    // A move past either end of the focuser, refused before it was sent.
    void focus_at_limit(const QString& reason);
    // A move went the other way than the user meant.
    void wrong_direction();
    // The link's health changed.
    void link_turned_poor();
    void link_good_again();

    void set_muted(bool muted);
    bool muted() const { return muted_; }
    // From 0 (silent) to 100; applies from the next sound.
    void set_volume(int volume);

signals:
    // A sound was handed to the player (muted or not): what a test of the wiring hears.
    void cue_posted(SoundCue::Kind kind);

private:
    void post(SoundCue cue);

    bool muted_;
    TonePlayer player_;
};
