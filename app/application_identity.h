#pragma once

// Who the program is to Qt and to the desktop: its name and version, which --version, the
// usage and the settings folder read, and the name of its desktop entry, which is the
// window's app id on Wayland, by which the desktop finds its icon and its menu entry.

#include <QString>

extern const QString APPLICATION_ID;

// Sets all three; may come before the QApplication exists.
void set_application_identity();
