#pragma once

// What the focus link found when a start pointed it at a focuser: whether control may begin
// with it, and if not, why.

#include <QMetaType>
#include <QString>

struct FocuserCheck {
    enum class Outcome {
        Ready,         // there, connected, and it can be moved
        Unreachable,   // no session with its server: `error` says why
        UnknownDevice, // the server has no device of that name
        NotConnected,  // the driver is not connected to the focuser
        NotAFocuser,   // the device has none of the focuser's move properties
        ServerFault,   // the server sent nothing that can be followed: `error` says what
    };
    Outcome outcome = Outcome::Unreachable;
    QString server; // host:port
    QString device;
    QString error;
};

Q_DECLARE_METATYPE(FocuserCheck)
