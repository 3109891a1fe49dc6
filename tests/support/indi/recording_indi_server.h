#pragma once

// A stand-in INDI server on 127.0.0.1 for tests: it records the bytes of every connection
// and can answer with canned pieces, stall writers, or never accept. Like INDI's server it
// closes a connection once it has read the client's end of it, and it keeps the mount's
// two motion properties from the switch vectors it gets, answering a query for them with
// their definitions. It runs on a thread of its own, so a test may block its main thread
// in a client call.

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <chrono>
#include <condition_variable>
#include <list>
#include <mutex>
#include <netinet/in.h>
#include <thread>
#include <vector>

// A loopback port that nothing listens on at the moment of the call.
int unused_loopback_port();
// 127.0.0.1 and `port`, for connect() and bind().
sockaddr_in loopback_address(int port);

class RecordingIndiServer {
public:
    enum class Mode {
        Record,          // accept, read each connection to its end, keep the bytes
        AcceptNeverRead, // accept with a tiny receive buffer and never read: writes stall
        NeverAccept,     // the accept queue is kept full: a client's connect stalls
        ReadNeverClose,  // read each connection to its end, then neither close nor keep it
    };

    explicit RecordingIndiServer(Mode mode = Mode::Record);
    ~RecordingIndiServer();
    RecordingIndiServer(const RecordingIndiServer&) = delete;
    RecordingIndiServer& operator=(const RecordingIndiServer&) = delete;

    int port() const { return port_; }

    // The bytes of each connection that has closed, in the order the connections came.
    QList<QByteArray> messages() const;
    // True once at least `count` connections have closed.
    bool wait_for_messages(int count, int timeout_ms) const;
    // Connections accepted so far, closed or not.
    int accepted_count() const;

    // Sent to each new connection after its first bytes arrive, piece by piece with
    // `gap_ms` between pieces. The connection stays open unless close_after_reply(true).
    void reply_with(QList<QByteArray> pieces, int gap_ms = 0);
    void close_after_reply(bool close);

    // A mount that a stop does not halt: only TELESCOPE_ABORT_MOTION ends its motion.
    void ignore_stops(bool ignore);
    // The next `count` connections that carry half of a stop are read but neither applied
    // nor closed, as if their data or the server's answer were lost on the way.
    void swallow_stops(int count);
    // While on, every new connection is read but neither applied nor closed.
    void swallow_connections(bool swallow);
    // The same for the next `count` connections that carry a move (a motion switch on).
    void swallow_moves(int count);
    // Connections swallowed so far, by the two options above or by Mode::ReadNeverClose.
    int swallowed_count() const;
    // Swallowed connections that the client then reset: it gave up on them, and nothing
    // of them can arrive any more.
    int client_resets() const;
    // Whether any motion switch is on now.
    bool mount_moving() const;
    // Connections that asked for the motion properties so far: one per read-back.
    int motion_queries() const;
    // The next `count` of them are read and closed with no answer, as by a server that
    // has lost the driver's reply.
    void leave_motion_queries_unanswered(int count);

private:
    using Clock = std::chrono::steady_clock;
    struct Connection {
        int fd = -1;
        int number = 0;
        QByteArray bytes;
        QList<QByteArray> pieces; // still to send
        Clock::time_point next_piece_due;
        bool replying = false;
        bool done = false;
        int queries_answered = 0;
        int elements_applied = 0;
        bool swallowed = false;
        bool at_end = false; // the client's end has come; nothing more to read
    };

    void run();
    void accept_pending();
    void read_from(Connection& connection);
    void send_due_pieces(Connection& connection);
    void finish(Connection& connection);
    // A swallowed connection that the client has left: closed, and never recorded.
    void give_up(Connection& connection, bool reset);
    void answer_motion_queries(Connection& connection);
    void apply_new_elements(Connection& connection);
    int poll_timeout_ms() const;

    const Mode mode_;
    int listen_fd_ = -1;
    int port_ = 0;
    int wake_fd_ = -1;                  // an eventfd that ends the thread's poll
    std::vector<int> queue_filler_fds_; // NeverAccept: our own connections, never accepted
    std::list<Connection> connections_; // touched by the thread only

    mutable std::mutex mutex_;
    mutable std::condition_variable closed_;
    QList<QPair<int, QByteArray>> finished_; // (accept number, bytes)
    int accepted_ = 0;
    QList<QByteArray> reply_pieces_;
    int reply_gap_ms_ = 0;
    bool close_after_reply_ = false;
    // property -> (member, on), in the order the members are defined
    QMap<QString, QList<QPair<QString, bool>>> motion_;
    bool ignore_stops_ = false;
    int stops_to_swallow_ = 0;
    bool swallow_all_ = false;
    int moves_to_swallow_ = 0;
    int swallowed_ = 0;
    int client_resets_ = 0;
    int motion_queries_ = 0;
    int motion_queries_to_leave_ = 0;

    std::thread thread_;
};
