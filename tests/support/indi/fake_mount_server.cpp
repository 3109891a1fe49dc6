// FakeMountServer's public side: what a test does and reads, always under the lock.
// The server's thread is in fake_mount_server_loop.cpp.

#include "tests/support/indi/fake_mount_server.h"

#include "tests/support/indi/indi_device_properties.h"

#include <stdexcept>
#include <sys/eventfd.h>
#include <unistd.h>

namespace {

const QString TRACK_STATE = QStringLiteral("TELESCOPE_TRACK_STATE");
const QString SLEW_RATE = QStringLiteral("TELESCOPE_SLEW_RATE");

} // namespace

// The listener is opened before the thread starts, so port() is already valid when the constructor
// returns. The thread comes last because run() uses the other members from its first moment. A
// failure throws before there is a thread, which matters because the destructor, and with it the
// join, does not run for a half-built object.
FakeMountServer::FakeMountServer(const QString& mount)
    : mount_name_(mount)
    , wake_fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
    , telescope_(mount) {
    open_listener();
    if (!listen_fd_.valid() || !wake_fd_.valid())
        throw std::runtime_error("FakeMountServer: cannot listen on 127.0.0.1");
    next_tick_ = Clock::now();
    thread_ = std::thread([this] { run(); });
}

FakeMountServer::~FakeMountServer() {
    {
        // The lock covers only the flag and is released before join(): the thread needs the same
        // mutex to see stopping_, so joining with it held would wait forever.
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake();
    thread_.join();
}

void FakeMountServer::wake() const {
    // An eventfd adds up what is written to it, so several wakes before the thread looks merge
    // into one. The write can be refused only when the counter is full, and then the descriptor is
    // readable anyway, so the result is not needed.
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(wake_fd_.get(), &one, sizeof one);
}

void FakeMountServer::add_other_device(const QString& name) {
    std::lock_guard<std::mutex> lock(mutex_);
    other_devices_ << OtherDevice{name, idle_device_vectors(name)};
}

QStringList FakeMountServer::devices() const {
    std::lock_guard<std::mutex> lock(mutex_);
    QStringList names{mount_name_};
    for (const OtherDevice& device : other_devices_)
        names << device.name;
    return names;
}

// Moves what the model has to say into the outbox; the caller holds mutex_. The due time is fixed
// here, once for the batch: with a reply delay of 200 ms, output taken at 1000 ms is due at 1200
// ms, and a later delay_replies() does not move it.
void FakeMountServer::queue_driver_output() {
    const Clock::time_point due = Clock::now() + reply_delay_;
    for (DriverOutput& output : telescope_.take_output())
        outbox_.push_back(Pending{due, std::move(output), false});
}

// Plays a client that has no connection of its own, so nothing is added to received_. The caller
// holds mutex_, which is not recursive: calling a public method from here would deadlock.
void FakeMountServer::as_other_client(const QString& property,
                                      const QList<QPair<QString, bool>>& states) {
    IndiElement command;
    command.kind = QStringLiteral("newSwitchVector");
    command.attributes = {{QStringLiteral("device"), mount_name_},
                          {QStringLiteral("name"), property}};
    for (const auto& state : states) {
        command.children << IndiChild{QStringLiteral("oneSwitch"),
                                      {{QStringLiteral("name"), state.first}},
                                      state.second ? QStringLiteral("On") : QStringLiteral("Off")};
    }
    const QByteArray echo = command.to_xml();
    // The echo is written before the model acts, so a subscriber is sent the command ahead of the
    // driver's answer to it. Stalled connections are not left out; their bytes wait in the queue.
    for (Connection& connection : connections_) {
        if (!connection.closed && connection.subscription.wants(mount_name_, property))
            write_to(connection, echo);
    }
    telescope_.apply(command, Clock::now());
    queue_driver_output();
    wake();
}

void FakeMountServer::set_tracking(bool on) {
    std::lock_guard<std::mutex> lock(mutex_);
    as_other_client(TRACK_STATE,
                    {{QStringLiteral("TRACK_ON"), on}, {QStringLiteral("TRACK_OFF"), !on}});
}

void FakeMountServer::set_slew_rate(int index) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Names only the chosen rate, as On. With four rates, index 2 sends the third one's name,
    // while -1 or 4 sends nothing at all.
    const auto rates = telescope_.switches(SLEW_RATE);
    if (index >= 0 && index < rates.size())
        as_other_client(SLEW_RATE, {{rates[index].first, true}});
}

void FakeMountServer::park(bool parked) {
    std::lock_guard<std::mutex> lock(mutex_);
    as_other_client(QStringLiteral("TELESCOPE_PARK"),
                    {{QStringLiteral("PARK"), parked}, {QStringLiteral("UNPARK"), !parked}});
}

void FakeMountServer::set_connected(bool connected) {
    std::lock_guard<std::mutex> lock(mutex_);
    as_other_client(QStringLiteral("CONNECTION"), {{QStringLiteral("CONNECT"), connected},
                                                   {QStringLiteral("DISCONNECT"), !connected}});
}

void FakeMountServer::set_motion(const QString& property, const QString& member) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Starts from the model's own member names, so the command carries the whole vector:
    // "MOTION_WEST" gives west On and east Off. An empty `member` matches none and makes a stop,
    // and so does a misspelt one.
    QList<QPair<QString, bool>> states = telescope_.switches(property);
    for (auto& state : states)
        state.second = state.first == member;
    as_other_client(property, states);
}

void FakeMountServer::set_stop_answer(TelescopeModel::StopAnswer answer) {
    std::lock_guard<std::mutex> lock(mutex_);
    telescope_.set_stop_answer(answer);
}

void FakeMountServer::set_park_answer(TelescopeModel::ParkAnswer answer) {
    std::lock_guard<std::mutex> lock(mutex_);
    telescope_.set_park_answer(answer);
}

void FakeMountServer::set_park_duration(std::chrono::milliseconds duration) {
    std::lock_guard<std::mutex> lock(mutex_);
    telescope_.set_park_duration(duration);
}

bool FakeMountServer::parking() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return telescope_.park_busy();
}

void FakeMountServer::set_pier_side(PierSide side) {
    std::lock_guard<std::mutex> lock(mutex_);
    telescope_.set_pier_side(side);
    // A change made on the model directly reaches clients only through the outbox. The wake then
    // breaks a poll that was begun before this output existed.
    queue_driver_output();
    wake();
}

void FakeMountServer::begin_goto() {
    std::lock_guard<std::mutex> lock(mutex_);
    telescope_.begin_goto();
    queue_driver_output();
    wake();
}

void FakeMountServer::end_goto() {
    std::lock_guard<std::mutex> lock(mutex_);
    telescope_.end_goto();
    queue_driver_output();
    wake();
}

void FakeMountServer::send_message(const QString& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    telescope_.message(text);
    queue_driver_output();
    wake();
}

void FakeMountServer::push_raw(const QByteArray& bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Takes the same queue and reply delay as the driver's output, which keeps the two in order.
    // The true flag addresses it to every client with a subscription, whatever the bytes contain.
    outbox_.push_back(Pending{Clock::now() + reply_delay_, DriverOutput{{}, {}, bytes}, true});
    wake();
}

void FakeMountServer::set_slew_rates(const QStringList& names, const QStringList& labels,
                                     int current) {
    std::lock_guard<std::mutex> lock(mutex_);
    telescope_.set_slew_rates(names, labels, current);
}

void FakeMountServer::relabel(const QString& property, const QString& member,
                              const QString& label) {
    std::lock_guard<std::mutex> lock(mutex_);
    telescope_.relabel(property, member, label);
}

void FakeMountServer::set_definition_override(const QString& property, const QByteArray& xml) {
    std::lock_guard<std::mutex> lock(mutex_);
    telescope_.override_definition(property, xml);
}

void FakeMountServer::stall_existing_connections() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Connections the kernel has completed but the thread not yet taken are open too.
    if (listen_fd_.valid())
        accept_pending();
    // The flag belongs to the connection, so one accepted after this loop starts unfrozen.
    for (Connection& connection : connections_)
        connection.stalled = true;
    wake();
}

void FakeMountServer::unstall() {
    std::lock_guard<std::mutex> lock(mutex_);
    for (Connection& connection : connections_)
        connection.stalled = false;
    wake();
}

void FakeMountServer::ignore_stops(bool ignore) {
    std::lock_guard<std::mutex> lock(mutex_);
    ignore_stops_ = ignore;
}

void FakeMountServer::swallow_next_stops(int count) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Replaces what is left of an earlier count: 2 followed by 1 leaves 1.
    stops_to_swallow_ = count;
}

void FakeMountServer::delay_replies(int ms) {
    std::lock_guard<std::mutex> lock(mutex_);
    reply_delay_ = std::chrono::milliseconds(ms);
}

void FakeMountServer::delay_link(int ms) {
    std::lock_guard<std::mutex> lock(mutex_);
    link_delay_ = std::chrono::milliseconds(ms);
}

void FakeMountServer::delay_next_ping_reply(int ms) {
    std::lock_guard<std::mutex> lock(mutex_);
    next_ping_delay_ = std::chrono::milliseconds(ms);
}

void FakeMountServer::answer_pings(bool answer) {
    std::lock_guard<std::mutex> lock(mutex_);
    answer_pings_ = answer;
}

// Hands the restart to the server's thread and waits until restart_refusal_ms_ is negative again.
// The wait releases the mutex, without which the thread could not do the work. It has no time
// limit, and must not be called on the server's own thread. `ms` may be 0, but a negative value
// reads as no request and returns at once.
void FakeMountServer::close_all_and_refuse_for(int ms) {
    std::unique_lock<std::mutex> lock(mutex_);
    restart_refusal_ms_ = ms;
    wake();
    changed_.wait(lock, [this] { return restart_refusal_ms_ < 0; });
}

bool FakeMountServer::moving() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return telescope_.moving();
}

bool FakeMountServer::guiding() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return telescope_.guiding();
}

QList<QPair<QString, bool>> FakeMountServer::motion(const QString& property) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return telescope_.switches(property);
}

bool FakeMountServer::tracking() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return telescope_.tracking();
}

int FakeMountServer::slew_rate_index() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return telescope_.slew_rate_index();
}

bool FakeMountServer::parked() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return telescope_.parked();
}

bool FakeMountServer::connected() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return telescope_.connected();
}

QPair<double, double> FakeMountServer::position() const {
    // One lock for both coordinates, so they belong to the same moment.
    std::lock_guard<std::mutex> lock(mutex_);
    return {telescope_.ra_hours(), telescope_.dec_degrees()};
}

QList<FakeMountServer::Received> FakeMountServer::received() const {
    std::lock_guard<std::mutex> lock(mutex_);
    // Returns a copy, which the caller can go through without the lock while the thread goes on
    // adding elements.
    return received_;
}

bool FakeMountServer::wait_for(const std::function<bool()>& condition, int timeout_ms) const {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        // Called without the lock, because conditions use public methods such as moving() that
        // take it themselves. It comes before the deadline check, so a timeout of 0 still tests
        // once and a change during the last wait is still seen.
        if (condition())
            return true;
        if (Clock::now() >= deadline)
            return false;
        // Woken by the thread after each round; the short cap covers a change made
        // between the check and the wait.
        std::unique_lock<std::mutex> lock(mutex_);
        // With 25 ms allowed and no notification, the waits last about 10, 10 and 5 ms. A spurious
        // wakeup only costs another check.
        changed_.wait_until(lock, std::min(deadline, Clock::now() + std::chrono::milliseconds(10)));
    }
}

bool FakeMountServer::wait_for_received(const std::function<bool(const Received&)>& match,
                                        int timeout_ms, int count) const {
    return wait_for(
        [&] {
            // One copy for both iterators; two calls of received() would give iterators into
            // different lists. The count covers everything in the list, not just new arrivals, so
            // waiting for a second match takes a `count` of 2.
            const QList<Received> elements = received();
            return std::count_if(elements.begin(), elements.end(), match) >= count;
        },
        timeout_ms);
}

int FakeMountServer::accepted_count() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return accepted_;
}

int FakeMountServer::open_sessions() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<int>(
        std::count_if(connections_.begin(), connections_.end(), [](const Connection& connection) {
            // Closed connections can still be in the list, and a client that has connected but not
            // subscribed is no session yet: of three entries, one closed and one without a
            // subscription, the result is 1.
            return !connection.closed && connection.subscription.any();
        }));
}

int FakeMountServer::closed_in_order() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return closed_in_order_;
}

int FakeMountServer::closed_with_reset() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return closed_with_reset_;
}
