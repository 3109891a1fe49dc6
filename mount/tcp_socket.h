#pragma once

// An IPv4 TCP client socket whose every blocking step has its own time-out. The
// descriptor is closed when the object goes away, on every path.

#include <QByteArray>
#include <QString>
#include <chrono>

class TcpSocket {
public:
    using Milliseconds = std::chrono::milliseconds;
    // When a connect has not been answered by then, a second one starts beside it.
    static constexpr Milliseconds SECOND_ATTEMPT_AFTER{250};

    TcpSocket() = default;
    ~TcpSocket();
    TcpSocket(TcpSocket&& other) noexcept;
    TcpSocket& operator=(TcpSocket&& other) noexcept;
    TcpSocket(const TcpSocket&) = delete;
    TcpSocket& operator=(const TcpSocket&) = delete;

    // While `fd` is readable every wait of this socket ends at once, failed and marked
    // interrupted: how the mount link drops a step when a stop has to go first.
    void set_interrupt_fd(int fd) { interrupt_fd_ = fd; }
    bool interrupted() const { return interrupted_; }

    // An empty host means 0.0.0.0, which Linux routes to the local machine. A host name's
    // lookup is bounded by `timeout` too, and so is the connect itself.
    bool connect_to(const QString& host, int port, Milliseconds timeout, QString* error);

    // Writes every byte, or fails once `timeout` has passed in all.
    bool write_all(const QByteArray& data, Milliseconds timeout, QString* error);

    // Ends our side of the stream: the peer reads its end after everything written.
    bool shutdown_write(QString* error);

    // Reads, and drops, whatever comes until the peer closes its side; fails when that
    // takes longer than `timeout` in all.
    bool read_to_end(Milliseconds timeout, QString* error);

    enum class Received { Data, Closed, TimedOut, Failed };
    // Appends up to `max_bytes` to `buffer`; waits at most `timeout` for them to come.
    Received receive(QByteArray* buffer, int max_bytes, Milliseconds timeout, QString* error);

    void close();
    // Closes with a reset: what the kernel still holds to send is dropped, and the peer
    // gets nothing more of this connection, not even after a retransmission.
    void abort();
    bool is_open() const { return fd_ >= 0; }

private:
    enum class Wait { Ready, TimedOut, Failed };
    Wait wait_for(short events, std::chrono::steady_clock::time_point deadline, QString* error);

    int fd_ = -1;
    int interrupt_fd_ = -1;
    bool interrupted_ = false;
};
