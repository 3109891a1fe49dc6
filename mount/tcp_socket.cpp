/*
 * Keeps one non-blocking IPv4 socket and waits for it in poll(), so that a deadline or the
 * interrupt descriptor can end a step. A successful connect_to comes first: it races up to two
 * attempts and leaves the winner in fd_, which the other calls use. Writing and draining try the
 * system call and wait only when it would block, while receive waits first. Each of these three
 * sets one deadline for all its waits. Failures come back as text through `error`, which must
 * point to a string.
 */
#include "mount/tcp_socket.h"

#include "mount/host_lookup.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <system_error>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

QString describe(int error_number) {
    return QString::fromStdString(std::generic_category().message(error_number));
}

} // namespace

TcpSocket::~TcpSocket() {
    close();
}

TcpSocket::TcpSocket(TcpSocket&& other) noexcept
    : fd_(other.fd_)
    , interrupt_fd_(other.interrupt_fd_)
    , interrupted_(other.interrupted_) {
    // The moved-from object gives up the descriptor; otherwise both destructors would close the
    // same number, which might by then belong to something else.
    other.fd_ = -1;
}

TcpSocket& TcpSocket::operator=(TcpSocket&& other) noexcept {
    if (this != &other) {
        // The connection held so far is closed first, or its descriptor would leak when
        // overwritten.
        close();
        fd_ = other.fd_;
        interrupt_fd_ = other.interrupt_fd_;
        interrupted_ = other.interrupted_;
        other.fd_ = -1;
    }
    return *this;
}

void TcpSocket::close() {
    if (fd_ >= 0)
        ::close(fd_);
    // With -1 here a second close does nothing, as when the destructor runs after abort().
    fd_ = -1;
}

void TcpSocket::abort() {
    if (fd_ < 0)
        return;
    // Linger switched on with zero seconds makes close() send a reset and discard unsent data,
    // where a plain close would go on sending it in the background.
    const linger reset{1, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    close();
}

TcpSocket::Wait TcpSocket::wait_for(short events, Clock::time_point deadline, QString* error) {
    for (;;) {
        // Worked out afresh on each round, so that signals cannot stretch the wait past the
        // deadline.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd entries[2] = {{fd_, events, 0}, {interrupt_fd_, POLLIN, 0}};
        // Clamped at 0 because a negative time-out would make poll() wait without end. A deadline
        // already past still gets one look, so a socket that is ready then counts as ready.
        const int ready = ::poll(entries, interrupt_fd_ >= 0 ? 2 : 1,
                                 static_cast<int>(std::max<long long>(0, left.count())));
        // Looked at before the socket's own events: when both are ready, the interrupt wins.
        if (ready > 0 && entries[1].revents != 0 && interrupt_fd_ >= 0) {
            interrupted_ = true;
            *error = describe(ECANCELED);
            return Wait::Failed;
        }
        // Errors and hang-ups count as ready too; the caller's next send or recv finds out which
        // it was.
        if (ready > 0)
            return Wait::Ready;
        if (ready == 0) {
            *error = describe(ETIMEDOUT);
            return Wait::TimedOut;
        }
        if (errno != EINTR) {
            *error = describe(errno);
            return Wait::Failed;
        }
    }
}

bool TcpSocket::connect_to(const QString& host, int port, Milliseconds timeout, QString* error) {
    close();
    // Writes and reads leave an earlier mark standing; a new connect clears it.
    interrupted_ = false;
    if (port < 0 || port > 65535) {
        *error = QStringLiteral("port must be 0-65535");
        return false;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    if (host.isEmpty()) {
        address.sin_addr.s_addr = htonl(INADDR_ANY);
    } else {
        const LookupOutcome found =
            lookup_ipv4(host, timeout, interrupt_fd_, &address.sin_addr, error);
        if (found == LookupOutcome::Interrupted)
            interrupted_ = true;
        if (found != LookupOutcome::Found)
            return false;
    }

    // The kernel sends a lost SYN again only after a second, the whole of this step's time:
    // on a lossy link a second attempt beside the first, a moment later, is what gets
    // through. The first to connect is kept; the other is reset.
    const auto started = Clock::now();
    // Counted from after the lookup, so the name and the connect may each use the whole time-out:
    // with 1000 ms, about 2000 ms together.
    const auto deadline = started + timeout;
    const auto second_due = started + SECOND_ATTEMPT_AFTER;
    int attempts[2] = {-1, -1};
    // Counts the attempts started, not those still open, so a failed second one is not tried
    // again.
    int made = 0;
    // Resets and closes each open attempt except `kept`, or both for -1. The kept slot is emptied
    // as well, since fd_ owns that descriptor from then on.
    const auto drop_all_but = [&attempts](int kept) {
        for (int& fd : attempts) {
            if (fd >= 0 && fd != kept) {
                const linger reset{1, 0};
                ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
                ::close(fd);
            }
            fd = -1;
        }
    };
    const auto begin_attempt = [&]() -> bool {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            *error = describe(errno);
            return false;
        }
        attempts[made++] = fd;
        // A non-blocking connect normally reports EINPROGRESS here, and the poll loop below learns
        // the result.
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 ||
            errno == EINPROGRESS)
            return true;
        *error = describe(errno);
        ::close(fd);
        attempts[made - 1] = -1;
        return false;
    };

    if (!begin_attempt())
        return false;
    for (;;) {
        const auto now = Clock::now();
        if (made == 1 && now >= second_due && now < deadline)
            begin_attempt(); // a failure to start it leaves the first to go on
        // With a time-out of 1000 ms the first wait ends at 250 ms to start the second attempt,
        // and the next may last the other 750.
        const auto wake = made == 1 ? std::min(second_due, deadline) : deadline;
        // poll() skips negative descriptors, so an unused attempt or a missing interrupt
        // descriptor can keep its place.
        pollfd entries[3] = {
            {attempts[0], POLLOUT, 0}, {attempts[1], POLLOUT, 0}, {interrupt_fd_, POLLIN, 0}};
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(wake - now);
        const int ready =
            ::poll(entries, 3, static_cast<int>(std::max<long long>(0, left.count())));
        if (ready < 0 && errno != EINTR) {
            *error = describe(errno);
            drop_all_but(-1);
            return false;
        }
        if (ready > 0 && entries[2].revents != 0) {
            interrupted_ = true;
            *error = describe(ECANCELED);
            drop_all_but(-1);
            return false;
        }
        for (int i = 0; ready > 0 && i < 2; ++i) {
            if (entries[i].revents == 0)
                continue;
            int status = 0;
            socklen_t length = sizeof status;
            // An event says only that the attempt has ended; SO_ERROR tells whether it connected
            // or why it failed.
            if (::getsockopt(attempts[i], SOL_SOCKET, SO_ERROR, &status, &length) != 0)
                status = errno;
            if (status == 0) {
                fd_ = attempts[i];
                drop_all_but(fd_);
                return true;
            }
            *error = describe(status);
            ::close(attempts[i]);
            attempts[i] = -1;
        }
        // A refusal is an answer: nobody listens there, and a second SYN would hear the same.
        if (attempts[0] < 0 && attempts[1] < 0)
            return false;
        // Checked after the events, so a connection that completes just as time runs out is still
        // kept.
        if (Clock::now() >= deadline) {
            *error = describe(ETIMEDOUT);
            drop_all_but(-1);
            return false;
        }
    }
}

bool TcpSocket::write_all(const QByteArray& data, Milliseconds timeout, QString* error) {
    const auto deadline = Clock::now() + timeout;
    const char* next = data.constData();
    size_t left = static_cast<size_t>(data.size());
    while (left > 0) {
        // MSG_NOSIGNAL: a server that has gone away must fail the write, not kill the program.
        const ssize_t written = ::send(fd_, next, left, MSG_NOSIGNAL);
        if (written >= 0) {
            // The kernel may take only part of the data; the rest goes out on the next round.
            // Empty data succeeds without a send.
            next += written;
            left -= static_cast<size_t>(written);
            continue;
        }
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            *error = describe(errno);
            return false;
        }
        if (wait_for(POLLOUT, deadline, error) != Wait::Ready)
            return false;
    }
    return true;
}

// Only the sending side ends, so read_to_end can still wait for the peer to close.
bool TcpSocket::shutdown_write(QString* error) {
    if (::shutdown(fd_, SHUT_WR) == 0)
        return true;
    *error = describe(errno);
    return false;
}

bool TcpSocket::read_to_end(Milliseconds timeout, QString* error) {
    const auto deadline = Clock::now() + timeout;
    char dropped[4096];
    for (;;) {
        const ssize_t got = ::recv(fd_, dropped, sizeof dropped, 0);
        if (got == 0)
            return true;
        if (got > 0 || errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            *error = describe(errno);
            return false;
        }
        if (wait_for(POLLIN, deadline, error) != Wait::Ready)
            return false;
    }
}

TcpSocket::Received TcpSocket::receive(QByteArray* buffer, int max_bytes, Milliseconds timeout,
                                       QString* error) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        switch (wait_for(POLLIN, deadline, error)) {
        case Wait::Ready:
            break;
        case Wait::TimedOut:
            return Received::TimedOut;
        case Wait::Failed:
            return Received::Failed;
        }
        // The buffer grows by the most that may come and is then cut to what came: 100 bytes held
        // and 300 received leave 400. On an error or a close it ends as it was.
        const int old_size = buffer->size();
        buffer->resize(old_size + max_bytes);
        const ssize_t got =
            ::recv(fd_, buffer->data() + old_size, static_cast<size_t>(max_bytes), 0);
        buffer->resize(old_size + static_cast<int>(std::max<ssize_t>(0, got)));
        if (got > 0)
            return Received::Data;
        if (got == 0)
            return Received::Closed;
        // A wake-up without data goes back to waiting, on the same deadline.
        if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) {
            *error = describe(errno);
            return Received::Failed;
        }
    }
}
