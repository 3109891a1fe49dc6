#pragma once

// The yardstick for the stop: a minimal INDI client that keeps one connection open, as a
// plain persistent client does, with TCP_NODELAY, subscribed to the mount. It writes the
// stop's two halves as two messages and waits for the driver's own Off of the moving axis,
// scanning the stream for it and for nothing else. The driver tells every client of every
// change, so what came before a command (another client's move and stop) is dropped first.

#include <QByteArray>
#include <QString>
#include <chrono>

class PersistentIndiClient {
public:
    PersistentIndiClient() = default;
    ~PersistentIndiClient();
    PersistentIndiClient(const PersistentIndiClient&) = delete;
    PersistentIndiClient& operator=(const PersistentIndiClient&) = delete;

    // Connects to 127.0.0.1:`port`, subscribes to `device` and reads its first definitions.
    bool open(int port, const QString& device);
    // West on; true once the driver has it Busy.
    bool move_west(std::chrono::milliseconds limit);
    // Both halves of the stop, then the driver's Off for MOTION_WEST: true when it came.
    bool stop(std::chrono::milliseconds limit);
    // Reads the driver's stream, counting its messages and doing nothing else with them,
    // until `other_fd` has something to read; false once the server has gone.
    bool follow_until_readable(int other_fd);
    // The messages follow_until_readable() has read.
    long messages_followed() const { return messages_followed_; }

private:
    bool send(const QByteArray& bytes);
    // Drops what the driver has said so far, read or still waiting on the socket.
    void drop_what_came();
    // Reads until a setSwitchVector of TELESCOPE_MOTION_WE whose MOTION_WEST is `state`.
    bool wait_for_west(const char* state, std::chrono::milliseconds limit);

    int fd_ = -1;
    QByteArray device_;
    QByteArray pending_;
    long messages_followed_ = 0;
};
