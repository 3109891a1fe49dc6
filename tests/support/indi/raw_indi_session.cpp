/*
 * Plays an INDI client on a plain socket, with every wait bounded by a deadline. Bytes pass from
 * receive() through the parser into a queue, and read_until() hands elements out of that queue one
 * at a time. Whatever follows the awaited element stays queued for the next call.
 */
#include "tests/support/indi/raw_indi_session.h"

#include "tests/support/indi/recording_indi_server.h"

#include <chrono>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

namespace {

using Clock = std::chrono::steady_clock;

// Rounds down to whole milliseconds and stops at 0, because poll would take a negative time-out as
// waiting for ever.
int left_ms(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::max<long long>(0, left));
}

} // namespace

bool RawIndiSession::open(int port) {
    fd_.reset(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const sockaddr_in address = loopback_address(port);
    return ::connect(fd_.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
}

bool RawIndiSession::write(const QByteArray& bytes) {
    return ::send(fd_.get(), bytes.constData(), static_cast<size_t>(bytes.size()), MSG_NOSIGNAL) ==
           bytes.size();
}

bool RawIndiSession::receive(int timeout_ms) {
    pollfd entry{fd_.get(), POLLIN, 0};
    if (::poll(&entry, 1, timeout_ms) != 1)
        return true; // nothing yet: the caller decides whether to wait on
    char chunk[65536];
    const ssize_t got = ::recv(fd_.get(), chunk, sizeof chunk, 0);
    if (got <= 0) {
        ended_ = true;
        return false;
    }
    return parser_.feed(QByteArray(chunk, static_cast<int>(got)), &parsed_);
}

bool RawIndiSession::read_until(const std::function<bool(const IndiElement&)>& done,
                                QList<IndiElement>* read, int timeout_ms) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        // The queue is emptied before the deadline is looked at, so elements already received are
        // still examined when time has run out.
        while (!parsed_.isEmpty()) {
            const IndiElement element = parsed_.takeFirst();
            *read << element;
            if (done(element))
                return true;
        }
        if (ended_ || Clock::now() >= deadline || !receive(left_ms(deadline)))
            return false;
    }
}

bool RawIndiSession::read_to_end(int timeout_ms) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!ended_ && Clock::now() < deadline) {
        // Dropped on each round, so a long stream does not pile up in memory.
        parsed_.clear();
        receive(left_ms(deadline));
    }
    return ended_;
}
