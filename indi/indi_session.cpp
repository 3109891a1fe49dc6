#include "indi/indi_session.h"

#include "indi/display_text.h"
#include "indi/indi_names.h"
#include "indi/indi_xml.h"
#include "indi/utf8.h"
#include "platform/diagnostics.h"
#include "platform/interruptible_wait.h"

#include <algorithm>

namespace {

using std::chrono::duration_cast;
using Milliseconds = IndiSession::Milliseconds;

constexpr Milliseconds SOCKET_TIMEOUT{1000};
constexpr int RECEIVE_SIZE = 16 * 1024;
constexpr int MAX_NAME_CHARS = 80;
// Properties told of when their elements are dropped, per connection: a server that makes
// up new names cannot fill memory or the terminal.
constexpr int MAX_DROPPED_NAMED = 32;

// The property an element names in its opening tag, read from the bytes themselves: the
// element could not be parsed, so nothing better is known of it.
QString property_named_in(const QByteArray& element) {
    const int tag_end = element.indexOf('>');
    const QByteArray tag = element.left(tag_end < 0 ? element.size() : tag_end);
    for (int at = tag.indexOf("name="); at >= 0; at = tag.indexOf("name=", at + 1)) {
        // "name=" inside another attribute's name (such as "devname=") is not it.
        if (at > 0 && tag.at(at - 1) != ' ' && tag.at(at - 1) != '\t' && tag.at(at - 1) != '\n' &&
            tag.at(at - 1) != '\r')
            continue;
        const int open = at + 5;
        if (open >= tag.size() || (tag.at(open) != '"' && tag.at(open) != '\''))
            continue;
        const int close = tag.indexOf(tag.at(open), open + 1);
        if (close < 0)
            break;
        return shorten_for_display(
            decode_utf8_dropping_invalid(tag.mid(open + 1, close - open - 1)), MAX_NAME_CHARS);
    }
    // A message element names no property: its tag tells what it was.
    const QByteArray kind = tag.mid(1).split(' ').value(0).split('/').value(0);
    return shorten_for_display(decode_utf8_dropping_invalid(kind), MAX_NAME_CHARS);
}

} // namespace

IndiSession::IndiSession(int interrupt_fd)
    : interrupt_fd_(interrupt_fd) {
    socket_.set_interrupt_fd(interrupt_fd_);
}

IndiSession::~IndiSession() {
    socket_.abort();
}

bool IndiSession::set_target(const IndiEndpoint& target) {
    if (target_ && *target_ == target)
        return false;
    if (phase_ != Phase::Down)
        reset(QString());
    target_ = target;
    has_been_ready_ = false;
    link_round_trip_ = RoundTripEstimate(RoundTripEstimate::Samples::MedianOfThree);
    answer_time_ = RoundTripEstimate();
    told_no_pings_ = false;
    last_error_.clear();
    printed_cause_.clear();
    back_off_ = Milliseconds(0);
    reconnect_due_ = Clock::time_point{};
    notify(PHASE_CHANGED);
    return true;
}

SocketResult IndiSession::open(std::optional<Clock::time_point> yield_at) {
    if (!target_)
        return SocketResult::failed(QStringLiteral("no INDI server given"));
    if (phase_ != Phase::Down)
        return {};
    const auto started = Clock::now();
    Milliseconds timeout = SOCKET_TIMEOUT;
    const bool yields = yield_at && *yield_at < started + timeout;
    if (yields)
        timeout = std::max(Milliseconds(0), duration_cast<Milliseconds>(*yield_at - started));
    SocketResult result = socket_.connect_to(target_->host, target_->port, timeout);
    // Out of time because the link has something due, not because the server is slow:
    // the attempt is made again once that is done, and counts as no failure.
    if (yields && result.status == SocketResult::Status::TimedOut)
        return SocketResult::interrupted();
    if (!result.done()) {
        if (!result.was_interrupted()) {
            last_error_ = result.error;
            back_off(QString());
            notify(PHASE_CHANGED);
        }
        return result;
    }
    socket_.tune_for_live_session();
    splitter_.reset();
    mount_.clear();
    connection_defined_ = false;
    definitions_since_connection_ = 0;
    probe_out_.reset();
    answers_pings_.reset();
    ping_uid_.clear();
    north_south_off_at_.reset();
    west_east_off_at_.reset();
    heard_since_open_ = false;
    dropped_properties_.clear();
    const QString device = quote_attribute_value(target_->device);
    // Every property of the mount, then its CONNECTION once more: the driver answers in
    // order, so the second CONNECTION marks the end of the first. BLOBs are never asked for
    // (a server sends them to no client that has not).
    const QByteArray subscription = (property_query_xml(device, QString()) +
                                     property_query_xml(device, QLatin1String(indi::CONNECTION)))
                                        .toUtf8();
    phase_ = Phase::Subscribing;
    subscribed_at_ = last_heard_ = last_definition_ = Clock::now();
    if (!send(subscription))
        return SocketResult::failed(last_error_);
    notify(PHASE_CHANGED);
    return {};
}

void IndiSession::reset(const QString& reason) {
    const bool was_up = phase_ != Phase::Down;
    const bool was_stable = phase_ == Phase::Ready && Clock::now() - ready_since_ >= STABLE_READY;
    socket_.abort();
    splitter_.reset();
    mount_.clear();
    phase_ = Phase::Down;
    probe_out_.reset();
    if (reason.isEmpty())
        return;
    last_error_ = reason;
    if (was_stable) {
        // The first attempt after a session that worked goes at once, and its failure is
        // news again.
        back_off_ = Milliseconds(0);
        printed_cause_.clear();
    }
    back_off(was_up ? reason : QString());
    notify(PHASE_CHANGED | MountState::Presence);
}

void IndiSession::back_off(const QString& reason) {
    if (target_ && !reason.isEmpty() && reason != printed_cause_) {
        printed_cause_ = reason;
        print_line(QStringLiteral("INDI session (%1): %2").arg(target_->server(), reason));
    }
    reconnect_due_ = Clock::now() + back_off_;
    back_off_ = std::clamp(back_off_ * 2, FIRST_BACK_OFF, LAST_BACK_OFF);
}

bool IndiSession::send(const QByteArray& bytes) {
    const SocketResult result = socket_.write_all(bytes, SOCKET_TIMEOUT);
    if (result.done())
        return true;
    // Part of an element may have gone out: nothing more can follow it on this stream.
    reset(result.was_interrupted() ? QStringLiteral("a write was broken off")
                                   : QStringLiteral("cannot write: ") + result.error);
    return false;
}

bool IndiSession::read_available() {
    return read_available_watching({});
}

bool IndiSession::read_available_watching(const std::function<void(const IndiMessage&)>& watch) {
    if (phase_ == Phase::Down)
        return false;
    QByteArray buffer;
    for (int taken = 0; taken < READ_CHUNK;) {
        buffer.clear();
        const SocketResult received = socket_.receive_now(&buffer, RECEIVE_SIZE);
        switch (received.status) {
        case SocketResult::Status::Done:
            break;
        case SocketResult::Status::TimedOut:
        case SocketResult::Status::Interrupted:
            return true;
        case SocketResult::Status::Closed:
            reset(QStringLiteral("the server closed the connection"));
            return false;
        case SocketResult::Status::Failed:
            reset(received.error);
            return false;
        }
        taken += buffer.size();
        heard_since_open_ = true;
        QByteArrayList elements;
        const IndiStreamSplitter::Status status = splitter_.feed(buffer, &elements);
        if (!elements.isEmpty())
            last_heard_ = Clock::now();
        for (const QByteArray& element : elements) {
            const ParsedIndiMessage parsed = parse_indi_message(element, target_->device);
            if (parsed.outcome == ParsedIndiMessage::Outcome::Malformed) {
                // One unreadable element (a control character in a firmware text, say) costs
                // that element only: the stream around it is whole, and the mount goes on.
                const QString property = property_named_in(element);
                if (dropped_properties_.size() < MAX_DROPPED_NAMED &&
                    !dropped_properties_.contains(property)) {
                    dropped_properties_ << property;
                    print_line(QStringLiteral("INDI session (%1): dropped an unreadable element "
                                              "of %2 (%3)")
                                   .arg(target_->server(), property, parsed.error));
                }
                continue;
            }
            if (parsed.outcome == ParsedIndiMessage::Outcome::OtherDevice)
                continue;
            if (parsed.message.kind == IndiMessage::Kind::PingReply) {
                take_ping_reply(parsed.message.uid);
                continue;
            }
            apply_message(parsed.message);
            if (watch)
                watch(parsed.message);
        }
        if (status == IndiStreamSplitter::Status::TooLarge) {
            reset(QStringLiteral("the server sent a message larger than %1 KiB")
                      .arg(IndiStreamSplitter::MAX_ELEMENT_BYTES / 1024));
            return false;
        }
        if (status == IndiStreamSplitter::Status::NotXml) {
            reset(QStringLiteral("the server sent something that is not INDI XML"));
            return false;
        }
        // Less than asked for: the kernel had no more, and what comes later wakes the wait.
        if (buffer.size() < RECEIVE_SIZE)
            return true;
    }
    return true;
}

void IndiSession::apply_message(const IndiMessage& message) {
    const auto now = Clock::now();
    bool burst_ended = false;
    if (message.kind == IndiMessage::Kind::Define) {
        last_definition_ = now;
        if (message.name == QLatin1String(indi::CONNECTION)) {
            // A driver's definitions begin with its CONNECTION. One that follows other
            // definitions closes a whole set of them: our named query's answer, or another
            // client's set, which is as whole. A lone CONNECTION (another client's named
            // query) closes nothing.
            burst_ended = connection_defined_ && definitions_since_connection_ > 0;
            connection_defined_ = true;
            definitions_since_connection_ = 0;
            if (probe_out_ && !probe_out_->ping) {
                const auto round_trip = now - probe_out_->sent;
                probe_out_.reset();
                add_answer_sample(round_trip);
            }
        } else {
            ++definitions_since_connection_;
        }
    }
    unsigned changes = mount_.apply(message);
    note_motion_report(message);
    if (phase_ == Phase::Subscribing && burst_ended) {
        become_ready();
        changes |= PHASE_CHANGED;
    }
    notify(changes);
}

void IndiSession::become_ready() {
    phase_ = Phase::Ready;
    has_been_ready_ = true;
    last_error_.clear();
    // The back-off is kept until the session has stayed ready for STABLE_READY.
    ready_since_ = Clock::now();
    // A first probe at once measures the round trip before any stop needs it.
    last_probe_ = Clock::time_point{};
}

void IndiSession::note_motion_report(const IndiMessage& message) {
    if (message.kind != IndiMessage::Kind::Set && message.kind != IndiMessage::Kind::Define)
        return;
    std::optional<Clock::time_point>* off_at = nullptr;
    if (message.name == QLatin1String(indi::MOTION_NS))
        off_at = &north_south_off_at_;
    else if (message.name == QLatin1String(indi::MOTION_WE))
        off_at = &west_east_off_at_;
    else
        return;
    const SwitchProperty* property = mount_.switch_property(message.name);
    const bool alert = message.has_state && message.state == PropertyState::Alert;
    // An Alert is a refusal, not the axis's report of rest.
    if (!property || property->any_on() || alert)
        off_at->reset();
    else if (!*off_at)
        *off_at = Clock::now();
}

void IndiSession::expect_axes_off() {
    north_south_off_at_.reset();
    west_east_off_at_.reset();
}

std::optional<IndiSession::Clock::time_point> IndiSession::axes_off_at() const {
    if (!north_south_off_at_ || !west_east_off_at_)
        return std::nullopt;
    return std::max(*north_south_off_at_, *west_east_off_at_);
}

void IndiSession::add_answer_sample(Clock::duration round_trip) {
    answer_time_.add_sample(round_trip);
    // Where the server answers pings, they alone measure the link.
    if (answers_pings_ != true) {
        link_round_trip_.add_sample(round_trip);
        notify(ROUND_TRIP_MEASURED);
    }
}

void IndiSession::add_link_sample(Clock::duration round_trip) {
    answer_time_.add_sample(round_trip);
    link_round_trip_.add_sample(round_trip);
    notify(ROUND_TRIP_MEASURED);
}

void IndiSession::notify(unsigned changes) {
    if (changes != 0 && on_changed)
        on_changed(changes);
}

std::optional<IndiSession::Clock::time_point> IndiSession::next_deadline() const {
    switch (phase_) {
    case Phase::Down:
        return std::nullopt;
    case Phase::Subscribing:
        if (mount_.present())
            return std::min(subscribed_at_ + SUBSCRIBE_LIMIT, last_definition_ + QUIET_LIMIT);
        return subscribed_at_ + FIRST_ANSWER_LIMIT;
    case Phase::Ready:
        break;
    }
    if (!mount_.present())
        return std::nullopt; // no driver to ask: a question would go unanswered
    if (probe_out_)
        return probe_out_->sent + HEARTBEAT_LIMIT;
    return probe_due();
}

IndiSession::Clock::time_point IndiSession::probe_due() const {
    if (answers_pings_ == false)
        return last_probe_ + QUESTION_PROBE_INTERVAL;
    // The first pings back to back, until the link's round trip is known.
    if (!link_round_trip_.smoothed())
        return last_probe_;
    return last_probe_ + ROUND_TRIP_PROBE_INTERVAL;
}

IndiSession::Clock::time_point IndiSession::probe_may_go() const {
    // A ping of a link that is measured may go with a wake a little before it is due: the
    // driver's messages wake the session several times a second, and a ping that rides on
    // one of them wakes no one.
    const bool rides = answers_pings_ != false && link_round_trip_.smoothed();
    return rides ? probe_due() - PROBE_EARLY : probe_due();
}

void IndiSession::on_time(Clock::time_point now) {
    const std::optional<Clock::time_point> due = next_deadline();
    if (!due)
        return;
    if (phase_ == Phase::Subscribing) {
        if (now >= *due) {
            become_ready();
            notify(PHASE_CHANGED);
        }
        return;
    }
    if (probe_out_) {
        if (now >= *due)
            probe_unanswered(now);
        return;
    }
    if (now >= probe_may_go())
        send_probe(now);
}

void IndiSession::probe_unanswered(Clock::time_point now) {
    const Probe probe = *probe_out_;
    probe_out_.reset();
    if (probe.ping && answers_pings_ != true) {
        // No ping of this connection has been answered: the server answers none (one older
        // than indiserver 1.9.7 passes them to its drivers, which drop them). The question
        // that takes over tells whether the session lives.
        answers_pings_ = false;
        if (!std::exchange(told_no_pings_, true))
            print_line(QStringLiteral("INDI session (%1): the server answers no ping: the round "
                                      "trip is measured by asking the driver, every %2 s")
                           .arg(target_->server())
                           .arg(QUESTION_PROBE_INTERVAL.count() / 1000));
        send_probe(now);
        return;
    }
    if (last_heard_ < probe.sent) {
        reset(QStringLiteral("no answer from the server for %1 s")
                  .arg(duration_cast<std::chrono::seconds>(now - probe.sent).count()));
    }
    // Else heard from, if not with this answer: probed again in turn.
}

void IndiSession::send_probe(Clock::time_point now) {
    last_probe_ = now;
    if (answers_pings_ == false) {
        probe_out_ = Probe{false, now};
        send(property_query_xml(quote_attribute_value(target_->device),
                                QLatin1String(indi::CONNECTION))
                 .toUtf8());
        return;
    }
    probe_out_ = Probe{true, now};
    ping_uid_ = QStringLiteral("corvalen-%1").arg(++pings_sent_);
    ping_sent_ = now;
    send(ping_request_xml(ping_uid_).toUtf8());
}

void IndiSession::take_ping_reply(const QString& uid) {
    // Not ours, or answered already.
    if (ping_uid_.isEmpty() || uid != ping_uid_)
        return;
    ping_uid_.clear();
    answers_pings_ = true;
    if (probe_out_ && probe_out_->ping)
        probe_out_.reset();
    add_link_sample(Clock::now() - ping_sent_);
}

void IndiSession::ask_for_sign_of_life() {
    if (phase_ == Phase::Ready && mount_.present() && !probe_out_)
        send_probe(Clock::now());
}

MountAnswer IndiSession::wait_until(const std::function<bool()>& done, Clock::time_point deadline) {
    for (;;) {
        if (phase_ == Phase::Down)
            return {MountAnswer::Kind::Failed};
        if (done())
            return {MountAnswer::Kind::Confirmed};
        const auto now = Clock::now();
        if (now >= deadline)
            return {MountAnswer::Kind::NoAnswer};
        const std::optional<Clock::time_point> own = next_deadline();
        const SocketResult waited =
            socket_.wait_readable(own ? std::min(*own, deadline) : deadline);
        if (waited.was_interrupted())
            return {MountAnswer::Kind::Interrupted};
        if (waited.status == SocketResult::Status::Failed) {
            reset(waited.error);
            return {MountAnswer::Kind::Failed};
        }
        if (waited.done())
            read_available();
        on_time(Clock::now());
    }
}

void IndiSession::follow(Clock::time_point deadline, int wake_fd) {
    // Not broken off by the interrupt, which is for a command under way: a request makes
    // `wake_fd` readable.
    pollfd entries[2] = {{wake_fd, POLLIN, 0}, {socket_.fd(), POLLIN, 0}};
    wait_until_ready(entries, 2, deadline, -1);
    if (entries[1].revents != 0)
        read_available();
    on_time(Clock::now());
}

MountAnswer IndiSession::command(const QByteArray& xml, CommandCheck& check, Milliseconds limit) {
    if (phase_ == Phase::Down)
        return {MountAnswer::Kind::Failed};
    const bool already = check.judge_state(mount_) == CommandCheck::Verdict::Confirmed;
    const auto sent_at = Clock::now();
    if (!send(xml))
        return {MountAnswer::Kind::Failed};
    if (already)
        return {
            MountAnswer::Kind::Confirmed}; // the driver does not answer a motion it already makes
    return await_answer(check, sent_at, sent_at + limit);
}

MountAnswer IndiSession::await_answer(CommandCheck& check, std::optional<Clock::time_point> sent_at,
                                      Clock::time_point deadline, int wake_fd) {
    CommandCheck::Verdict verdict = CommandCheck::Verdict::Pending;
    for (;;) {
        if (phase_ == Phase::Down)
            return {MountAnswer::Kind::Failed};
        // Checked after every read as well as before: a server that never stops sending
        // must not hold the wait past its deadline.
        if (Clock::now() >= deadline) {
            // Words but no answer: a driver that refuses without setting the property.
            if (check.words().isEmpty())
                return {MountAnswer::Kind::NoAnswer};
            return {MountAnswer::Kind::Refused, check.words()};
        }
        const std::optional<Clock::time_point> own = next_deadline();
        const SocketResult waited =
            socket_.wait_readable(own ? std::min(*own, deadline) : deadline, wake_fd);
        if (waited.was_interrupted())
            return {MountAnswer::Kind::Interrupted};
        if (waited.status == SocketResult::Status::Failed) {
            reset(waited.error);
            return {MountAnswer::Kind::Failed};
        }
        if (waited.done()) {
            const bool alive = read_available_watching([&](const IndiMessage& message) {
                if (verdict == CommandCheck::Verdict::Pending)
                    verdict = check.judge(message, mount_);
            });
            if (verdict != CommandCheck::Verdict::Pending) {
                if (sent_at)
                    add_answer_sample(Clock::now() - *sent_at);
                if (verdict == CommandCheck::Verdict::Confirmed)
                    return {MountAnswer::Kind::Confirmed};
                return {MountAnswer::Kind::Refused, check.words()};
            }
            if (!alive)
                return {MountAnswer::Kind::Failed};
        }
        // A heartbeat without an answer ends a session that died while it was waited on.
        on_time(Clock::now());
    }
}
