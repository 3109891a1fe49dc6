/*
 * Stands in for an INDI server and the mount behind it, on a loopback port the kernel picks. One
 * thread polls the listener and the connections, records what each client writes, applies motion
 * commands to a small model of the mount and sends the prepared reply pieces when they are due.
 * Depending on the mode or the swallow settings it can also leave clients hanging. The test's
 * thread changes settings and reads results under mutex_, while the list of connections is walked
 * by the server thread alone until the destructor has joined it.
 */
#include "tests/support/indi/recording_indi_server.h"

#include <QPair>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

sockaddr_in loopback_address(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

namespace {

// Connects to our own listener without blocking; true when the handshake completed,
// that is, when the listener still had room in its accept queue.
bool connect_filler(int port, int* fd) {
    *fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    const sockaddr_in address = loopback_address(port);
    if (::connect(*fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
        return true;
    // A non-blocking connect normally reports EINPROGRESS while the handshake is under way; the
    // poll below then gives it 100 ms to complete.
    if (errno != EINPROGRESS)
        return false;
    pollfd entry{*fd, POLLOUT, 0};
    return ::poll(&entry, 1, 100) == 1;
}

const QString NORTH_SOUTH = QStringLiteral("TELESCOPE_MOTION_NS");
const QString WEST_EAST = QStringLiteral("TELESCOPE_MOTION_WE");

// The elements of an INDI stream: a client sends them one after another with no root.
struct Element {
    QString kind;
    QString device;
    QString name;
    QList<QPair<QString, bool>> switches;
};

// The whole text received so far is parsed from its start each time, so an element keeps its index
// from call to call and callers need only remember how many they have dealt with. The added root
// makes a sequence of elements one document: for "<a/><b" the result is a alone, since b runs into
// the closing root tag and raises an error.
QList<Element> elements_of(const QByteArray& bytes) {
    QXmlStreamReader xml("<stream>" + bytes + "</stream>");
    QList<Element> elements;
    if (!xml.readNextStartElement())
        return elements;
    while (xml.readNextStartElement()) {
        Element element;
        element.kind = xml.name().toString();
        element.device = xml.attributes().value(QLatin1String("device")).toString();
        element.name = xml.attributes().value(QLatin1String("name")).toString();
        while (xml.readNextStartElement()) {
            const QString member = xml.attributes().value(QLatin1String("name")).toString();
            // Trimmed because a client may put the value on a line of its own between blanks.
            element.switches << qMakePair(member, xml.readElementText().trimmed() == "On");
        }
        if (xml.hasError())
            break; // not whole yet: the rest of it is still on its way
        elements << element;
    }
    return elements;
}

bool is_motion_vector(const Element& element) {
    return element.kind == QLatin1String("newSwitchVector") &&
           (element.name == NORTH_SOUTH || element.name == WEST_EAST);
}

bool any_switch_on(const Element& element) {
    return std::any_of(element.switches.begin(), element.switches.end(),
                       [](const auto& member) { return member.second; });
}

// A motion vector with no switch On is a stop, even one that names no switch at all.
bool is_stop(const Element& element) {
    return is_motion_vector(element) && !any_switch_on(element);
}

bool is_move(const Element& element) {
    return is_motion_vector(element) && any_switch_on(element);
}

// What a mount's driver does with one element: motion switches set, an abort clears them.
void apply_switches(QMap<QString, QList<QPair<QString, bool>>>* motion, bool ignore_stops,
                    const Element& element) {
    if (element.kind != QLatin1String("newSwitchVector"))
        return;
    // Looked at before ignore_stops, so an abort halts the modelled mount even when ordinary stops
    // are ignored.
    if (element.name == QLatin1String("TELESCOPE_ABORT_MOTION")) {
        for (auto& members : *motion) {
            for (auto& member : members)
                member.second = false;
        }
        return;
    }
    if (!motion->contains(element.name) || (ignore_stops && is_stop(element)))
        return;
    // Only the members the element names change. After MOTION_WEST=On, an element holding just
    // MOTION_EAST=Off leaves west On.
    for (auto& member : (*motion)[element.name]) {
        for (const auto& sent : element.switches) {
            if (sent.first == member.first)
                member.second = sent.second;
        }
    }
}

QByteArray motion_definition(const QString& device, const QString& property,
                             const QList<QPair<QString, bool>>& members) {
    QByteArray bytes;
    QXmlStreamWriter xml(&bytes);
    xml.writeStartElement(QStringLiteral("defSwitchVector"));
    xml.writeAttribute(QStringLiteral("device"), device);
    xml.writeAttribute(QStringLiteral("name"), property);
    xml.writeAttribute(QStringLiteral("state"), QStringLiteral("Idle"));
    xml.writeAttribute(QStringLiteral("perm"), QStringLiteral("rw"));
    xml.writeAttribute(QStringLiteral("rule"), QStringLiteral("AtMostOne"));
    for (const auto& member : members) {
        xml.writeStartElement(QStringLiteral("defSwitch"));
        xml.writeAttribute(QStringLiteral("name"), member.first);
        xml.writeCharacters(member.second ? QStringLiteral("On") : QStringLiteral("Off"));
        xml.writeEndElement();
    }
    xml.writeEndElement();
    return bytes + '\n';
}

} // namespace

// Binding to port 0 lets the kernel choose a free port, which getsockname then reads back. The
// socket never listens and is closed again, so a connect to that port is refused as long as no one
// else takes it. Returns 0 when either call fails.
int unused_loopback_port() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = loopback_address(0);
    socklen_t length = sizeof address;
    int port = 0;
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

RecordingIndiServer::RecordingIndiServer(Mode mode)
    : mode_(mode) {
    motion_[NORTH_SOUTH] = {{QStringLiteral("MOTION_NORTH"), false},
                            {QStringLiteral("MOTION_SOUTH"), false}};
    motion_[WEST_EAST] = {{QStringLiteral("MOTION_WEST"), false},
                          {QStringLiteral("MOTION_EAST"), false}};
    listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Set before listen(), so that it holds for every connection accepted later. With a tiny
    // buffer that is never read, a client's writes soon stop being taken.
    if (mode_ == Mode::AcceptNeverRead) {
        // Accepted connections inherit it; the kernel rounds it up to its minimum.
        const int tiny = 1;
        ::setsockopt(listen_fd_, SOL_SOCKET, SO_RCVBUF, &tiny, sizeof tiny);
    }
    sockaddr_in address = loopback_address(0);
    socklen_t length = sizeof address;
    if (::bind(listen_fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        ::listen(listen_fd_, mode_ == Mode::NeverAccept ? 0 : SOMAXCONN) != 0) {
        ::close(listen_fd_);
        throw std::runtime_error("RecordingIndiServer: cannot listen on 127.0.0.1");
    }
    port_ = ntohs(address.sin_port);

    if (mode_ == Mode::NeverAccept) {
        // Fill the accept queue until a handshake no longer completes: from then on the
        // kernel drops every SYN, so a client's connect waits for its retransmit.
        for (int i = 0; i < 8; ++i) {
            int fd = -1;
            const bool completed = connect_filler(port_, &fd);
            // Stored before the result is tested, so the filler that did not get through is closed
            // by the destructor as well.
            queue_filler_fds_.push_back(fd);
            if (!completed)
                break;
        }
    }

    // The thread polls wake_fd_ from its first round and reads the members set above, so it is
    // started last.
    wake_fd_ = ::eventfd(0, EFD_CLOEXEC);
    thread_ = std::thread([this] { run(); });
}

// The write wakes poll and makes run() return. The descriptors may be closed only after the join,
// as the thread uses them until then. Connections still open at this point are closed without
// being added to the finished ones.
RecordingIndiServer::~RecordingIndiServer() {
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(wake_fd_, &one, sizeof one);
    thread_.join();
    for (Connection& connection : connections_)
        ::close(connection.fd);
    for (int fd : queue_filler_fds_)
        ::close(fd);
    ::close(wake_fd_);
    ::close(listen_fd_);
}

// Connections are stored as they close but returned in the order they were accepted: if number 1
// closes before number 0, the result still starts with the bytes of number 0. Connections that are
// still open, or that were given up, are not in it.
QList<QByteArray> RecordingIndiServer::messages() const {
    std::lock_guard<std::mutex> lock(mutex_);
    QList<QPair<int, QByteArray>> in_order = finished_;
    std::sort(in_order.begin(), in_order.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    QList<QByteArray> bytes;
    for (const auto& entry : in_order)
        bytes << entry.second;
    return bytes;
}

// Counts all connections finished since the server started, not those finished since the call, so
// it returns true at once when `count` is already reached.
bool RecordingIndiServer::wait_for_messages(int count, int timeout_ms) const {
    std::unique_lock<std::mutex> lock(mutex_);
    return closed_.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                            [&] { return finished_.size() >= count; });
}

int RecordingIndiServer::accepted_count() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return accepted_;
}

// The pieces are copied into a connection when it is accepted, so new ones reach later connections
// only. The gap is read at each sending and also affects connections already open.
void RecordingIndiServer::reply_with(QList<QByteArray> pieces, int gap_ms) {
    std::lock_guard<std::mutex> lock(mutex_);
    reply_pieces_ = std::move(pieces);
    reply_gap_ms_ = gap_ms;
}

// With no pieces set, the connection is closed right after its first bytes have been read, and the
// record holds just those bytes.
void RecordingIndiServer::close_after_reply(bool close) {
    std::lock_guard<std::mutex> lock(mutex_);
    close_after_reply_ = close;
}

void RecordingIndiServer::ignore_stops(bool ignore) {
    std::lock_guard<std::mutex> lock(mutex_);
    ignore_stops_ = ignore;
}

// Each swallowed stop uses up one of `count` and turns its connection into a swallowed one, whose
// later elements are not applied either.
void RecordingIndiServer::swallow_stops(int count) {
    std::lock_guard<std::mutex> lock(mutex_);
    stops_to_swallow_ = count;
}

// Decides at accept time; connections already open keep their state.
void RecordingIndiServer::swallow_connections(bool swallow) {
    std::lock_guard<std::mutex> lock(mutex_);
    swallow_all_ = swallow;
}

void RecordingIndiServer::swallow_moves(int count) {
    std::lock_guard<std::mutex> lock(mutex_);
    moves_to_swallow_ = count;
}

int RecordingIndiServer::swallowed_count() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return swallowed_;
}

int RecordingIndiServer::client_resets() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return client_resets_;
}

bool RecordingIndiServer::mount_moving() const {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& members : motion_) {
        for (const auto& member : members) {
            if (member.second)
                return true;
        }
    }
    return false;
}

// Counts connections that asked, not properties: a client asking for both motion vectors on one
// connection adds 1.
int RecordingIndiServer::motion_queries() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return motion_queries_;
}

// Each of the next `count` asking connections is closed without an answer. It still counts as a
// query, and its bytes still appear in messages().
void RecordingIndiServer::leave_motion_queries_unanswered(int count) {
    std::lock_guard<std::mutex> lock(mutex_);
    motion_queries_to_leave_ = count;
}

// The poll list is rebuilt each round: the wake descriptor first, then the listener unless the
// mode is NeverAccept, then the connections in list order. mutex_ is not held here, because the
// functions called take it themselves.
void RecordingIndiServer::run() {
    for (;;) {
        std::vector<pollfd> entries{{wake_fd_, POLLIN, 0}};
        if (mode_ != Mode::NeverAccept)
            entries.push_back({listen_fd_, POLLIN, 0});
        const size_t first_connection = entries.size();
        // Without reading there is nothing to wait for on a connection (and a hung-up
        // one would wake poll at once, again and again). A swallowed connection at its end
        // is watched for errors only: the client's reset when it gives up.
        if (mode_ == Mode::Record || mode_ == Mode::ReadNeverClose) {
            for (const Connection& connection : connections_)
                entries.push_back(
                    {connection.fd, static_cast<short>(connection.at_end ? 0 : POLLIN), 0});
        }

        // After an interrupted poll the round goes on with every revents still 0, so nothing is
        // taken as ready.
        if (::poll(entries.data(), entries.size(), poll_timeout_ms()) < 0 && errno != EINTR)
            return;
        if (entries[0].revents != 0)
            return;
        if (first_connection > 1 && entries[1].revents != 0)
            accept_pending();

        // The index follows the poll list, not the connection list, so it advances even when a
        // connection is erased. A connection accepted in this round lies past the end of the poll
        // list and is first read in the next one.
        size_t index = first_connection;
        for (auto it = connections_.begin(); it != connections_.end(); ++index) {
            Connection& connection = *it;
            if (index < entries.size() && entries[index].revents != 0)
                read_from(connection);
            if (!connection.done)
                send_due_pieces(connection);
            it = connection.done ? connections_.erase(it) : std::next(it);
        }
    }
}

void RecordingIndiServer::accept_pending() {
    const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0)
        return;
    std::lock_guard<std::mutex> lock(mutex_);
    Connection connection;
    connection.fd = fd;
    // Numbers start at 0 and give the order in which messages() sorts.
    connection.number = accepted_++;
    connection.pieces = reply_pieces_;
    connection.swallowed = swallow_all_ || mode_ == Mode::ReadNeverClose;
    swallowed_ += connection.swallowed ? 1 : 0;
    connections_.push_back(std::move(connection));
}

void RecordingIndiServer::read_from(Connection& connection) {
    if (connection.at_end) {
        // Only an error wakes a connection whose end has been read: the client's reset,
        // which the kernel then keeps as the socket's error rather than fail a read with.
        int error = 0;
        socklen_t length = sizeof error;
        ::getsockopt(connection.fd, SOL_SOCKET, SO_ERROR, &error, &length);
        give_up(connection, error != 0);
        return;
    }
    char chunk[4096];
    const ssize_t got = ::recv(connection.fd, chunk, sizeof chunk, 0);
    if (got > 0) {
        connection.bytes.append(chunk, static_cast<int>(got));
        // A query is answered from the modelled mount and returns here, so it neither starts the
        // prepared reply nor goes through apply_new_elements().
        if (connection.bytes.startsWith("<getProperties") &&
            connection.bytes.contains("TELESCOPE_MOTION_")) {
            answer_motion_queries(connection);
            return;
        }
        // Parsed again only when an element may have ended: a flood of bytes is not.
        if (QByteArray::fromRawData(chunk, static_cast<int>(got)).contains('>'))
            apply_new_elements(connection);
        if (!connection.replying) {
            connection.replying = true;
            connection.next_piece_due = Clock::now();
        }
    } else if (got == 0 || (errno != EAGAIN && errno != EINTR)) {
        // An ordinary connection is recorded whether it ended cleanly or by an error. On a
        // swallowed one, an end of stream only means that the client stopped writing, while an
        // error counts as its reset.
        if (!connection.swallowed)
            finish(connection);
        else if (got == 0)
            connection.at_end = true; // open and unanswered until the client gives up
        else
            give_up(connection, true);
    }
}

void RecordingIndiServer::give_up(Connection& connection, bool reset) {
    ::close(connection.fd); // nothing of it is kept or applied
    connection.fd = -1;
    connection.done = true;
    std::lock_guard<std::mutex> lock(mutex_);
    client_resets_ += reset ? 1 : 0;
}

// Replies with the motion switches as they stand now and leaves the connection open for further
// queries until the client closes it.
void RecordingIndiServer::answer_motion_queries(Connection& connection) {
    const QList<Element> elements = elements_of(connection.bytes);
    std::unique_lock<std::mutex> lock(mutex_);
    // True only for the first whole element of a connection, since queries_answered is above 0
    // afterwards.
    if (connection.queries_answered == 0 && !elements.isEmpty()) {
        ++motion_queries_;
        if (motion_queries_to_leave_ > 0) {
            --motion_queries_to_leave_;
            // finish() locks mutex_ itself, and locking it twice in one thread would deadlock.
            lock.unlock();
            finish(connection);
            return;
        }
    }
    for (int i = connection.queries_answered; i < elements.size(); ++i) {
        const Element& query = elements[i];
        if (query.kind != QLatin1String("getProperties") || !motion_.contains(query.name))
            continue;
        const QByteArray definition =
            motion_definition(query.device, query.name, motion_.value(query.name));
        [[maybe_unused]] const ssize_t sent =
            ::send(connection.fd, definition.constData(), static_cast<size_t>(definition.size()),
                   MSG_NOSIGNAL);
    }
    connection.queries_answered = std::max(connection.queries_answered, elements.size());
}

void RecordingIndiServer::apply_new_elements(Connection& connection) {
    if (connection.swallowed)
        return;
    // Like INDI's server, each element is passed on as soon as it has been read whole.
    const QList<Element> elements = elements_of(connection.bytes);
    std::lock_guard<std::mutex> lock(mutex_);
    for (int i = connection.elements_applied; i < elements.size(); ++i) {
        // Anything that is neither a stop nor a move, such as an abort, is not swallowed.
        int* to_swallow = is_stop(elements[i])   ? &stops_to_swallow_
                          : is_move(elements[i]) ? &moves_to_swallow_
                                                 : nullptr;
        if (to_swallow && *to_swallow > 0) {
            --*to_swallow;
            connection.swallowed = true;
            ++swallowed_;
            // Elements before this one have been applied. elements_applied is left behind, which
            // does no harm because the swallowed flag ends every later call at the top.
            return;
        }
        apply_switches(&motion_, ignore_stops_, elements[i]);
    }
    connection.elements_applied = elements.size();
}

void RecordingIndiServer::send_due_pieces(Connection& connection) {
    if (!connection.replying)
        return;
    int gap_ms = 0;
    bool close_after = false;
    {
        // The settings are copied and the lock released before sending, as finish() below needs
        // the mutex.
        std::lock_guard<std::mutex> lock(mutex_);
        gap_ms = reply_gap_ms_;
        close_after = close_after_reply_;
    }
    while (!connection.pieces.isEmpty() && Clock::now() >= connection.next_piece_due) {
        const QByteArray piece = connection.pieces.takeFirst();
        // The client may already have gone; a short or failed send is its business.
        [[maybe_unused]] const ssize_t sent = ::send(
            connection.fd, piece.constData(), static_cast<size_t>(piece.size()), MSG_NOSIGNAL);
        // Counted from the actual sending. With a gap of 50 the second piece goes out no sooner
        // than 50 ms after the first; with 0 all pieces leave in this loop.
        connection.next_piece_due = Clock::now() + std::chrono::milliseconds(gap_ms);
    }
    if (connection.pieces.isEmpty() && close_after)
        finish(connection);
}

// The socket is closed before the bytes are published, so a test woken by wait_for_messages()
// finds the connection already closed. The done flag lets run() erase the entry. Must be called
// without mutex_ held.
void RecordingIndiServer::finish(Connection& connection) {
    ::close(connection.fd);
    connection.fd = -1;
    connection.done = true;
    std::lock_guard<std::mutex> lock(mutex_);
    finished_.append({connection.number, connection.bytes});
    closed_.notify_all();
}

// Gives the time until the earliest due piece of all connections, or -1, with which poll waits
// until a descriptor wakes it.
int RecordingIndiServer::poll_timeout_ms() const {
    int timeout = -1;
    const auto now = Clock::now();
    for (const Connection& connection : connections_) {
        if (!connection.replying || connection.pieces.isEmpty())
            continue;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(connection.next_piece_due - now);
        // The cast drops fractions, so 1 ms is added to wake after the due time rather than just
        // before it: 12.7 ms left becomes 13. An overdue piece gives 1.
        const int wait = static_cast<int>(std::max<long long>(0, left.count()) + 1);
        timeout = timeout < 0 ? wait : std::min(timeout, wait);
    }
    return timeout;
}
