/*
 * Sits between clients and a server on loopback and makes one connection late: the first client
 * accepted has its bytes kept back, while later ones are relayed both ways as they come. One
 * thread accepts and gives each connection a thread of its own. Held bytes go upstream once the
 * client has ended its stream and the hold time is over, or are dropped if the client resets
 * first. The threads share one eventfd, written at destruction and never read, so it stays
 * readable and breaks every poll.
 */
#include "tests/support/indi/holding_relay.h"

#include "tests/support/indi/recording_indi_server.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// A connected socket's descriptor, closed on every path out.
class Descriptor {
public:
    explicit Descriptor(int fd)
        : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int get() const { return fd_; }
    // Closes with a reset, passing a client's reset on to the server.
    void reset() {
        // Lingering for zero seconds makes close() send a reset and discard unsent data, where a
        // plain close would end the stream in order.
        const linger abortive{1, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
        ::close(fd_);
        // Keeps the destructor from closing the number again, which another thread may have been
        // given since.
        fd_ = -1;
    }

private:
    int fd_;
};

int connect_to(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in address = loopback_address(port);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
        return fd;
    ::close(fd);
    return -1;
}

// One send() may take only part of the data, so it repeats until all is taken. MSG_NOSIGNAL turns
// a write to a closed peer into an error return instead of a SIGPIPE that would end the process.
bool send_all(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t sent = ::send(fd, data, size, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            return false;
        data += sent;
        size -= static_cast<size_t>(sent);
    }
    return true;
}

enum class Passed { Data, End, Reset };

// Passes on what has come from `from` to `to`; its end becomes the end of what `to` is sent.
Passed pass_on(int from, int to) {
    char chunk[4096];
    const ssize_t got = ::recv(from, chunk, sizeof chunk, 0);
    if (got > 0) {
        send_all(to, chunk, static_cast<size_t>(got));
        return Passed::Data;
    }
    if (got == 0) {
        ::shutdown(to, SHUT_WR);
        return Passed::End;
    }
    // An interrupted read counts as Data, so the caller just polls again; other errors are treated
    // as a reset.
    return errno == EINTR ? Passed::Data : Passed::Reset;
}

} // namespace

HoldingRelay::HoldingRelay(int upstream_port, std::chrono::milliseconds hold)
    : upstream_port_(upstream_port)
    , hold_(hold) {
    listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = loopback_address(0);
    socklen_t length = sizeof address;
    if (::bind(listen_fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        ::listen(listen_fd_, SOMAXCONN) != 0) {
        ::close(listen_fd_);
        throw std::runtime_error("HoldingRelay: cannot listen on 127.0.0.1");
    }
    // Port 0 let the kernel choose, so the number is known only after getsockname. Listening
    // starts before the thread does, so a client may connect as soon as the constructor returns.
    port_ = ntohs(address.sin_port);
    quit_fd_ = ::eventfd(0, EFD_CLOEXEC);
    acceptor_ = std::thread([this] { accept_connections(); });
}

HoldingRelay::~HoldingRelay() {
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(quit_fd_, &one, sizeof one);
    // The acceptor is joined first because it alone adds to connections_; after that the list can
    // be walked without a lock. The descriptors are closed last, when no thread polls them.
    acceptor_.join();
    for (std::thread& connection : connections_)
        connection.join();
    ::close(quit_fd_);
    ::close(listen_fd_);
}

// False means the relay is being destroyed and the caller must return. True with *revents at 0
// means the timeout ran out. A negative fd is skipped by poll, leaving just the quit event and the
// timeout.
bool HoldingRelay::wait_readable(int fd, short events, int timeout_ms, short* revents) const {
    for (;;) {
        pollfd entries[2] = {{quit_fd_, POLLIN, 0}, {fd, events, 0}};
        const int ready = ::poll(entries, 2, timeout_ms);
        if (ready < 0 && errno == EINTR)
            continue;
        *revents = entries[1].revents;
        return entries[0].revents == 0;
    }
}

void HoldingRelay::accept_connections() {
    for (bool first = true;;) {
        short revents = 0;
        if (!wait_readable(listen_fd_, POLLIN, -1, &revents))
            return;
        const int client_fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client_fd < 0)
            continue;
        if (first)
            connections_.emplace_back([this, client_fd] { hold(client_fd); });
        else
            connections_.emplace_back([this, client_fd] { relay(client_fd); });
        first = false;
    }
}

void HoldingRelay::hold(int client_fd) {
    Descriptor client(client_fd);
    // Counted from the start of this thread, not from the client's last byte.
    const auto due = Clock::now() + hold_;
    std::string bytes;
    bool ended = false;   // the client's end has come, in order
    bool reset = false;   // the client reset the connection
    bool watching = true; // whether anything more can come from the client
    while (!reset) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(due - Clock::now());
        if (left.count() <= 0 && ended)
            break;
        // After its end only an error can come: the reset of a client that gave up.
        short revents = 0;
        // With a hold of 300 ms and an end at 50 ms, it waits about 250 ms more, asking for no
        // events since poll reports errors regardless. If the end has not come by 300 ms, it waits
        // without limit, and forwarding starts as soon as the end arrives.
        if (!wait_readable(watching ? client.get() : -1, ended ? 0 : POLLIN,
                           left.count() > 0 ? static_cast<int>(left.count()) : -1, &revents))
            return;
        if (revents == 0)
            continue;
        if (ended) {
            // The kernel keeps a reset that comes after the end as the socket's error.
            int error = 0;
            socklen_t length = sizeof error;
            ::getsockopt(client.get(), SOL_SOCKET, SO_ERROR, &error, &length);
            reset = error != 0;
            // The ended or failed socket could keep poll returning at once, so it is left out for
            // the rest of the hold.
            watching = false; // either way, nothing more can come
            continue;
        }
        char chunk[4096];
        const ssize_t got = ::recv(client.get(), chunk, sizeof chunk, 0);
        if (got > 0)
            bytes.append(chunk, static_cast<size_t>(got));
        else if (got == 0)
            ended = true;
        else if (errno != EINTR)
            reset = true;
    }
    if (reset) {
        held_ = Held::Dropped;
        return;
    }

    // Delivered late, as the path finally lets it through, and acknowledged by the server.
    Descriptor upstream(connect_to(upstream_port_));
    if (upstream.get() < 0 || !send_all(upstream.get(), bytes.data(), bytes.size()))
        return;
    ::shutdown(upstream.get(), SHUT_WR);
    // The server's answers are read and thrown away; its close shows that it is done with the
    // bytes. Until then held_ is not set to Forwarded.
    for (;;) {
        short revents = 0;
        if (!wait_readable(upstream.get(), POLLIN, -1, &revents))
            return;
        char chunk[4096];
        const ssize_t got = ::recv(upstream.get(), chunk, sizeof chunk, 0);
        if (got == 0 || (got < 0 && errno != EINTR))
            break;
    }
    held_ = Held::Forwarded;
}

void HoldingRelay::relay(int client_fd) {
    Descriptor client(client_fd);
    Descriptor upstream(connect_to(upstream_port_));
    if (upstream.get() < 0) {
        // With no server to reach, the client sees a reset rather than an orderly end.
        client.reset();
        return;
    }
    bool from_client = true;
    bool from_upstream = true;
    // Each direction ends by itself: after a client's end of stream, the server's remaining
    // answers still get through. A side that has ended is polled as -1, or its end would be
    // reported again and again.
    while (from_client || from_upstream) {
        pollfd entries[3] = {{quit_fd_, POLLIN, 0},
                             {from_client ? client.get() : -1, POLLIN, 0},
                             {from_upstream ? upstream.get() : -1, POLLIN, 0}};
        if (::poll(entries, 3, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (entries[0].revents != 0)
            return;
        if (entries[1].revents != 0) {
            const Passed passed = pass_on(client.get(), upstream.get());
            if (passed == Passed::Reset) {
                upstream.reset();
                return;
            }
            from_client = passed != Passed::End;
        }
        if (entries[2].revents != 0) {
            const Passed passed = pass_on(upstream.get(), client.get());
            if (passed == Passed::Reset) {
                client.reset();
                return;
            }
            from_upstream = passed != Passed::End;
        }
    }
}
