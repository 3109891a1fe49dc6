#pragma once

// A rig the user has started control with: the INDI server and the devices on it that the
// start named. The settings keep the last few, the newest first, for the window to offer.

#include <QString>
#include <QVector>

struct Rig {
    QString host;
    int port = 0;
    QString mount;
    QString focuser; // empty: none
};

// The same rig: host names compared without regard to case, as DNS compares them; INDI
// device names exactly, as the server does.
bool operator==(const Rig& a, const Rig& b);
bool operator!=(const Rig& a, const Rig& b);

inline constexpr int MAX_REMEMBERED_RIGS = 10;
// The longest name DNS allows.
inline constexpr int MAX_RIG_HOST_CHARS = 253;
// Twice INDI's own limit for a device name: any real device fits, and no file can fill the
// window's list with pages of text.
inline constexpr int MAX_RIG_DEVICE_CHARS = 128;

// A rig worth keeping and offering: a host, a port from 1 to 65535 and a mount, each name
// within its length and printable throughout (no line break, no control or format
// character that would make the list read other than it is).
bool is_rememberable(const Rig& rig);

// What may be kept of `rigs`, in their order: those worth keeping, each once (its first,
// newest place), at most MAX_REMEMBERED_RIGS.
QVector<Rig> rigs_to_keep(const QVector<Rig>& rigs);

// `rigs` after a start with `rig`: it comes first, and nowhere else.
QVector<Rig> with_rig_first(const QVector<Rig>& rigs, const Rig& rig);
