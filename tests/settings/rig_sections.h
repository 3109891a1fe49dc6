#pragma once

// Rigs as a settings file holds them, written out by hand for the tests that read them back:
// each value as given, broken or not.

#include <QByteArray>

// The section of the rig at `place`, as a save writes it.
inline QByteArray rig_section(int place, const QByteArray& host, const QByteArray& port,
                              const QByteArray& mount) {
    return "[Rig " + QByteArray::number(place) + "]\nhost = " + host + "\nport = " + port +
           "\nmount = " + mount + "\nfocuser = \n\n";
}

// Rigs at places `first` to `last`, each its own: 10.0.0.N, port 7600 + N, "Mount N".
inline QByteArray numbered_rigs(int first, int last) {
    QByteArray text;
    for (int place = first; place <= last; ++place)
        text += rig_section(place, "10.0.0." + QByteArray::number(place),
                            QByteArray::number(7600 + place), "Mount " + QByteArray::number(place));
    return text;
}
