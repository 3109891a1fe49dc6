#pragma once

// The way of sending the mount's INDI commands (indi/indi_commands.h) that needs nothing
// but the server: each message over a connection of its own, counted as delivered once the
// server has read it; and the read-backs on such a connection, of the motion state and of
// the server's devices. The live session sends the same messages; this way is its fallback,
// which the confirmed stop takes when the session does not confirm it in time. Every call
// blocks until the server has the message or a time-out has passed; MountClient owns it and
// runs it on its owner's thread (or beside the session), and a stop breaks it off through
// the interrupt descriptor.

#include "indi/motion.h"
#include "indi/mount_answer.h"
#include "indi/tcp_socket.h"

#include <QString>
#include <QStringList>
#include <chrono>

class EkosMountProxy {
public:
    // Each connect, write and wait for the server's close on a connection of its own.
    static constexpr std::chrono::milliseconds SOCKET_TIMEOUT{1000};
    // Reading back the motion state: the server answers from the driver at once.
    static constexpr double MOTION_REPLY_WINDOW = 2.0;
    // Listing the server's devices: every driver answers at once with its definitions.
    static constexpr double DEVICE_LIST_WINDOW = 2.0;
    static constexpr int RECEIVE_SIZE = 4096;
    // What a listing keeps: names beyond it are left out (but counted), except the device
    // the proxy is pointed at.
    static constexpr int MAX_LISTED_DEVICES = 32;
    // How many names a listing counts at most: past it, the count says "at least".
    static constexpr int MAX_COUNTED_DEVICES = 100000;

    explicit EkosMountProxy(QString indi_host = QStringLiteral("127.0.0.1"), int indi_port = 7624,
                            QString device_name = QStringLiteral("Skywatcher Alt-Az"));
    virtual ~EkosMountProxy() = default;

    EkosMountProxy(const EkosMountProxy&) = delete;
    EkosMountProxy& operator=(const EkosMountProxy&) = delete;

    // Where the commands go; used on the sending thread only.
    void set_endpoint(const QString& host, int port, const QString& device_name);
    QString indi_host() const { return indi_host_; }
    int indi_port() const { return indi_port_; }
    QString device_name() const { return device_name_; }

    // While `fd` is readable every call fails at once, Interrupted.
    void set_interrupt_fd(int fd) { interrupt_fd_ = fd; }
    int interrupt_fd() const { return interrupt_fd_; }

    // Opens a connection, writes the whole text, ends our side and waits for the server to
    // close its own, which it does once it has read and passed on everything: Delivered
    // then; else Failed, with one line on standard error that says why, or Interrupted, and
    // nothing of it can arrive later. On a failure the connection is reset, so that nothing
    // of this message can reach the server after a later one. Virtual so that tests can
    // record what would be sent.
    virtual MountAnswer send_indi_command(const QString& xml_command);

    MountAnswer move(Motion motion);
    // Both axes off, each half on a connection of its own, north-south first; the second
    // goes out even if the first failed. Delivered when the server has both.
    MountAnswer stop();
    // The driver's own abort: ends every motion without touching tracking.
    MountAnswer abort_motion();

    // Reads both motion properties back from the mount, and with `timed_guide` (a mount
    // that defines them) both timed guide properties too; the axes in `moved` are those
    // that may have been moving, whose stop only their own Idle or Ok confirms
    // (MountState::stop_state): Confirmed, Moving, GuidePulse (both axes off, but a timed
    // guide pulse still runs), Refused (the driver's Alert on an axis that may have been
    // moving, its switches Off as the stop asked), NoAnswer or Interrupted. Virtual for the
    // same tests.
    virtual MountAnswer read_motion_state(MotionAxes moved = MotionAxes::both(),
                                          bool timed_guide = false);

    // The devices the server has, by the definitions it sends to a client that asks for
    // everything.
    struct DeviceList {
        QStringList devices;
        int device_count = 0; // how many the server has, those left out included
        SocketResult result;  // why the list may be short
    };
    DeviceList list_devices();

private:
    QString indi_host_;
    int indi_port_;
    QString device_name_;
    int interrupt_fd_ = -1;
};
