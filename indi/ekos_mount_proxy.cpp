// Commands and read-backs on connections of their own: connect, write, read what the
// server answers until the check is met, the server closes or the time is up.

#include "indi/ekos_mount_proxy.h"

#include "indi/indi_commands.h"
#include "indi/indi_message.h"
#include "indi/indi_stream_splitter.h"
#include "indi/mount_state.h"
#include "platform/diagnostics.h"

#include <QSet>
#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>

namespace {

using std::chrono::duration;
using std::chrono::duration_cast;
using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

// Once the first definitions have come, a pause this long means every driver has answered.
constexpr milliseconds DEVICE_LIST_QUIET{300};

// What reading a reply found so far.
enum class Reading { GoOn, Enough };

// Connects, writes `query` and hands every element that comes to `take` until it says
// Enough, the server closes, or `window` ends; with `quiet`, also once that long
// has passed since the last element. `*enough` tells whether `take` said Enough.
SocketResult exchange(TcpSocket& socket, const QString& host, int port, const QByteArray& query,
                      milliseconds window, std::optional<milliseconds> quiet,
                      const std::function<Reading(const QByteArray&)>& take, bool* enough) {
    *enough = false;
    SocketResult result = socket.connect_to(host, port, EkosMountProxy::SOCKET_TIMEOUT);
    if (result.done())
        result = socket.write_all(query, EkosMountProxy::SOCKET_TIMEOUT);
    if (!result.done())
        return result;
    IndiStreamSplitter splitter;
    const auto deadline = Clock::now() + window;
    std::optional<Clock::time_point> quiet_deadline;
    QByteArray buffer;
    for (;;) {
        const auto now = Clock::now();
        const auto until = quiet_deadline ? std::min(deadline, *quiet_deadline) : deadline;
        if (now >= until)
            return {};
        buffer.clear();
        const SocketResult received = socket.receive(&buffer, EkosMountProxy::RECEIVE_SIZE,
                                                     duration_cast<milliseconds>(until - now));
        if (received.status == SocketResult::Status::TimedOut)
            continue;
        if (received.status == SocketResult::Status::Closed)
            return {};
        if (!received.done())
            return received;
        QByteArrayList elements;
        const IndiStreamSplitter::Status status = splitter.feed(buffer, &elements);
        for (const QByteArray& element : elements) {
            const Reading reading = take(element);
            if (reading == Reading::Enough) {
                *enough = true;
                return {};
            }
            if (quiet)
                quiet_deadline = Clock::now() + *quiet;
        }
        if (status == IndiStreamSplitter::Status::TooLarge)
            return SocketResult::failed(QStringLiteral("the reply holds an element too large"));
        if (status == IndiStreamSplitter::Status::NotXml)
            return SocketResult::failed(QStringLiteral("the reply is not well-formed XML"));
    }
}

} // namespace

EkosMountProxy::EkosMountProxy(QString indi_host, int indi_port, QString device_name)
    : indi_host_(std::move(indi_host))
    , indi_port_(indi_port)
    , device_name_(std::move(device_name)) {}

void EkosMountProxy::set_endpoint(const QString& host, int port, const QString& device_name) {
    indi_host_ = host;
    indi_port_ = port;
    device_name_ = device_name;
}

MountAnswer EkosMountProxy::send_indi_command(const QString& xml_command) {
    TcpSocket socket;
    socket.set_interrupt_fd(interrupt_fd_);
    // The server closes a connection once it has read the client's end of it, after
    // passing on what came before: its close is the receipt.
    SocketResult result = socket.connect_to(indi_host_, indi_port_, EkosMountProxy::SOCKET_TIMEOUT);
    if (result.done())
        result = socket.write_all(xml_command.toUtf8(), EkosMountProxy::SOCKET_TIMEOUT);
    if (result.done())
        result = socket.shutdown_write();
    if (result.done())
        result = socket.read_to_end(EkosMountProxy::SOCKET_TIMEOUT);
    if (result.done())
        return {MountAnswer::Kind::Delivered};
    socket.abort();
    print_line(QStringLiteral("INDI Socket error (%1:%2): %3")
                   .arg(indi_host_, QString::number(indi_port_), result.error));
    return {result.was_interrupted() ? MountAnswer::Kind::Interrupted : MountAnswer::Kind::Failed};
}

MountAnswer EkosMountProxy::move(Motion motion) {
    return send_indi_command(indi_commands::move_xml(device_name_, motion));
}

MountAnswer EkosMountProxy::stop() {
    const MountAnswer north_south =
        send_indi_command(indi_commands::stop_xml(device_name_, MotionAxis::NorthSouth));
    if (north_south.is(MountAnswer::Kind::Interrupted))
        return north_south;
    // Not skipped when the first failed: on a lossy link the second may still get through.
    const MountAnswer west_east =
        send_indi_command(indi_commands::stop_xml(device_name_, MotionAxis::WestEast));
    if (!west_east.is(MountAnswer::Kind::Delivered))
        return west_east;
    return north_south;
}

MountAnswer EkosMountProxy::abort_motion() {
    return send_indi_command(indi_commands::abort_xml(device_name_));
}

MountAnswer EkosMountProxy::read_motion_state(MotionAxes moved, bool timed_guide) {
    TcpSocket socket;
    socket.set_interrupt_fd(interrupt_fd_);
    const QString query = indi_commands::motion_query_xml(device_name_, timed_guide);
    MountState mount;
    const auto guide_known = [&] {
        return mount.guide_state(MotionAxis::NorthSouth) && mount.guide_state(MotionAxis::WestEast);
    };
    const auto take = [&](const QByteArray& element) {
        // An element that cannot be read is passed over, as the session does: the motion
        // properties may still come whole.
        const ParsedIndiMessage parsed = parse_indi_message(element, device_name_);
        if (parsed.outcome == ParsedIndiMessage::Outcome::Parsed)
            mount.apply(parsed.message);
        return mount.can_move() && (!timed_guide || guide_known()) ? Reading::Enough
                                                                   : Reading::GoOn;
    };
    bool answered = false;
    SocketResult result =
        exchange(socket, indi_host_, indi_port_, query.toUtf8(),
                 duration_cast<milliseconds>(duration<double>(MOTION_REPLY_WINDOW)), std::nullopt,
                 take, &answered);
    socket.close();
    if (result.was_interrupted())
        return {MountAnswer::Kind::Interrupted};
    // A guide property that never came leaves the motion properties' word.
    if (answered || (timed_guide && result.done() && mount.can_move()))
        return {mount.stop_state(moved)};
    if (result.done())
        result.error = QStringLiteral("no motion state from the server");
    print_line(QStringLiteral("Motion state query error (%1:%2): %3")
                   .arg(indi_host_, QString::number(indi_port_), result.error));
    return {MountAnswer::Kind::NoAnswer};
}

EkosMountProxy::DeviceList EkosMountProxy::list_devices() {
    TcpSocket socket;
    socket.set_interrupt_fd(interrupt_fd_);
    DeviceList list;
    QStringList& devices = list.devices;
    QSet<QString> seen;
    const auto take = [&](const QByteArray& element) {
        const ParsedIndiMessage parsed = parse_indi_message(element);
        const IndiMessage& message = parsed.message;
        if (parsed.outcome != ParsedIndiMessage::Outcome::Parsed ||
            message.kind != IndiMessage::Kind::Define || message.device.isEmpty() ||
            seen.size() >= MAX_COUNTED_DEVICES || seen.contains(message.device))
            return Reading::GoOn;
        seen.insert(message.device);
        // The caller asks whether the server has this one, wherever it comes in the list.
        if (devices.size() < MAX_LISTED_DEVICES || message.device == device_name_)
            devices << message.device;
        return Reading::GoOn;
    };
    bool unused = false;
    list.result =
        exchange(socket, indi_host_, indi_port_, property_query_xml(QString(), QString()).toUtf8(),
                 duration_cast<milliseconds>(duration<double>(DEVICE_LIST_WINDOW)),
                 DEVICE_LIST_QUIET, take, &unused);
    // Reset: the server is told at once that this client is gone, with no more to send.
    socket.abort();
    list.device_count = seen.size();
    return list;
}
