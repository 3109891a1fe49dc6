#pragma once

// What each report of the mount sounds like, made to be told apart by ear at the eyepiece
// in the dark: pitches between 330 and 1320 Hz (clear on small speakers and never shrill),
// pure tones, and each sound its own rhythm as well as its own pitch.
//
// clang-format off
//   report                  tones (Hz x ms, pause ms)         why
//   move confirmed          1320x50                           short and high: "going", like a
//                                                             hand box's key beep
//   stop confirmed          440x90                            short and low: "stopped"
//   stop not confirmed      1047x70 698x70 1047x70 698x70,    the only sound that repeats, and
//   (the alarm)             pauses 20; again every second     the only warble: a siren
//                           until a move or stop is confirmed
//   refused, driver alert   330x220, 80, 330x220              the lowest and longest, twice:
//                                                             a firm "no"
//   tracking on             523x80, 40, 784x80                rising fifth: "on"
//   tracking off            784x80, 40, 523x80                falling fifth: "off"
//   rate at place p         p pips of 880x40, 80 apart        counted, not recalled: needs no
//   (from 1)                                                  ear for pitch, for any number
//                                                             of rates
//   stop under way          nothing                           what matters is how it ends
//   locked                  988x60, 30, 659x60, 30, 440x140   three falling, the last long:
//                                                             a door shut
//   unlocked                440x60, 30, 659x60, 30, 988x140   the same rising: opened again
//   refused while locked    330x60                            the refusal's "no", once and
//                                                             short: heard at every bump
//                                                             without drowning the sky
//   wrong direction         659x100, 40, 988x100, 40, 659x100 up and back down: "there and
//                                                             back", the way it went
//   link turned poor        988x110 740x110 494x220,          three falling steps, the last
//                           pauses 40                         held: "slowing down"
//   link good again         494x50, 40, 740x50                two quick rising steps, the
//                                                             poor one's start: a soft "back"
//   focuser moved out       1175x25                           a detent's click, high for out
//   focuser moved in        587x25                            the same, an octave lower for in
//   focus refused           392x120, 40, 330x160              falling, shorter than the mount's
//                                                             "no": the focuser's own
//   focuser at its end      659x40, 30, 659x40, 30, 659x40    three knocks: the end stop
// clang-format on
//
// Every sound ends with a pause of its own, so that two in a row stay two.

#include "sound/sound_cue.h"

#include <chrono>

namespace mount_tones {

constexpr std::chrono::milliseconds ALARM_PERIOD{1000};

SoundCue move_confirmed();
SoundCue stop_confirmed();
SoundCue stop_alarm();
SoundCue refusal();
SoundCue tracking(bool is_tracking);
// `index` counts from 0, as the mount's list of rates does; the sound has index + 1 pips.
SoundCue rate(int index);
// The lock against bumps on or off, and a press or the wheel it kept from the mount.
SoundCue lock(bool locked);
SoundCue refused_while_locked();
SoundCue wrong_direction();
SoundCue link_poor();
SoundCue link_good_again();
// A focuser move the driver confirmed, outward or inward; one it refused; one refused
// before it was sent, at either end of the focuser's range.
SoundCue focus_moved(bool outward);
SoundCue focus_refused();
SoundCue focus_at_limit();

} // namespace mount_tones
