#pragma once

// A TCP relay on 127.0.0.1 in front of an INDI server, playing a lossy path for the first
// connection only: it holds that connection's bytes back for a while, as a link holds
// data it is still retransmitting, and passes them on afterwards only if the client ended
// the connection in order. If the client reset it meanwhile, the bytes are dropped, as
// TCP drops what is still queued on a reset connection. Every later connection is relayed
// at once, both ways, ends included.

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

class HoldingRelay {
public:
    enum class Held { Pending, Forwarded, Dropped };

    HoldingRelay(int upstream_port, std::chrono::milliseconds hold);
    ~HoldingRelay();
    HoldingRelay(const HoldingRelay&) = delete;
    HoldingRelay& operator=(const HoldingRelay&) = delete;

    int port() const { return port_; }
    // What became of the first connection's bytes.
    Held held() const { return held_; }

private:
    void accept_connections();
    void hold(int client_fd);
    void relay(int client_fd);
    // Waits for `fd` to be readable, at most `timeout_ms` (-1: no limit); false when the
    // relay is being destroyed.
    bool wait_readable(int fd, short events, int timeout_ms, short* revents) const;

    const int upstream_port_;
    const std::chrono::milliseconds hold_;
    int listen_fd_ = -1;
    int port_ = 0;
    int quit_fd_ = -1; // an eventfd that ends every thread's wait
    std::atomic<Held> held_{Held::Pending};
    std::vector<std::thread> connections_; // the acceptor's own until it ends
    std::thread acceptor_;
};
