/*
 * Listens on a loopback port and runs one caller-supplied script per accepted connection. The
 * constructor binds and starts the accepting thread, which gives each connection a thread of its
 * own and a descriptor that closes when the script returns. Scripts call back into send_all(),
 * drain() and hold(). The accept loop, send_all() and hold() watch stopping_, so the destructor
 * can set it and then join the threads.
 */
#include "tests/support/indi/scripted_indi_server.h"

#include "tests/support/indi/recording_indi_server.h"

#include <QtGlobal>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

namespace {

// The longest a waiting loop sleeps before it looks at stopping_ again, which bounds the
// destructor's wait for an idle thread.
constexpr int POLL_MS = 20;

} // namespace

ScriptedIndiServer::ScriptedIndiServer(Script script)
    : script_(std::move(script))
    , listen_fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0)) {
    sockaddr_in address = loopback_address(0);
    socklen_t length = sizeof address;
    if (::bind(listen_fd_.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listen_fd_.get(), 16) != 0 ||
        ::getsockname(listen_fd_.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0)
        qFatal("the scripted server cannot listen");
    port_ = ntohs(address.sin_port);
    // Started last, since the thread uses the listening socket and a script may ask for port_.
    acceptor_ = std::thread([this] { accept_loop(); });
}

ScriptedIndiServer::~ScriptedIndiServer() {
    stopping_ = true;
    // The acceptor goes first: once it has ended, nothing adds to connections_ while the loop
    // below walks it.
    acceptor_.join();
    for (std::thread& connection : connections_)
        connection.join();
}

void ScriptedIndiServer::accept_loop() {
    while (!stopping_) {
        pollfd entry{listen_fd_.get(), POLLIN, 0};
        if (::poll(&entry, 1, POLL_MS) <= 0)
            continue;
        const int fd = ::accept4(listen_fd_.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0)
            continue;
        ++accepted_;
        std::lock_guard<std::mutex> lock(mutex_);
        connections_.emplace_back([this, fd] {
            ScopedFd owned(fd);
            script_(fd, *this);
        });
    }
}

bool ScriptedIndiServer::send_all(int fd, const QByteArray& bytes) const {
    int sent = 0;
    while (sent < bytes.size()) {
        if (stopping_)
            return false;
        const ssize_t written = ::send(fd, bytes.constData() + sent,
                                       static_cast<size_t>(bytes.size() - sent), MSG_NOSIGNAL);
        if (written > 0) {
            sent += static_cast<int>(written);
            continue;
        }
        // A full send buffer or an interrupted call is no failure: the loop waits for room and
        // tries again.
        if (written < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            return false;
        pollfd entry{fd, POLLOUT, 0};
        ::poll(&entry, 1, POLL_MS);
    }
    return true;
}

bool ScriptedIndiServer::drain(int fd) const {
    char dropped[4096];
    for (;;) {
        const ssize_t got = ::recv(fd, dropped, sizeof dropped, 0);
        if (got == 0)
            return false;
        // Having nothing to read for now still counts as a client that is there.
        if (got < 0)
            return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
    }
}

void ScriptedIndiServer::hold(int fd) const {
    while (!stopping_ && drain(fd)) {
        pollfd entry{fd, POLLIN, 0};
        ::poll(&entry, 1, POLL_MS);
    }
}
