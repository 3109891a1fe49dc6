#pragma once

// Which of the link's reports the observer hears, wired in one place: each to its sound in
// MountSounds. Two sounds follow what the window shows rather than a report, and the window
// plays them where it shows it: the note of a wrong direction (a late report of another
// period, server or mount is not heard) and an alert the driver raised since the window's
// last look at the mount.

class MountLink;
class MountSounds;

// Connected after the window's own slots for the same reports, so that each sound goes out
// with the window already saying what it means.
void connect_mount_sounds(const MountLink& link, MountSounds& sounds);
