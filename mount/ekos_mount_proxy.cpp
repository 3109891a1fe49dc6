#include "mount/ekos_mount_proxy.h"

#include "mount/diagnostics.h"
#include "mount/slew_rate_reply.h"
#include "mount/tcp_socket.h"
#include "mount/utf8.h"

#include <algorithm>
#include <chrono>

namespace {

using std::chrono::duration;
using std::chrono::duration_cast;
using std::chrono::milliseconds;

const milliseconds SOCKET_TIMEOUT_MS =
    duration_cast<milliseconds>(duration<double>(EkosMountProxy::SOCKET_TIMEOUT));

const QStringList DEFAULT_RATE_NAMES = {QStringLiteral("SLEW_GUIDE"),
                                        QStringLiteral("SLEW_CENTERING"),
                                        QStringLiteral("SLEW_FIND"), QStringLiteral("SLEW_MAX")};
const QStringList DEFAULT_RATE_LABELS = {QStringLiteral("1x (Guide)"),
                                         QStringLiteral("2x (Centering)"),
                                         QStringLiteral("3x (Find)"), QStringLiteral("4x (Max)")};
constexpr int DEFAULT_RATE_INDEX = 1;

} // namespace

EkosMountProxy::EkosMountProxy(QString indi_host, int indi_port, QString device_name)
    : indi_host(std::move(indi_host))
    , indi_port(indi_port)
    , device_name(std::move(device_name)) {}

QString EkosMountProxy::_dev() const {
    return quote_attribute_value(device_name);
}

QString EkosMountProxy::_switch_xml(const QString& prop_name, const SwitchStateList& states) const {
    return switch_vector_xml(_dev(), prop_name, states);
}

bool EkosMountProxy::send_indi_command(const QString& xml_command) {
    // Read once: the fields may be rewritten for the next period of control mode.
    const QString host = indi_host;
    const int port = indi_port;
    QString error;
    TcpSocket socket;
    if (socket.connect_to(host, port, SOCKET_TIMEOUT_MS, &error) &&
        socket.write_all(xml_command.toUtf8(), SOCKET_TIMEOUT_MS, &error)) {
        return true;
    }
    print_line(
        QStringLiteral("INDI Socket error (%1:%2): %3").arg(host, QString::number(port), error));
    return false;
}

void EkosMountProxy::_send_motion(const QString& prop_name, const QString& element_on,
                                  const QString& element_off) {
    send_indi_command(_switch_xml(prop_name, {{element_on, true}, {element_off, false}}));
}

void EkosMountProxy::move_north() {
    _send_motion(QStringLiteral("TELESCOPE_MOTION_NS"), QStringLiteral("MOTION_NORTH"),
                 QStringLiteral("MOTION_SOUTH"));
}

void EkosMountProxy::move_south() {
    _send_motion(QStringLiteral("TELESCOPE_MOTION_NS"), QStringLiteral("MOTION_SOUTH"),
                 QStringLiteral("MOTION_NORTH"));
}

void EkosMountProxy::move_east() {
    _send_motion(QStringLiteral("TELESCOPE_MOTION_WE"), QStringLiteral("MOTION_EAST"),
                 QStringLiteral("MOTION_WEST"));
}

void EkosMountProxy::move_west() {
    _send_motion(QStringLiteral("TELESCOPE_MOTION_WE"), QStringLiteral("MOTION_WEST"),
                 QStringLiteral("MOTION_EAST"));
}

void EkosMountProxy::stop() {
    send_indi_command(_switch_xml(
        QStringLiteral("TELESCOPE_MOTION_NS"),
        {{QStringLiteral("MOTION_NORTH"), false}, {QStringLiteral("MOTION_SOUTH"), false}}));
    send_indi_command(_switch_xml(
        QStringLiteral("TELESCOPE_MOTION_WE"),
        {{QStringLiteral("MOTION_WEST"), false}, {QStringLiteral("MOTION_EAST"), false}}));
}

bool EkosMountProxy::toggle_tracking() {
    tracking_active = !tracking_active;
    send_indi_command(_switch_xml(QStringLiteral("TELESCOPE_TRACK_STATE"),
                                  {{QStringLiteral("TRACK_ON"), tracking_active},
                                   {QStringLiteral("TRACK_OFF"), !tracking_active}}));
    return tracking_active;
}

std::optional<QString> EkosMountProxy::set_slew_rate(int index) {
    std::optional<QString> label = select_slew_rate(index);
    if (label)
        send_slew_rate();
    return label;
}

std::optional<QString> EkosMountProxy::select_slew_rate(int index) {
    if (slew_rate_names.isEmpty())
        return std::nullopt;
    current_rate_idx = std::clamp(index, 0, slew_rate_names.size() - 1);
    // The labels list may be shorter only if a caller filled the lists by hand.
    return slew_rates.value(current_rate_idx, slew_rate_names.at(current_rate_idx));
}

void EkosMountProxy::send_slew_rate() {
    if (slew_rate_names.isEmpty())
        return;
    const QString target =
        slew_rate_names.at(std::clamp(current_rate_idx, 0, slew_rate_names.size() - 1));
    SwitchStateList states;
    states.reserve(slew_rate_names.size());
    for (const QString& name : slew_rate_names)
        states.append({name, name == target});
    send_indi_command(_switch_xml(QLatin1String(SLEW_RATE_PROPERTY), states));
}

bool EkosMountProxy::fetch_slew_rates(double timeout) {
    const QString host = indi_host;
    const int port = indi_port;
    QByteArray buffer;
    QString error;
    TcpSocket socket;
    bool failed =
        !socket.connect_to(host, port, SOCKET_TIMEOUT_MS, &error) ||
        !socket.write_all(property_query_xml(_dev(), QLatin1String(SLEW_RATE_PROPERTY)).toUtf8(),
                          SOCKET_TIMEOUT_MS, &error);
    if (!failed) {
        using Clock = std::chrono::steady_clock;
        const auto started = Clock::now();
        while (duration<double>(Clock::now() - started).count() < timeout) {
            const int old_size = buffer.size();
            const auto received = socket.receive(&buffer, RECEIVE_SIZE, SOCKET_TIMEOUT_MS, &error);
            if (received == TcpSocket::Received::TimedOut)
                continue;
            if (received == TcpSocket::Received::Closed)
                break;
            if (received == TcpSocket::Received::Failed) {
                failed = true;
                break;
            }
            if (reply_is_complete(buffer, buffer.size() - old_size) ||
                buffer.size() >= MAX_REPLY_BYTES)
                break;
        }
    }
    socket.close();

    if (!failed) {
        const SlewRateReply reply = parse_slew_rate_reply(decode_utf8_dropping_invalid(buffer));
        if (reply.outcome == SlewRateReply::Outcome::Malformed) {
            failed = true;
            error = reply.error;
        } else if (!reply.names.isEmpty()) {
            slew_rate_names = reply.names;
            slew_rates = reply.labels;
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

void EkosMountProxy::use_default_rates() {
    slew_rate_names = DEFAULT_RATE_NAMES;
    slew_rates = DEFAULT_RATE_LABELS;
    current_rate_idx = DEFAULT_RATE_INDEX;
}
