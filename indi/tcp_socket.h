#pragma once

// An IPv4 TCP client socket whose every blocking step has its own time-out and can be
// broken off from another thread. The descriptor is closed when the object goes away, on
// every path.

#include <QByteArray>
#include <QString>
#include <chrono>

// The outcome of one step of a socket, the transport's one word for it: done (for a receive:
// bytes came), the peer closed its side (a receive), out of time (for a receive that does
// not wait: nothing has come), failed with the system's words, or broken off.
struct SocketResult {
    enum class Status { Done, Closed, TimedOut, Failed, Interrupted };
    Status status = Status::Done;
    QString error;

    static SocketResult failed(QString error) { return {Status::Failed, std::move(error)}; }
    static SocketResult interrupted();
    static SocketResult timed_out();
    bool done() const { return status == Status::Done; }
    bool was_interrupted() const { return status == Status::Interrupted; }
};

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

    // While `fd` is readable every wait of this socket ends at once, interrupted: how the
    // mount link drops a step when a stop has to go first.
    void set_interrupt_fd(int fd) { interrupt_fd_ = fd; }

    // An empty host means 0.0.0.0, which Linux routes to the local machine. A host name's
    // lookup is bounded by `timeout` too, and so is the connect itself.
    SocketResult connect_to(const QString& host, int port, Milliseconds timeout);

    // Writes every byte, or fails once `timeout` has passed in all.
    SocketResult write_all(const QByteArray& data, Milliseconds timeout);

    // Ends our side of the stream: the peer reads its end after everything written.
    SocketResult shutdown_write();

    // Reads, and drops, whatever comes until the peer closes its side; fails when that
    // takes longer than `timeout` in all.
    SocketResult read_to_end(Milliseconds timeout);

    // Appends up to `max_bytes` to `buffer`; waits at most `timeout` for them to come.
    SocketResult receive(QByteArray* buffer, int max_bytes, Milliseconds timeout);
    // Appends whatever has come, up to `max_bytes`, without waiting: TimedOut, with no words,
    // when nothing has.
    SocketResult receive_now(QByteArray* buffer, int max_bytes);
    // Waits until there is something to read (Done), `deadline` passes (TimedOut), or the
    // interrupt descriptor or `wake_fd` is readable (Interrupted), whether or not the socket
    // is too.
    SocketResult wait_readable(std::chrono::steady_clock::time_point deadline, int wake_fd = -1);

    // For a connection that lives on: small messages leave at once, each read is acknowledged
    // at once, and a lost segment of a stream that carries few is resent without the usual
    // doubling of the wait.
    void tune_for_live_session();

    void close();
    // Closes with a reset: what the kernel still holds to send is dropped, and the peer
    // gets nothing more of this connection, not even after a retransmission.
    void abort();
    bool is_open() const { return fd_ >= 0; }
    int fd() const { return fd_; }

private:
    // The one translation of the platform's wait: `wake_fd` readable breaks it off too.
    SocketResult wait_for(short events, std::chrono::steady_clock::time_point deadline,
                          int wake_fd = -1);

    int fd_ = -1;
    int interrupt_fd_ = -1;
    bool quick_ack_ = false;
};
