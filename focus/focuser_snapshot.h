#pragma once

// The window's copy of what the focus link knows of the focuser.

#include "focus/focuser_reading.h"

#include <QMetaType>
#include <QString>

struct FocuserSnapshot {
    enum class Link { None, Connecting, Connected, Down };
    Link link = Link::None;
    QString server; // host:port
    QString device;
    QString link_error;
    FocuserReading focuser;
    // The driver's last words about the focuser.
    QString message;
};

Q_DECLARE_METATYPE(FocuserSnapshot)
