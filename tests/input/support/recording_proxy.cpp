/*
 * Stands in for the mount's link in tests: each command is noted as a short summary, may be held
 * at a gate, and goes to the server only if forwarding is on. One mutex guards the record, the
 * in-flight count and both switches, and one condition variable announces their changes to held
 * senders and waiting tests.
 */
#include "tests/input/support/recording_proxy.h"

#include <QXmlStreamReader>
#include <chrono>

RecordingProxy::RecordingProxy() {
    use_test_rates(*this);
}

bool RecordingProxy::send_indi_command(const QString& xml_command) {
    bool forward = false;
    {
        // Recorded and counted before the wait, so a test can see a command that the gate still
        // holds. The wait and the sending both leave the mutex free for other callers.
        std::unique_lock<std::mutex> lock(mutex_);
        commands_.push_back(command_summary(xml_command).toStdString());
        ++in_flight_;
        changed_.notify_all();
        changed_.wait(lock, [this] { return !gate_closed_; });
        forward = forward_;
    }
    // A command that is not forwarded counts as sent.
    const bool sent = !forward || EkosMountProxy::send_indi_command(xml_command);
    std::lock_guard<std::mutex> lock(mutex_);
    --in_flight_;
    changed_.notify_all();
    return sent;
}

QStringList RecordingProxy::commands() const {
    std::lock_guard<std::mutex> lock(mutex_);
    QStringList commands;
    for (const std::string& command : commands_)
        commands << QString::fromStdString(command);
    return commands;
}

int RecordingProxy::in_flight() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return in_flight_;
}

bool RecordingProxy::wait_for_command_in_flight(int timeout_ms) const {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                             [this] { return in_flight_ > 0; });
}

void RecordingProxy::forward_to_server() {
    std::lock_guard<std::mutex> lock(mutex_);
    forward_ = true;
}

void RecordingProxy::close_gate() {
    std::lock_guard<std::mutex> lock(mutex_);
    gate_closed_ = true;
}

void RecordingProxy::open_gate() {
    std::lock_guard<std::mutex> lock(mutex_);
    gate_closed_ = false;
    changed_.notify_all();
}

// A vector P with A on and B off gives "P A"; with nothing on it gives "P none". readElementText
// also consumes the member's end tag, so the loop moves on to the next member.
QString command_summary(const QString& xml_command) {
    QXmlStreamReader reader(xml_command);
    QString property;
    QStringList on;
    while (reader.readNextStartElement()) {
        if (reader.name() == QLatin1String("newSwitchVector")) {
            property = reader.attributes().value(QLatin1String("name")).toString();
            continue; // into its members
        }
        const QString member = reader.attributes().value(QLatin1String("name")).toString();
        if (reader.readElementText() == QLatin1String("On"))
            on << member;
    }
    return property + ' ' + (on.isEmpty() ? QStringLiteral("none") : on.join(' '));
}

void use_test_rates(EkosMountProxy& proxy) {
    proxy.slew_rate_names = QStringList{"SLEW_GUIDE", "SLEW_CENTERING", "SLEW_FIND", "SLEW_MAX"};
    proxy.slew_rates = QStringList{"1x", "2x", "3x", "4x"};
    proxy.current_rate_idx = 1;
}
