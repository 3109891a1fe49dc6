#pragma once

// An IPv4 TCP client socket whose every blocking step has its own time-out. The
// descriptor is closed when the object goes away, on every path.

#include <QByteArray>
#include <QString>
#include <chrono>

class TcpSocket {
public:
    using Milliseconds = std::chrono::milliseconds;

    TcpSocket() = default;
    ~TcpSocket();
    TcpSocket(TcpSocket&& other) noexcept;
    TcpSocket& operator=(TcpSocket&& other) noexcept;
    TcpSocket(const TcpSocket&) = delete;
    TcpSocket& operator=(const TcpSocket&) = delete;

    // An empty host means 0.0.0.0, which Linux routes to the local machine. Host names go
    // through the system resolver, which these time-outs do not bound.
    bool connect_to(const QString& host, int port, Milliseconds timeout, QString* error);

    // Writes every byte, or fails once `timeout` has passed in all.
    bool write_all(const QByteArray& data, Milliseconds timeout, QString* error);

    enum class Received { Data, Closed, TimedOut, Failed };
    // Appends up to `max_bytes` to `buffer`; waits at most `timeout` for them to come.
    Received receive(QByteArray* buffer, int max_bytes, Milliseconds timeout, QString* error);

    void close();
    bool is_open() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};
