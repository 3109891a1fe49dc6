#pragma once

// What the link found when a start of control mode pointed it at a server and a mount:
// whether control may begin, and if not, why, with what the window needs to say so.

#include <QMetaType>
#include <QString>
#include <QStringList>
#include <chrono>
#include <optional>

class MountClient;

struct MountCheck {
    enum class Outcome {
        Ready,         // the mount is there, connected, and can be moved by hand
        Unreachable,   // no session with the server: `error` says why
        UnknownDevice, // the server has no such device; `devices` are those it has
        NotConnected,  // the driver is not connected to the mount
        NotAMount,     // the device has no motion properties
        ServerFault,   // the server was reached but sent what cannot be followed, or
                       // nothing at all: `error` says which
    };
    Outcome outcome = Outcome::Unreachable;
    QString server; // host:port
    QString device;
    QString error;
    QStringList devices;
    int device_count = 0;  // how many the server has: `devices` may list only some
    QString devices_error; // why the server's devices could not be listed, if they could not
};

Q_DECLARE_METATYPE(MountCheck)

// The check of a start, on `client` already pointed at the server and mount, within `limit`:
// opens the session where it is down, waits for the mount's first definitions and, where
// nothing of the mount came, lists the server's devices to tell a slow mount from none.
// Nothing when broken off.
std::optional<MountCheck> check_mount(MountClient& client, std::chrono::milliseconds limit);
