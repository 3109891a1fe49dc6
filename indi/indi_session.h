#pragma once

// One INDI client session with the server, kept open as INDI clients keep theirs: it
// subscribes to the mount's device, takes in everything the server pushes for it into the
// mount's state, sends commands on the same connection, and tells when the driver has
// answered them. Everything here runs on its owner's thread (MountClient's); the owner
// decides when to open it again after a failure (with back-off) and what to do when it
// fails.

#include "indi/command_check.h"
#include "indi/indi_stream_splitter.h"
#include "indi/mount_answer.h"
#include "indi/mount_state.h"
#include "indi/round_trip_estimate.h"
#include "indi/tcp_socket.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <optional>

struct IndiEndpoint {
    QString host;
    int port = 0;
    QString device;

    QString server() const { return host + QLatin1Char(':') + QString::number(port); }
    bool operator==(const IndiEndpoint& other) const {
        return host == other.host && port == other.port && device == other.device;
    }
    bool operator!=(const IndiEndpoint& other) const { return !(*this == other); }
};

class IndiSession {
public:
    using Clock = std::chrono::steady_clock;
    using Milliseconds = std::chrono::milliseconds;

    enum class Phase {
        Down,        // no connection
        Subscribing, // connected; the driver's first definitions are still coming
        Ready,       // following the mount
    };

    // The driver's first definitions end with the answer to a second, named query for its
    // CONNECTION; a driver that never gives it is taken as done after this much silence or
    // time in all. A server
    // that has not said a word of the device by the first limit has none of that name, or
    // one that has yet to start: the session follows it all the same.
    static constexpr Milliseconds FIRST_ANSWER_LIMIT{1500};
    static constexpr Milliseconds QUIET_LIMIT{1000};
    static constexpr Milliseconds SUBSCRIBE_LIMIT{4000};
    // With the mount there, the session probes the link this often, however much the driver
    // says, so that the round trip is measured while the mount is idle too (the window shows
    // it, and the link judges its health by it); the first three go back to back, so that it
    // is known at once. The probe is the server's own ping (pingRequest, which indiserver
    // answers itself since 1.9.7): it reaches neither the driver nor the other clients, and
    // its answer is the session's sign of life.
    static constexpr Milliseconds ROUND_TRIP_PROBE_INTERVAL{2000};
    // A ping may go with a wake of the session this much before it is due.
    static constexpr Milliseconds PROBE_EARLY{250};
    // A server that has answered no ping of the session within HEARTBEAT_LIMIT answers none.
    // The probe is then a question to the driver for its CONNECTION, whose answer every other
    // client of the server receives as well: at most this often.
    static constexpr Milliseconds QUESTION_PROBE_INTERVAL{10000};
    // A probe that has brought nothing at all from the server within this limit (a ping of
    // a server that answers them, or a question) counts the session as stalled.
    static constexpr Milliseconds HEARTBEAT_LIMIT{5000};
    // Reconnection after a failure: at once, then waits doubling from the first to the last.
    // Only a session that stayed ready this long counts as working again: one that fails
    // as soon as it is up (a server that closes after its definitions) keeps backing off.
    static constexpr Milliseconds FIRST_BACK_OFF{250};
    static constexpr Milliseconds LAST_BACK_OFF{8000};
    static constexpr Milliseconds STABLE_READY{10000};
    // Read at most this much at a time, so that a flood never holds off a stop.
    static constexpr int READ_CHUNK = 64 * 1024;

    // `interrupt_fd`: breaks off every blocking step while readable.
    explicit IndiSession(int interrupt_fd = -1);
    ~IndiSession();
    IndiSession(const IndiSession&) = delete;
    IndiSession& operator=(const IndiSession&) = delete;

    // Where to connect; a new target resets the session and its round trip. True when it
    // changed.
    bool set_target(const IndiEndpoint& target);
    const std::optional<IndiEndpoint>& target() const { return target_; }

    // Connects and subscribes: blocks for the connect, at most its time-out, and gives up
    // (Interrupted, with no back-off) at `yield_at`, when something of the link's own is due.
    SocketResult open(std::optional<Clock::time_point> yield_at = std::nullopt);
    // Closes with a reset; nothing is known of the mount any more. `reason` is kept and
    // printed as one line.
    void reset(const QString& reason);

    Phase phase() const { return phase_; }
    // Why the session last failed; empty while it works.
    QString last_error() const { return last_error_; }
    // Whether a session with this target has ever followed the mount.
    bool has_been_ready() const { return has_been_ready_; }
    // Whether the server has sent a single byte since the session was last opened.
    bool heard_since_open() const { return heard_since_open_; }
    // When the next attempt to open may be made, once Down.
    Clock::time_point reconnect_due() const { return reconnect_due_; }
    int fd() const { return socket_.fd(); }

    // Reads what has come, without waiting, and takes it in. False when the session failed.
    bool read_available();
    // What the session must do at a time of its own (end of the first definitions, a
    // heartbeat, a heartbeat without an answer), and when.
    std::optional<Clock::time_point> next_deadline() const;
    void on_time(Clock::time_point now);

    // Follows the session until `done` holds (Confirmed), `deadline` passes (NoAnswer), the
    // interrupt, or the session fails (Failed: it is Down now).
    MountAnswer wait_until(const std::function<bool()>& done, Clock::time_point deadline);
    // Sends `xml` and reads until `check` settles (Confirmed, or Refused with the driver's
    // words), `limit` passes (NoAnswer), the interrupt, or the session fails meanwhile.
    MountAnswer command(const QByteArray& xml, CommandCheck& check, Milliseconds limit);
    // Goes on reading for the answer to a command already sent at `sent_at` (which times
    // the round trip; nothing when it was not sent just now), until `deadline`; `wake_fd`
    // readable ends it too, Interrupted. The deadline holds however much the server sends.
    MountAnswer await_answer(CommandCheck& check, std::optional<Clock::time_point> sent_at,
                             Clock::time_point deadline, int wake_fd = -1);
    // The idle wait: follows the session until `wake_fd` is readable or `deadline` passes,
    // taking in what comes and doing what falls due meanwhile.
    void follow(Clock::time_point deadline, int wake_fd);
    // Probes the link for a sign of life now, unless a probe is out already: a session from
    // which no whole message comes within HEARTBEAT_LIMIT is then reset.
    void ask_for_sign_of_life();

    const MountState& mount() const { return mount_; }
    // The link's round trip, from its probes alone where the server answers pings: what
    // the driver takes to answer is not the link's. Else from every answer of the driver.
    const RoundTripEstimate& round_trip() const { return link_round_trip_; }
    // How long a stop waits on the session for the mount's confirmation, from every answer
    // timed: the driver's to commands too.
    RoundTripEstimate::Milliseconds stop_limit() const { return answer_time_.stop_limit(); }
    // Where a stop ends on the axes, whatever a timed guide pulse does afterwards: called as
    // the stop goes out, then the time by which the driver had reported both motion axes off
    // (the properties with no member on, not Alert), each for the first time since and
    // neither on again. Nothing before both have been.
    void expect_axes_off();
    std::optional<Clock::time_point> axes_off_at() const;

    // Called with the changes (MountState::Change bits, or PHASE_CHANGED) after each
    // message or change of phase.
    static constexpr unsigned PHASE_CHANGED = 1u << 31;
    // A new sample of the round trip has been taken in.
    static constexpr unsigned ROUND_TRIP_MEASURED = 1u << 30;
    std::function<void(unsigned changes)> on_changed;

private:
    bool send(const QByteArray& bytes);
    void apply_message(const IndiMessage& message);
    void become_ready();
    void notify(unsigned changes);
    // Reads what is there; `watch` sees each message of the mount after the state has it.
    bool read_available_watching(const std::function<void(const IndiMessage&)>& watch);
    // When the next probe is due, none being out, and from when it may go.
    Clock::time_point probe_due() const;
    Clock::time_point probe_may_go() const;
    void send_probe(Clock::time_point now);
    // A probe out for HEARTBEAT_LIMIT without its answer.
    void probe_unanswered(Clock::time_point now);
    void take_ping_reply(const QString& uid);
    void note_motion_report(const IndiMessage& message);
    // A failure: when the next open is due, and the one line that tells of a new cause.
    void back_off(const QString& reason);
    // An answer of the driver's, `round_trip` after its command or question went out.
    void add_answer_sample(Clock::duration round_trip);
    void add_link_sample(Clock::duration round_trip);

    const int interrupt_fd_;
    std::optional<IndiEndpoint> target_;
    TcpSocket socket_;
    IndiStreamSplitter splitter_;
    MountState mount_;
    RoundTripEstimate link_round_trip_{RoundTripEstimate::Samples::MedianOfThree};
    RoundTripEstimate answer_time_;
    Phase phase_ = Phase::Down;
    QString last_error_;
    Milliseconds back_off_{0};
    Clock::time_point reconnect_due_{};
    Clock::time_point subscribed_at_{};
    Clock::time_point last_definition_{};
    // The last whole message: bytes of an element that never ends are no sign of life.
    Clock::time_point last_heard_{};
    Clock::time_point ready_since_{};
    bool heard_since_open_ = false;
    // The cause last printed, so that a session failing the same way says so once.
    QString printed_cause_;
    // Properties whose unreadable elements were dropped on this connection, each told once.
    QStringList dropped_properties_;
    // The probe out, until its answer or HEARTBEAT_LIMIT.
    struct Probe {
        bool ping = true; // else the question for CONNECTION
        Clock::time_point sent;
    };
    std::optional<Probe> probe_out_;
    // When the last probe went out, answered or not: the next one counts from it.
    Clock::time_point last_probe_{};
    // Whether the server answers pings, by what this connection has seen: unknown until
    // the first is answered or goes unanswered.
    std::optional<bool> answers_pings_;
    // The last ping sent, until its answer: a late one still measures the link.
    QString ping_uid_;
    Clock::time_point ping_sent_{};
    quint64 pings_sent_ = 0;
    bool told_no_pings_ = false;
    // When the driver first reported each motion axis off since expect_axes_off() or since
    // it last reported it on.
    std::optional<Clock::time_point> north_south_off_at_;
    std::optional<Clock::time_point> west_east_off_at_;
    // Where the driver's definitions stand: whether its CONNECTION came, and how many
    // others since.
    bool connection_defined_ = false;
    int definitions_since_connection_ = 0;
    bool has_been_ready_ = false;
};
