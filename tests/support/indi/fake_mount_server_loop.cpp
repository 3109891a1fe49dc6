// FakeMountServer's thread: one poll loop over the listening socket and every connection,
// indiserver's routing between clients and drivers, and the driver's timer. It holds the
// lock all the time but while it waits in poll().

#include "tests/support/indi/fake_mount_server.h"
#include "tests/support/indi/recording_indi_server.h"

#include <algorithm>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

using namespace std::chrono_literals;

// The telescope simulator polls its mount every 250 ms; a quicker timer lets tests see
// motion and the end of a park sooner without changing what is published.
constexpr auto TICK = 50ms;
// indiserver reads and writes at most this much per turn (MAXRBUF, MAXWSIZ).
constexpr int CHUNK_BYTES = 49152;
// indiserver drops a client that falls this far behind (-m, 128 MB by default).
constexpr int MAX_QUEUED_BYTES = 128 * 1024 * 1024;
// How soon a failed reopen of the listening socket is tried again.
constexpr auto REOPEN_RETRY = 20ms;

} // namespace

bool FakeMountServer::is_stop(const IndiElement& element) {
    if (element.kind != QLatin1String("newSwitchVector") ||
        (element.name() != QLatin1String("TELESCOPE_MOTION_NS") &&
         element.name() != QLatin1String("TELESCOPE_MOTION_WE")))
        return false;
    return std::none_of(element.children.begin(), element.children.end(),
                        [](const IndiChild& child) {
                            return child.text.trimmed().startsWith(QLatin1String("On"));
                        });
}

void FakeMountServer::open_listener() {
    ScopedFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    // A restarted server takes its port back while the old connections are in TIME_WAIT.
    const int on = 1;
    ::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address = loopback_address(port_);
    socklen_t length = sizeof address;
    if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd.get(), SOMAXCONN) != 0 ||
        ::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return;
    if (port_ == 0)
        port_ = ntohs(address.sin_port); // set once, before the thread starts
    listen_fd_ = std::move(fd);
    reopen_at_.reset();
}

void FakeMountServer::run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        std::vector<pollfd> entries{{wake_fd_.get(), POLLIN, 0}};
        const bool listening = listen_fd_.valid();
        if (listening)
            entries.push_back({listen_fd_.get(), POLLIN, 0});
        const size_t first_connection = entries.size();
        // A stalled connection is left out: its bytes wait in the kernel, both ways.
        std::vector<Connection*> polled;
        for (Connection& connection : connections_) {
            if (connection.closed || connection.stalled)
                continue;
            const bool to_write =
                !connection.write_closed && connection.outgoing.size() > connection.outgoing_sent;
            entries.push_back(
                {connection.fd.get(), static_cast<short>(POLLIN | (to_write ? POLLOUT : 0)), 0});
            polled.push_back(&connection);
        }
        const int timeout_ms = poll_timeout_ms(Clock::now());

        lock.unlock();
        const int ready = ::poll(entries.data(), entries.size(), timeout_ms);
        lock.lock();

        if (entries[0].revents != 0) {
            uint64_t count = 0;
            [[maybe_unused]] const ssize_t got = ::read(wake_fd_.get(), &count, sizeof count);
        }
        if (stopping_)
            return;
        if (restart_refusal_ms_ >= 0) {
            restart_now();
            continue;
        }
        if (ready > 0) {
            if (listening && listen_fd_.valid() && entries[1].revents != 0)
                accept_pending();
            // Connections are only ever removed by this thread, below: the pointers hold.
            for (size_t i = 0; i < polled.size(); ++i) {
                Connection& connection = *polled[i];
                const short revents = entries[first_connection + i].revents;
                if (connection.closed || connection.stalled || revents == 0)
                    continue;
                if (revents & POLLOUT)
                    flush(connection);
                if (revents & (POLLIN | POLLERR | POLLHUP))
                    read_from(connection);
            }
        }

        const Clock::time_point now = Clock::now();
        if (!listen_fd_.valid() && reopen_at_ && now >= *reopen_at_) {
            open_listener();
            if (!listen_fd_.valid())
                reopen_at_ = now + REOPEN_RETRY;
        }
        if (now >= next_tick_) {
            telescope_.tick(now);
            queue_driver_output();
            next_tick_ = now + TICK;
        }
        deliver_due(now);
        release_delayed(now);
        for (Connection& connection : connections_)
            flush(connection);
        connections_.remove_if([](const Connection& connection) { return connection.closed; });
        changed_.notify_all();
    }
}

int FakeMountServer::poll_timeout_ms(Clock::time_point now) const {
    Clock::time_point until = next_tick_;
    if (!outbox_.empty())
        until = std::min(until, outbox_.front().due);
    for (const Connection& connection : connections_) {
        if (!connection.delayed.empty())
            until = std::min(until, connection.delayed.front().first);
    }
    if (!listen_fd_.valid() && reopen_at_)
        until = std::min(until, *reopen_at_);
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - now).count();
    return static_cast<int>(std::clamp<long long>(left, 0, TICK.count()));
}

void FakeMountServer::accept_pending() {
    for (;;) {
        const int fd = ::accept4(listen_fd_.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0)
            return;
        connections_.emplace_back();
        connections_.back().number = accepted_++;
        connections_.back().fd.reset(fd);
    }
}

void FakeMountServer::read_from(Connection& connection) {
    char chunk[CHUNK_BYTES];
    const ssize_t got = ::recv(connection.fd.get(), chunk, sizeof chunk, 0);
    if (got > 0) {
        QList<IndiElement> elements;
        const bool well_formed =
            connection.parser.feed(QByteArray(chunk, static_cast<int>(got)), &elements);
        for (const IndiElement& element : elements)
            handle(connection, element);
        // indiserver closes a client after an XML error, having acted on what came before.
        if (!well_formed)
            close_connection(connection);
    } else if (got == 0) {
        // The client's end of stream: everything before it has been acted on.
        ++closed_in_order_;
        close_connection(connection);
    } else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
        closed_with_reset_ += errno == ECONNRESET ? 1 : 0;
        close_connection(connection);
    }
}

void FakeMountServer::handle(Connection& connection, const IndiElement& element) {
    Received received{connection.number, element.kind, element.device(),
                      element.name(),    {},           element.text.trimmed()};
    for (const IndiChild& child : element.children)
        received.members << Member{child.name(), child.text.trimmed()};
    received_ << received;

    connection.subscription.note(element);
    if (element.kind == QLatin1String("pingRequest")) {
        if (!answer_pings_)
            return; // the drivers drop it
        IndiElement reply = element;
        reply.kind = QStringLiteral("pingReply");
        write_to(connection, reply.to_xml(), std::exchange(next_ping_delay_, {}));
        return;
    }
    if (element.kind.startsWith(QLatin1String("new"))) {
        const QByteArray echo = element.to_xml();
        for (Connection& other : connections_) {
            if (&other != &connection && !other.closed &&
                other.subscription.wants(element.device(), element.name()))
                write_to(other, echo);
        }
    }
    pass_to_drivers(element);
}

void FakeMountServer::pass_to_drivers(const IndiElement& element) {
    const QString device = element.device();
    if (element.kind == QLatin1String("getProperties")) {
        // A driver answers a name only together with its device.
        const QString name = device.isEmpty() ? QString() : element.name();
        if (device.isEmpty() || device == mount_name_) {
            telescope_.define(name);
            queue_driver_output();
        }
        for (const OtherDevice& other : other_devices_) {
            if (device.isEmpty() || device == other.name)
                define_other_device(other, name);
        }
        return;
    }
    if (!element.kind.startsWith(QLatin1String("new")) || device != mount_name_)
        return;
    if (is_stop(element) && (ignore_stops_ || stops_to_swallow_ > 0)) {
        if (!ignore_stops_)
            --stops_to_swallow_;
        return;
    }
    telescope_.apply(element, Clock::now());
    queue_driver_output();
}

void FakeMountServer::define_other_device(const OtherDevice& device, const QString& name) {
    const Clock::time_point due = Clock::now() + reply_delay_;
    for (const IndiVector& vector : device.vectors) {
        if (name.isEmpty() || vector.name == name)
            outbox_.push_back(Pending{due, definition_of(vector), false});
    }
}

void FakeMountServer::deliver_due(Clock::time_point now) {
    // In order: a later output waits behind an earlier one that is not due yet.
    while (!outbox_.empty() && outbox_.front().due <= now) {
        Pending pending = std::move(outbox_.front());
        outbox_.pop_front();
        for (Connection& connection : connections_) {
            if (connection.closed || connection.write_closed)
                continue;
            const bool wanted =
                pending.to_every_subscriber
                    ? connection.subscription.any()
                    : connection.subscription.wants(pending.output.device, pending.output.name);
            if (!wanted)
                continue;
            write_to(connection, pending.output.xml);
            if (connection.outgoing.size() - connection.outgoing_sent > MAX_QUEUED_BYTES)
                close_connection(connection);
        }
    }
}

void FakeMountServer::write_to(Connection& connection, const QByteArray& bytes,
                               std::chrono::milliseconds extra) {
    const std::chrono::milliseconds delay = link_delay_ + extra;
    // In order: nothing overtakes what the path still holds.
    if (delay.count() > 0 || !connection.delayed.empty())
        connection.delayed.emplace_back(Clock::now() + delay, bytes);
    else
        connection.outgoing += bytes;
}

void FakeMountServer::release_delayed(Clock::time_point now) {
    for (Connection& connection : connections_) {
        while (!connection.delayed.empty() && connection.delayed.front().first <= now) {
            connection.outgoing += connection.delayed.front().second;
            connection.delayed.pop_front();
        }
    }
}

void FakeMountServer::flush(Connection& connection) {
    if (connection.closed || connection.stalled || connection.write_closed)
        return;
    while (connection.outgoing_sent < connection.outgoing.size()) {
        const int size =
            std::min(connection.outgoing.size() - connection.outgoing_sent, CHUNK_BYTES);
        const ssize_t sent =
            ::send(connection.fd.get(), connection.outgoing.constData() + connection.outgoing_sent,
                   static_cast<size_t>(size), MSG_NOSIGNAL);
        if (sent > 0) {
            connection.outgoing_sent += static_cast<int>(sent);
            continue;
        }
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
            break;
        // The client no longer reads: like indiserver, stop writing and go on reading.
        ::shutdown(connection.fd.get(), SHUT_WR);
        connection.write_closed = true;
        connection.outgoing.clear();
        connection.outgoing_sent = 0;
        return;
    }
    // Written bytes are dropped from the front now and then, not after every send.
    if (connection.outgoing_sent == connection.outgoing.size() ||
        connection.outgoing_sent > CHUNK_BYTES * 16) {
        connection.outgoing.remove(0, connection.outgoing_sent);
        connection.outgoing_sent = 0;
    }
}

void FakeMountServer::close_connection(Connection& connection) {
    connection.fd.reset();
    connection.closed = true;
    connection.outgoing.clear();
    connection.outgoing_sent = 0;
    connection.delayed.clear();
}

void FakeMountServer::restart_now() {
    // What a server that exits leaves behind: every socket closed, nothing queued.
    connections_.clear();
    listen_fd_.reset();
    outbox_.clear();
    telescope_.restart();
    reopen_at_ = Clock::now() + std::chrono::milliseconds(restart_refusal_ms_);
    restart_refusal_ms_ = -1;
    changed_.notify_all();
}
