/*
 * Makes a non-blocking IPv4 stream look blocking to its caller, within a time limit. connect_to()
 * leaves the connected descriptor in fd_; write_all() and read_to_end() then try the system call
 * and wait when the kernel has no room or no data, while receive() waits first and reads after.
 * Reads and writes wait in wait_for(), which also watches the interrupt descriptor.
 * tune_for_live_session() sets quick_ack_, which receive_now() acts on and close() clears, so it
 * has to follow each connect_to().
 */
#include "indi/tcp_socket.h"

#include "indi/host_lookup.h"
#include "platform/interruptible_wait.h"
#include "platform/system_error_text.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

void reset_and_close(int fd) {
    // Linger on with zero seconds turns the close into a reset: unsent data is discarded instead
    // of being delivered behind an ordinary end of stream.
    const linger reset{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    ::close(fd);
}

} // namespace

SocketResult SocketResult::interrupted() {
    return {Status::Interrupted, system_error_text(ECANCELED)};
}

SocketResult SocketResult::timed_out() {
    return {Status::TimedOut, system_error_text(ETIMEDOUT)};
}

TcpSocket::~TcpSocket() {
    close();
}

TcpSocket::TcpSocket(TcpSocket&& other) noexcept
    : fd_(other.fd_)
    , interrupt_fd_(other.interrupt_fd_)
    , quick_ack_(other.quick_ack_) {
    // Ownership moves with the descriptor: with -1 left here, the other object's destructor closes
    // nothing.
    other.fd_ = -1;
}

TcpSocket& TcpSocket::operator=(TcpSocket&& other) noexcept {
    if (this != &other) {
        // The connection held so far would leak if its descriptor were overwritten unclosed; the
        // self-check above keeps this from closing the very one being moved.
        close();
        fd_ = other.fd_;
        interrupt_fd_ = other.interrupt_fd_;
        quick_ack_ = other.quick_ack_;
        other.fd_ = -1;
    }
    return *this;
}

void TcpSocket::close() {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    // The next connection starts without quick ACKs until it is tuned itself. interrupt_fd_ stays,
    // since it belongs to the caller and serves later connections too.
    quick_ack_ = false;
}

void TcpSocket::abort() {
    if (fd_ >= 0)
        reset_and_close(fd_);
    fd_ = -1;
    quick_ack_ = false;
}

void TcpSocket::tune_for_live_session() {
    const int on = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    quick_ack_ = true;
#ifdef TCP_THIN_LINEAR_TIMEOUTS
    ::setsockopt(fd_, IPPROTO_TCP, TCP_THIN_LINEAR_TIMEOUTS, &on, sizeof on);
#endif
}

SocketResult TcpSocket::wait_for(short events, Clock::time_point deadline, int wake_fd) {
    pollfd entries[2] = {{fd_, events, 0}, {wake_fd, POLLIN, 0}};
    const WaitResult waited = wait_until_ready(entries, 2, deadline, interrupt_fd_);
    // Looked at before the outcome, so the wake descriptor wins even when the socket became ready
    // in the same wait. With the default of -1 poll ignores the entry and revents stays 0.
    if (entries[1].revents != 0)
        return SocketResult::interrupted();
    switch (waited.outcome) {
    case WaitOutcome::Ready:
        return {};
    case WaitOutcome::TimedOut:
        return SocketResult::timed_out();
    case WaitOutcome::Interrupted:
        return SocketResult::interrupted();
    case WaitOutcome::Failed:
        break;
    }
    return SocketResult::failed(system_error_text(waited.error));
}

SocketResult TcpSocket::connect_to(const QString& host, int port, Milliseconds timeout) {
    // Comes before the checks, so even a rejected port or a failed lookup leaves the old
    // connection closed.
    close();
    // Checked while still an int: the cast to 16 bits below would turn 65536 into port 0.
    if (port < 0 || port > 65535)
        return SocketResult::failed(QStringLiteral("port must be 0-65535"));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    if (host.isEmpty()) {
        address.sin_addr.s_addr = htonl(INADDR_ANY);
    } else {
        QString error;
        const LookupOutcome found =
            lookup_ipv4(host, timeout, interrupt_fd_, &address.sin_addr, &error);
        if (found == LookupOutcome::Interrupted)
            return SocketResult::interrupted();
        if (found != LookupOutcome::Found)
            return SocketResult::failed(error);
    }

    // The kernel sends a lost SYN again only after a second, the whole of this step's time:
    // on a lossy link a second attempt beside the first, a moment later, is what gets
    // through. The first to connect is kept; the other is reset.
    const auto started = Clock::now();
    const auto deadline = started + timeout;
    // With a timeout of 1000 ms the second attempt is due at 250 ms and both may go on until 1000.
    // With 200 ms the deadline comes first and there is no second attempt.
    const auto second_due = started + SECOND_ATTEMPT_AFTER;
    int attempts[2] = {-1, -1};
    int made = 0;
    QString error;
    // Empties both slots, the kept one too, because that descriptor is fd_'s by then. Passing -1
    // keeps none.
    const auto drop_all_but = [&attempts](int kept) {
        for (int& fd : attempts) {
            if (fd >= 0 && fd != kept)
                reset_and_close(fd);
            fd = -1;
        }
    };
    const auto begin_attempt = [&]() -> bool {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            error = system_error_text(errno);
            return false;
        }
        // The slot counts as used before the connect is tried, so a second connect that fails at
        // once is not tried again on the next turn.
        attempts[made++] = fd;
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 ||
            errno == EINPROGRESS)
            return true;
        error = system_error_text(errno);
        ::close(fd);
        attempts[made - 1] = -1;
        return false;
    };

    if (!begin_attempt())
        return SocketResult::failed(error);
    for (;;) {
        const auto now = Clock::now();
        if (made == 1 && now >= second_due && now < deadline)
            begin_attempt(); // a failure to start it leaves the first to go on
        // A slot holding -1, not yet begun or already failed, is skipped by poll and reports no
        // events.
        pollfd entries[2] = {{attempts[0], POLLOUT, 0}, {attempts[1], POLLOUT, 0}};
        // While one attempt is out, the wait ends at second_due at the latest. Running out of time
        // there is no failure: the loop comes round and starts the second.
        const WaitResult waited = wait_until_ready(
            entries, 2, made == 1 ? std::min(second_due, deadline) : deadline, interrupt_fd_);
        if (waited.outcome == WaitOutcome::Interrupted || waited.outcome == WaitOutcome::Failed) {
            drop_all_but(-1);
            return waited.outcome == WaitOutcome::Interrupted
                       ? SocketResult::interrupted()
                       : SocketResult::failed(system_error_text(waited.error));
        }
        // If both have answered in the same wait, the older attempt is looked at first and wins
        // when it connected.
        for (int i = 0; i < 2; ++i) {
            if (entries[i].revents == 0)
                continue;
            // A socket turns writable when its connect fails as well as when it succeeds; SO_ERROR
            // tells the two apart, 0 meaning connected.
            int status = 0;
            socklen_t length = sizeof status;
            if (::getsockopt(attempts[i], SOL_SOCKET, SO_ERROR, &status, &length) != 0)
                status = errno;
            if (status == 0) {
                fd_ = attempts[i];
                drop_all_but(fd_);
                return {};
            }
            error = system_error_text(status);
            ::close(attempts[i]);
            // One failed attempt does not end the step while the other is still under way.
            attempts[i] = -1;
        }
        // A refusal is an answer: nobody listens there, and a second SYN would hear the same.
        if (attempts[0] < 0 && attempts[1] < 0)
            return SocketResult::failed(error);
        // Tested after the answers, so a connect that completes right at the deadline still
        // counts.
        if (Clock::now() >= deadline) {
            drop_all_but(-1);
            return SocketResult::timed_out();
        }
    }
}

SocketResult TcpSocket::write_all(const QByteArray& data, Milliseconds timeout) {
    // Fixed once for the whole write, so a peer that takes a few bytes at a time does not extend
    // it.
    const auto deadline = Clock::now() + timeout;
    const char* next = data.constData();
    size_t left = static_cast<size_t>(data.size());
    while (left > 0) {
        // MSG_NOSIGNAL: a server that has gone away must fail the write, not kill the program.
        const ssize_t written = ::send(fd_, next, left, MSG_NOSIGNAL);
        if (written >= 0) {
            // The kernel may take part of the data: of 1000 bytes with 600 taken, the next turn
            // sends the last 400.
            next += written;
            left -= static_cast<size_t>(written);
            continue;
        }
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            return SocketResult::failed(system_error_text(errno));
        if (SocketResult waited = wait_for(POLLOUT, deadline); !waited.done())
            return waited;
    }
    return {};
}

SocketResult TcpSocket::shutdown_write() {
    if (::shutdown(fd_, SHUT_WR) == 0)
        return {};
    return SocketResult::failed(system_error_text(errno));
}

SocketResult TcpSocket::read_to_end(Milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    // Each read overwrites the last; the bytes matter to nobody, only the end of the stream does.
    char dropped[4096];
    for (;;) {
        const ssize_t got = ::recv(fd_, dropped, sizeof dropped, 0);
        if (got == 0)
            return {};
        // A peer that keeps sending must not hold the read past its deadline.
        if (got > 0 || errno == EINTR) {
            if (Clock::now() >= deadline)
                return SocketResult::timed_out();
            continue;
        }
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            return SocketResult::failed(system_error_text(errno));
        if (SocketResult waited = wait_for(POLLIN, deadline); !waited.done())
            return waited;
    }
}

SocketResult TcpSocket::receive(QByteArray* buffer, int max_bytes, Milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        if (SocketResult waited = wait_for(POLLIN, deadline); !waited.done())
            return waited;
        // A wait can report the socket ready and the read still find nothing. That TimedOut means
        // nothing has come yet, so the loop waits again for what is left of the time; the real
        // time-out comes from wait_for().
        SocketResult received = receive_now(buffer, max_bytes);
        if (received.status != SocketResult::Status::TimedOut)
            return received;
    }
}

// Grows the buffer by max_bytes, reads straight into the new room and cuts off what stayed unused:
// 10 bytes held, 4096 allowed and 5 received make 4106, then 15. On an error or the peer's close
// it is back at its old size with its old bytes. max_bytes has to be above 0, since a read of
// length 0 can return 0, which is taken here for the peer's close.
SocketResult TcpSocket::receive_now(QByteArray* buffer, int max_bytes) {
    for (;;) {
        const int old_size = buffer->size();
        buffer->resize(old_size + max_bytes);
        const ssize_t got =
            ::recv(fd_, buffer->data() + old_size, static_cast<size_t>(max_bytes), 0);
        buffer->resize(old_size + static_cast<int>(std::max<ssize_t>(0, got)));
        if (got > 0) {
            // indiserver writes to its clients with Nagle on: the next of a driver's answers
            // (a move's Ok after its words) waits for the ACK of the last, which a delayed ACK
            // holds back some 40 ms. Linux clears the flag after each use.
            if (quick_ack_) {
                const int on = 1;
                ::setsockopt(fd_, IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
            }
            return {};
        }
        if (got == 0)
            return {SocketResult::Status::Closed, QString()};
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return {SocketResult::Status::TimedOut, QString()};
        return SocketResult::failed(system_error_text(errno));
    }
}

SocketResult TcpSocket::wait_readable(Clock::time_point deadline, int wake_fd) {
    return wait_for(POLLIN, deadline, wake_fd);
}
