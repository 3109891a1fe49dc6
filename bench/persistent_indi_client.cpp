/*
 * Speaks INDI over one loopback TCP socket, with poll() bounding the waits that have a limit.
 * Received bytes gather in pending_, which the readers share: open() looks there for the mount's
 * definitions, wait_for_west() takes switch vectors off its front, and follow_until_readable()
 * counts messages in it. move_west() and stop() empty both it and the socket before writing, so
 * that a report already received cannot pass for the answer. open() must have succeeded before the
 * other calls are of use.
 */
#include "bench/persistent_indi_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

QByteArray switch_vector(const QByteArray& device, const char* property, const char* first,
                         const char* first_state, const char* second, const char* second_state) {
    return "<newSwitchVector device=\"" + device + "\" name=\"" + property +
           "\"><oneSwitch name=\"" + first + "\">" + first_state +
           "</oneSwitch><oneSwitch name=\"" + second + "\">" + second_state +
           "</oneSwitch></newSwitchVector>\n";
}

// The messages whose start tags `bytes` holds whole (a vector, "message", "delProperty");
// all but what may be the start of one more is dropped from `bytes`.
long count_messages(QByteArray* bytes) {
    // The slash is among them so that an end tag such as </setSwitchVector> yields an empty name
    // and is not counted a second time.
    static const QByteArray name_ends(" \t\r\n/>");
    long messages = 0;
    // With no name cut off, everything is dropped. For `<message/><setSw` the count is 1 and
    // keep_from becomes 10, so `<setSw` stays and is counted once the next chunk completes its
    // name.
    int keep_from = bytes->size();
    for (int open = bytes->indexOf('<'); open >= 0; open = bytes->indexOf('<', open + 1)) {
        int end = open + 1;
        while (end < bytes->size() && !name_ends.contains(bytes->at(end)))
            ++end;
        if (end == bytes->size()) {
            keep_from = open; // the name goes on in the next chunk
            break;
        }
        const QByteArray name = bytes->mid(open + 1, end - open - 1);
        if (name.endsWith("Vector") || name == "message" || name == "delProperty")
            ++messages;
    }
    bytes->remove(0, keep_from);
    return messages;
}

} // namespace

PersistentIndiClient::~PersistentIndiClient() {
    if (fd_ >= 0)
        ::close(fd_);
}

bool PersistentIndiClient::open(int port, const QString& device) {
    device_ = device.toUtf8();
    // Stored before connecting, so that the destructor closes the socket whichever later step
    // fails.
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return false;
    const int on = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    if (!send("<getProperties version=\"1.7\" device=\"" + device_ + "\"/>\n"))
        return false;
    // The mount's definitions, until the motion's have come and a moment more.
    auto deadline = Clock::now() + std::chrono::seconds(10);
    bool defined = false;
    while (Clock::now() < deadline) {
        // The whole buffer is searched because the name may be split between two chunks. Finding
        // it replaces the 10 s limit with one second from now, used to read the definitions that
        // follow.
        if (!defined && pending_.contains("name=\"TELESCOPE_MOTION_WE\"")) {
            defined = true;
            deadline = Clock::now() + std::chrono::seconds(1);
        }
        pollfd entry{fd_, POLLIN, 0};
        // The short timeout brings the loop back to its deadline check even when the server is
        // silent.
        if (::poll(&entry, 1, 100) <= 0)
            continue;
        char chunk[65536];
        const ssize_t got = ::recv(fd_, chunk, sizeof chunk, 0);
        if (got <= 0)
            return false;
        pending_.append(chunk, static_cast<int>(got));
    }
    return defined;
}

// A partial write counts as a failure. MSG_NOSIGNAL makes a write to a closed connection return an
// error instead of raising SIGPIPE, which would end the process by default.
bool PersistentIndiClient::send(const QByteArray& bytes) {
    return ::send(fd_, bytes.constData(), static_cast<size_t>(bytes.size()), MSG_NOSIGNAL) ==
           bytes.size();
}

void PersistentIndiClient::drop_what_came() {
    pending_.clear();
    char chunk[65536];
    // A zero timeout takes only what is already waiting and never blocks. A closed connection just
    // ends the loop here; the caller's own send or receive then has to report it.
    for (pollfd entry{fd_, POLLIN, 0}; ::poll(&entry, 1, 0) > 0 && (entry.revents & POLLIN);) {
        if (::recv(fd_, chunk, sizeof chunk, 0) <= 0)
            return;
    }
}

bool PersistentIndiClient::move_west(std::chrono::milliseconds limit) {
    drop_what_came();
    return send(switch_vector(device_, "TELESCOPE_MOTION_WE", "MOTION_WEST", "On", "MOTION_EAST",
                              "Off")) &&
           wait_for_west("On", limit);
}

// The east-west half goes last and its Off is the one waited for; no report on the north-south
// half is checked. The limit starts to run after both writes.
bool PersistentIndiClient::stop(std::chrono::milliseconds limit) {
    drop_what_came();
    // Two messages, two writes: what a client that sends each property on its own does.
    return send(switch_vector(device_, "TELESCOPE_MOTION_NS", "MOTION_NORTH", "Off", "MOTION_SOUTH",
                              "Off")) &&
           send(switch_vector(device_, "TELESCOPE_MOTION_WE", "MOTION_WEST", "Off", "MOTION_EAST",
                              "Off")) &&
           wait_for_west("Off", limit);
}

bool PersistentIndiClient::wait_for_west(const char* state, std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    for (;;) {
        // Each whole setSwitchVector looked at once, its white space folded.
        for (int end; (end = pending_.indexOf("</setSwitchVector>")) >= 0;) {
            // This is all the text up to the end tag, so it may also hold other messages that came
            // before the vector.
            const QByteArray element = pending_.left(end);
            // 18 is the length of `</setSwitchVector>`; the rest of the buffer stays for the next
            // turn.
            pending_.remove(0, end + 18);
            if (element.contains("name=\"TELESCOPE_MOTION_WE\"") &&
                element.simplified().contains(QByteArray("name=\"MOTION_WEST\"> ") + state))
                return true;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        // Checked after the buffer, so an answer already read still counts when time is up. It
        // also keeps a negative timeout, which would wait without end, from reaching poll().
        if (left.count() <= 0)
            return false;
        pollfd entry{fd_, POLLIN, 0};
        if (::poll(&entry, 1, static_cast<int>(left.count())) <= 0)
            continue;
        char chunk[65536];
        const ssize_t got = ::recv(fd_, chunk, sizeof chunk, 0);
        if (got <= 0)
            return false;
        pending_.append(chunk, static_cast<int>(got));
    }
}

bool PersistentIndiClient::follow_until_readable(int other_fd) {
    // Drops the definitions open() left behind, so that they are not counted.
    pending_.clear();
    for (;;) {
        pollfd entries[2] = {{fd_, POLLIN, 0}, {other_fd, POLLIN, 0}};
        if (::poll(entries, 2, -1) < 0)
            continue;
        // Any event counts, a hang-up too, so that recv() gets to report the end of the
        // connection. The mount's socket is served before other_fd, so a chunk that arrives along
        // with a command is counted before the caller acts on it.
        if (entries[0].revents) {
            char chunk[65536];
            const ssize_t got = ::recv(fd_, chunk, sizeof chunk, 0);
            if (got <= 0)
                return false;
            pending_.append(chunk, static_cast<int>(got));
            messages_followed_ += count_messages(&pending_);
        }
        if (entries[1].revents)
            return true;
    }
}
