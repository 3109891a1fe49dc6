#pragma once

// A stand-in for indiserver with a telescope driver behind it, on 127.0.0.1, for tests of
// the persistent INDI client session and of what it falls back to. It behaves as Debian's
// indiserver 1.9.9 with its telescope simulator does in everything the program relies on:
// each connection is a client with the subscriptions indiserver keeps, whatever a driver
// writes reaches each client subscribed to it, a client's new*Vector is passed to the other
// subscribed clients, a pingRequest is answered at once, and a client's end of stream makes
// the server act on everything read before it and then close the connection. The mount's
// driver is a TelescopeModel; more devices with a few properties each can be added.
// A test can also act as another client or as the driver, and break things on purpose:
// freeze connections, lose or ignore stops, slow the driver down, restart the server.
// The server runs on a thread of its own; every public call may come from any thread and
// returns at once unless it says it waits.

#include "tests/support/indi/indi_stream_parser.h"
#include "tests/support/indi/indi_subscription.h"
#include "tests/support/indi/indi_vector.h"
#include "tests/support/indi/scoped_fd.h"
#include "tests/support/indi/telescope_model.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

class FakeMountServer {
public:
    using PierSide = TelescopeModel::PierSide;

    // One member of an element a client sent: a switch's state or a number, as written.
    struct Member {
        QString name;
        QString value;
        bool on() const { return value.trimmed().startsWith(QLatin1String("On")); }
    };
    // An element a client sent, in the order the server read them.
    struct Received {
        int connection = 0; // the connection's number, counted from 0 in the order accepted
        QString kind;       // getProperties, newSwitchVector, pingRequest, ...
        QString device;
        QString name;
        QList<Member> members;
        QString text; // e.g. enableBLOB's Never
    };

    explicit FakeMountServer(const QString& mount = QStringLiteral("Mount One"));
    ~FakeMountServer();
    FakeMountServer(const FakeMountServer&) = delete;
    FakeMountServer& operator=(const FakeMountServer&) = delete;

    int port() const { return port_; }
    const QString& mount() const { return mount_name_; }
    // Another device of the server, not connected, with CONNECTION and POLLING_PERIOD.
    void add_other_device(const QString& name);
    // The mount first, then the other devices in the order they were added.
    QStringList devices() const;

    // As another client would: a newSwitchVector that the server passes to the driver and
    // echoes to every client subscribed to it.
    void set_tracking(bool on);
    void set_slew_rate(int index);
    void park(bool parked);
    void set_connected(bool connected);
    // `member` of the motion property on and the other off ("TELESCOPE_MOTION_NS",
    // "MOTION_NORTH"), or both off where `member` is empty.
    void set_motion(const QString& property, const QString& member);

    // As the mount's driver would.
    // How the driver answers stops and aborts (TelescopeModel::StopAnswer).
    void set_stop_answer(TelescopeModel::StopAnswer answer);
    // How it answers a park and an unpark, and how long a park's slew takes
    // (TelescopeModel::ParkAnswer, set_park_duration()).
    void set_park_answer(TelescopeModel::ParkAnswer answer);
    void set_park_duration(std::chrono::milliseconds duration);
    // TELESCOPE_PARK is Busy: a park or an unpark under way.
    bool parking() const;
    void set_pier_side(PierSide side);
    // EQUATORIAL_EOD_COORD Busy while a goto runs; at its end the mount tracks.
    void begin_goto();
    void end_goto();
    void send_message(const QString& text);
    // Bytes written to every client with a subscription, in order with the driver's
    // output: floods, huge or malformed elements, another device's properties.
    void push_raw(const QByteArray& bytes);
    // What the mount's definitions carry from now on; a restart keeps it.
    void set_slew_rates(const QStringList& names, const QStringList& labels, int current);
    // `member` empty: the vector's own label.
    void relabel(const QString& property, const QString& member, const QString& label);
    // Sent as the property's definition instead of the model's; empty bytes undo it.
    void set_definition_override(const QString& property, const QByteArray& xml);

    // Faults.
    // Every connection open now is frozen: nothing more is read from it or written to it
    // (what the server has for it waits in its queue, what the client sends stays in the
    // kernel), as behind a link that stopped forwarding. New connections work as usual.
    void stall_existing_connections();
    void unstall();
    // Motion switch vectors with no switch on (stops), from any client, reach no driver
    // while on, so nothing answers them and the mount keeps moving until an abort. The
    // server still passes them on to the other clients, having read them.
    void ignore_stops(bool ignore);
    // The next `count` stops are read but neither applied nor answered.
    void swallow_next_stops(int count);
    // Everything the drivers write from now on reaches the clients `ms` later, in order,
    // as from a slow driver. The server's own answers (pingReply, echoes) are not delayed.
    void delay_replies(int ms);
    // Everything the server writes to a client from now on, its own answers as much as the
    // drivers', reaches the client `ms` later, in order, as over a slow path.
    void delay_link(int ms);
    // The answer to the next ping, and everything written to that client after it, reaches
    // the client `ms` later, in order, as over a path that stalls for a moment.
    void delay_next_ping_reply(int ms);
    // Off: pings are not answered, as by an indiserver older than 1.9.7, which passes them
    // to its drivers, and they drop them.
    void answer_pings(bool answer);
    // As a restart of the server: every connection and the listening socket closed, the
    // drivers restarted (the mount at rest, unparked, connected), and the same port
    // listened on again after `ms`. Waits until everything is closed.
    void close_all_and_refuse_for(int ms);

    // The mount's state.
    bool moving() const;
    // A timed guide pulse runs (its property is Busy) on either axis.
    bool guiding() const;
    // (member, on) of a mount's switch vector, e.g. TELESCOPE_MOTION_WE.
    QList<QPair<QString, bool>> motion(const QString& property) const;
    bool tracking() const;
    int slew_rate_index() const;
    bool parked() const;
    bool connected() const;
    // Right ascension in hours and declination in degrees.
    QPair<double, double> position() const;

    // Every element clients sent, in the order read.
    QList<Received> received() const;
    // Waits up to `timeout_ms` for `condition`, which may call this object; true once it
    // holds.
    bool wait_for(const std::function<bool()>& condition, int timeout_ms) const;
    // Waits until `count` received elements match.
    bool wait_for_received(const std::function<bool(const Received&)>& match, int timeout_ms,
                           int count = 1) const;

    int accepted_count() const;
    // Open connections that have subscribed to something.
    int open_sessions() const;
    // Connections the client ended with its end of stream / with a reset.
    int closed_in_order() const;
    int closed_with_reset() const;

private:
    using Clock = std::chrono::steady_clock;
    struct Connection {
        int number = 0;
        ScopedFd fd;
        IndiStreamParser parser;
        IndiSubscription subscription;
        QByteArray outgoing;
        int outgoing_sent = 0; // bytes at the front of `outgoing` already written
        // Behind a slow path (delay_link): bytes for `outgoing` once their time has come.
        std::deque<QPair<Clock::time_point, QByteArray>> delayed;
        bool stalled = false;
        bool write_closed = false; // a write failed: the server only reads from it now
        bool closed = false;
    };
    struct OtherDevice {
        QString name;
        QList<IndiVector> vectors;
    };
    struct Pending {
        Clock::time_point due;
        DriverOutput output;
        bool to_every_subscriber = false; // push_raw
    };

    // The server's thread.
    void run();
    void open_listener();
    void accept_pending();
    void read_from(Connection& connection);
    void handle(Connection& connection, const IndiElement& element);
    void pass_to_drivers(const IndiElement& element);
    void define_other_device(const OtherDevice& device, const QString& name);
    void deliver_due(Clock::time_point now);
    // What the server writes to a client, behind the path's delay if there is one, or
    // `extra` later.
    void write_to(Connection& connection, const QByteArray& bytes,
                  std::chrono::milliseconds extra = std::chrono::milliseconds(0));
    void release_delayed(Clock::time_point now);
    void flush(Connection& connection);
    void close_connection(Connection& connection);
    void restart_now();
    int poll_timeout_ms(Clock::time_point now) const;

    // Under the lock, from any thread.
    void as_other_client(const QString& property, const QList<QPair<QString, bool>>& states);
    void queue_driver_output();
    void wake() const;
    static bool is_stop(const IndiElement& element);

    const QString mount_name_;
    int port_ = 0;
    ScopedFd wake_fd_; // an eventfd that breaks the thread's poll

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    // Everything below is guarded by mutex_.
    ScopedFd listen_fd_;
    std::list<Connection> connections_;
    TelescopeModel telescope_;
    QList<OtherDevice> other_devices_;
    std::deque<Pending> outbox_;
    QList<Received> received_;
    Clock::time_point next_tick_;
    std::optional<Clock::time_point> reopen_at_;
    int restart_refusal_ms_ = -1; // a restart the thread is to carry out
    bool stopping_ = false;
    bool ignore_stops_ = false;
    int stops_to_swallow_ = 0;
    std::chrono::milliseconds reply_delay_{0};
    std::chrono::milliseconds link_delay_{0};
    std::chrono::milliseconds next_ping_delay_{0};
    bool answer_pings_ = true;
    int accepted_ = 0;
    int closed_in_order_ = 0;
    int closed_with_reset_ = 0;

    std::thread thread_;
};
