#pragma once

// A server on 127.0.0.1 that plays one scripted behaviour on every connection it accepts,
// each on a thread of its own: for servers that break the rules the way no real INDI
// server should (flooding, falling silent, closing after its definitions, sending what is
// not INDI). The script runs until it returns or the server goes; it should check
// `stopping()` between its writes.

#include "tests/support/indi/scoped_fd.h"

#include <QByteArray>
#include <atomic>
#include <functional>
#include <list>
#include <mutex>
#include <thread>

class ScriptedIndiServer {
public:
    // Called with the connection's descriptor, non-blocking; it is closed after the return.
    using Script = std::function<void(int fd, ScriptedIndiServer& server)>;

    explicit ScriptedIndiServer(Script script);
    ~ScriptedIndiServer();
    ScriptedIndiServer(const ScriptedIndiServer&) = delete;
    ScriptedIndiServer& operator=(const ScriptedIndiServer&) = delete;

    int port() const { return port_; }
    int accepted_count() const { return accepted_.load(); }
    bool stopping() const { return stopping_.load(); }

    // For scripts: writes all of `bytes` (false once the client is gone or the server
    // stops), and reads and drops what the client sent (false once it has closed).
    bool send_all(int fd, const QByteArray& bytes) const;
    bool drain(int fd) const;
    // Drains the connection until the server stops or the client closes.
    void hold(int fd) const;

private:
    void accept_loop();

    Script script_;
    ScopedFd listen_fd_;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<int> accepted_{0};
    std::mutex mutex_;
    std::list<std::thread> connections_;
    std::thread acceptor_;
};
