/*
 * Talks to an INDI server by opening a new TCP connection for every command or query and closing
 * it afterwards. Moves, stops, tracking and rate changes are built as switch vectors and go
 * through send_indi_command, which reports delivery, while the two queries run receive loops of
 * their own, bounded by time and size. The rate names, their labels and the current index are
 * shared: a fetch fills them, and selecting and sending a rate read them. After each exchange
 * interrupted_ tells whether it was broken off, which the return value alone does not show.
 */
#include "mount/ekos_mount_proxy.h"

#include "mount/diagnostics.h"
#include "mount/motion_state_reply.h"
#include "mount/slew_rate_reply.h"
#include "mount/tcp_socket.h"
#include "mount/utf8.h"

#include <algorithm>
#include <chrono>

namespace {

using std::chrono::duration;
using std::chrono::duration_cast;
using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

// The cast cuts off fractions of a millisecond: 1.5 s would give 1500 ms, 0.0005 s would give 0.
const milliseconds SOCKET_TIMEOUT_MS =
    duration_cast<milliseconds>(duration<double>(EkosMountProxy::SOCKET_TIMEOUT));

const QStringList DEFAULT_RATE_NAMES = {QStringLiteral("SLEW_GUIDE"),
                                        QStringLiteral("SLEW_CENTERING"),
                                        QStringLiteral("SLEW_FIND"), QStringLiteral("SLEW_MAX")};
// Paired with the names above by position, so both lists need the same length and order.
const QStringList DEFAULT_RATE_LABELS = {QStringLiteral("1x (Guide)"),
                                         QStringLiteral("2x (Centering)"),
                                         QStringLiteral("3x (Find)"), QStringLiteral("4x (Max)")};
// Index 1 is SLEW_CENTERING, shown as "2x (Centering)".
constexpr int DEFAULT_RATE_INDEX = 1;

double seconds_since(Clock::time_point start) {
    return duration<double>(Clock::now() - start).count();
}

} // namespace

EkosMountProxy::EkosMountProxy(QString indi_host, int indi_port, QString device_name)
    : indi_host(std::move(indi_host))
    , indi_port(indi_port)
    , device_name(std::move(device_name)) {}

// The quoted form goes into the XML of commands and queries; the reader of the motion reply gets
// device_name as it stands.
QString EkosMountProxy::_dev() const {
    return quote_attribute_value(device_name);
}

QString EkosMountProxy::_switch_xml(const QString& prop_name, const SwitchStateList& states) const {
    return switch_vector_xml(_dev(), prop_name, states);
}

// True means the server took the command, not that the mount has acted on it. Connecting, writing
// and reading each get the full timeout, so one call may last longer than a single timeout.
bool EkosMountProxy::send_indi_command(const QString& xml_command) {
    // Read once: the fields may be rewritten for the next period of control mode.
    const QString host = indi_host;
    const int port = indi_port;
    QString error;
    TcpSocket socket;
    socket.set_interrupt_fd(interrupt_fd_);
    // The server closes a connection once it has read the client's end of it, after
    // passing on what came before: its close is the receipt.
    const bool delivered = socket.connect_to(host, port, SOCKET_TIMEOUT_MS, &error) &&
                           socket.write_all(xml_command.toUtf8(), SOCKET_TIMEOUT_MS, &error) &&
                           socket.shutdown_write(&error) &&
                           socket.read_to_end(SOCKET_TIMEOUT_MS, &error);
    // Set on success and failure alike, and overwritten by the next exchange: after stop() it
    // speaks for the west-east command only. An interrupted send is also logged and returns false,
    // so this flag is what tells it from a broken link.
    interrupted_ = socket.interrupted();
    if (delivered)
        return true;
    socket.abort();
    print_line(
        QStringLiteral("INDI Socket error (%1:%2): %3").arg(host, QString::number(port), error));
    return false;
}

// Names both switches of the axis, so the opposite direction is turned off by the same command
// that turns this one on. Moving north sends MOTION_NORTH on and MOTION_SOUTH off, and leaves the
// other axis alone.
bool EkosMountProxy::_send_motion(const QString& prop_name, const QString& element_on,
                                  const QString& element_off) {
    return send_indi_command(_switch_xml(prop_name, {{element_on, true}, {element_off, false}}));
}

bool EkosMountProxy::move_north() {
    return _send_motion(QStringLiteral("TELESCOPE_MOTION_NS"), QStringLiteral("MOTION_NORTH"),
                        QStringLiteral("MOTION_SOUTH"));
}

bool EkosMountProxy::move_south() {
    return _send_motion(QStringLiteral("TELESCOPE_MOTION_NS"), QStringLiteral("MOTION_SOUTH"),
                        QStringLiteral("MOTION_NORTH"));
}

bool EkosMountProxy::move_east() {
    return _send_motion(QStringLiteral("TELESCOPE_MOTION_WE"), QStringLiteral("MOTION_EAST"),
                        QStringLiteral("MOTION_WEST"));
}

bool EkosMountProxy::move_west() {
    return _send_motion(QStringLiteral("TELESCOPE_MOTION_WE"), QStringLiteral("MOTION_WEST"),
                        QStringLiteral("MOTION_EAST"));
}

// No reversal is applied here: the caller passes the direction to send. West leaves the switch so
// that every path returns a value.
bool EkosMountProxy::move(Motion motion) {
    switch (motion) {
    case Motion::North:
        return move_north();
    case Motion::South:
        return move_south();
    case Motion::East:
        return move_east();
    case Motion::West:
        break;
    }
    return move_west();
}

bool EkosMountProxy::stop() {
    const bool north_south = send_indi_command(
        _switch_xml(QLatin1String(MOTION_NS_PROPERTY), {{QStringLiteral("MOTION_NORTH"), false},
                                                        {QStringLiteral("MOTION_SOUTH"), false}}));
    // Not skipped when the first failed: on a lossy link the second may still get through.
    const bool west_east = send_indi_command(
        _switch_xml(QLatin1String(MOTION_WE_PROPERTY), {{QStringLiteral("MOTION_WEST"), false},
                                                        {QStringLiteral("MOTION_EAST"), false}}));
    // Both results were stored first, because && between the two calls would skip the second after
    // a failure.
    return north_south && west_east;
}

bool EkosMountProxy::abort_motion() {
    return send_indi_command(
        _switch_xml(QStringLiteral("TELESCOPE_ABORT_MOTION"), {{QStringLiteral("ABORT"), true}}));
}

// Asks for the opposite of tracking_active, the state last recorded here, and records the new one
// only once the command was delivered. After a failure the field is unchanged, so the next call
// asks for the same state again.
std::optional<bool> EkosMountProxy::toggle_tracking() {
    const bool wanted = !tracking_active;
    if (!send_indi_command(_switch_xml(
            QStringLiteral("TELESCOPE_TRACK_STATE"),
            {{QStringLiteral("TRACK_ON"), wanted}, {QStringLiteral("TRACK_OFF"), !wanted}})))
        return std::nullopt;
    tracking_active = wanted;
    return wanted;
}

// The label says which rate is now selected, whether or not the server received it; nullopt means
// no rates are known and nothing was sent.
std::optional<QString> EkosMountProxy::set_slew_rate(int index) {
    std::optional<QString> label = select_slew_rate(index);
    if (label)
        send_slew_rate();
    return label;
}

// Changes only the local index and sends nothing. The index is clamped to the list: with four
// rates, 7 becomes 3 and -2 becomes 0. The empty list has to be ruled out first, since its upper
// bound would be -1.
std::optional<QString> EkosMountProxy::select_slew_rate(int index) {
    if (slew_rate_names.isEmpty())
        return std::nullopt;
    current_rate_idx = std::clamp(index, 0, slew_rate_names.size() - 1);
    // The labels list may be shorter only if a caller filled the lists by hand.
    return slew_rates.value(current_rate_idx, slew_rate_names.at(current_rate_idx));
}

// With no rates known there is nothing to send, which counts as success.
bool EkosMountProxy::send_slew_rate() {
    if (slew_rate_names.isEmpty())
        return true;
    const QString target =
        slew_rate_names.at(std::clamp(current_rate_idx, 0, slew_rate_names.size() - 1));
    SwitchStateList states;
    states.reserve(slew_rate_names.size());
    // Every rate is listed with exactly the selected name on: with the default rates and index 2,
    // SLEW_FIND is on and the other three are off.
    for (const QString& name : slew_rate_names)
        states.append({name, name == target});
    return send_indi_command(_switch_xml(QLatin1String(SLEW_RATE_PROPERTY), states));
}

// Returns true on every path, so the result does not tell where the rates came from. A usable
// reply replaces them, an error or an empty answer brings the defaults, and an interruption leaves
// them as they were.
bool EkosMountProxy::fetch_slew_rates(double timeout) {
    const QString host = indi_host;
    const int port = indi_port;
    QByteArray buffer;
    QString error;
    TcpSocket socket;
    socket.set_interrupt_fd(interrupt_fd_);
    bool failed =
        !socket.connect_to(host, port, SOCKET_TIMEOUT_MS, &error) ||
        !socket.write_all(property_query_xml(_dev(), QLatin1String(SLEW_RATE_PROPERTY)).toUtf8(),
                          SOCKET_TIMEOUT_MS, &error);
    if (!failed) {
        const auto started = Clock::now();
        // The time runs from after the query was written and is tested only between receives, so
        // the last receive can overrun it.
        while (seconds_since(started) < timeout) {
            const int old_size = buffer.size();
            const auto received = socket.receive(&buffer, RECEIVE_SIZE, SOCKET_TIMEOUT_MS, &error);
            if (received == TcpSocket::Received::TimedOut)
                continue;
            // A close is no failure: whatever arrived before it is still parsed below.
            if (received == TcpSocket::Received::Closed)
                break;
            if (received == TcpSocket::Received::Failed) {
                failed = true;
                break;
            }
            // The size limit keeps an endless stream from filling memory; a reply cut off there
            // still goes to the parser.
            if (reply_is_complete(buffer, buffer.size() - old_size) ||
                buffer.size() >= MAX_REPLY_BYTES)
                break;
        }
    }
    socket.close();
    interrupted_ = socket.interrupted();
    // Must come before parsing, or half a reply or the defaults would replace rates that are still
    // good.
    if (interrupted_)
        return true; // broken off for something more urgent: the caller asks again

    if (!failed) {
        const SlewRateReply reply = parse_slew_rate_reply(decode_utf8_dropping_invalid(buffer));
        if (reply.outcome == SlewRateReply::Outcome::Malformed) {
            failed = true;
            error = reply.error;
        } else if (!reply.names.isEmpty()) {
            slew_rate_names = reply.names;
            slew_rates = reply.labels;
            // A negative index means the reply showed no rate on, so the earlier choice is kept
            // and then cut to the new list: index 3 with two rates becomes 1.
            if (reply.on_index >= 0)
                current_rate_idx = reply.on_index;
            current_rate_idx = std::min(current_rate_idx, slew_rate_names.size() - 1);
            return true;
        }
    }
    if (failed)
        print_line(QStringLiteral("Slew rate query error: ") + error);
    use_default_rates();
    print_line(QStringLiteral("INDI did not respond to Slew Rate query, using default values."));
    print_line(QStringLiteral(
                   "  (server: %1:%2, device: '%3' - verify that the device is connected in Ekos!)")
                   .arg(host, QString::number(port), device_name));
    return true;
}

// Asks for both axes over one connection. Only a reply read as Stopped or Moving gives that state;
// everything else, an interruption before the reply included, ends as NoAnswer, so silence is
// never taken for a mount at rest.
EkosMountProxy::MotionState EkosMountProxy::read_motion_state() {
    const QString host = indi_host;
    const int port = indi_port;
    QString error;
    TcpSocket socket;
    socket.set_interrupt_fd(interrupt_fd_);
    const QByteArray query = (property_query_xml(_dev(), QLatin1String(MOTION_NS_PROPERTY)) +
                              property_query_xml(_dev(), QLatin1String(MOTION_WE_PROPERTY)))
                                 .toUtf8();
    MotionStateReply reply = MotionStateReply::Incomplete;
    if (socket.connect_to(host, port, SOCKET_TIMEOUT_MS, &error) &&
        socket.write_all(query, SOCKET_TIMEOUT_MS, &error)) {
        QByteArray buffer;
        const auto started = Clock::now();
        while (reply == MotionStateReply::Incomplete &&
               seconds_since(started) < MOTION_REPLY_WINDOW && buffer.size() < MAX_REPLY_BYTES) {
            const int old_size = buffer.size();
            const auto received = socket.receive(&buffer, RECEIVE_SIZE, SOCKET_TIMEOUT_MS, &error);
            if (received == TcpSocket::Received::TimedOut)
                continue;
            if (received != TcpSocket::Received::Data)
                break;
            // If the text is still Incomplete after reading, the loop goes on adding to the same
            // buffer and reads it again as a whole.
            if (reply_is_complete(buffer, buffer.size() - old_size))
                reply = read_motion_state_reply(decode_utf8_dropping_invalid(buffer), device_name);
        }
        // Only where the socket gave no reason of its own, so that its message is not overwritten.
        if (reply == MotionStateReply::Incomplete && error.isEmpty())
            error = QStringLiteral("no motion state from the server");
        if (reply == MotionStateReply::Malformed)
            error = QStringLiteral("the motion state is not well-formed XML");
    }
    socket.close();
    interrupted_ = socket.interrupted();
    switch (reply) {
    case MotionStateReply::Stopped:
        return MotionState::Stopped;
    case MotionStateReply::Moving:
        return MotionState::Moving;
    default:
        break;
    }
    print_line(QStringLiteral("Motion state query error (%1:%2): %3")
                   .arg(host, QString::number(port), error));
    return MotionState::NoAnswer;
}

// Replaces all three together, because the index is only meaningful for the lists it was chosen
// from.
void EkosMountProxy::use_default_rates() {
    slew_rate_names = DEFAULT_RATE_NAMES;
    slew_rates = DEFAULT_RATE_LABELS;
    current_rate_idx = DEFAULT_RATE_INDEX;
}
