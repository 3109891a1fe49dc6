#include "tests/input/support/recording_proxy.h"

#include <QXmlStreamReader>
#include <chrono>

RecordingProxy::RecordingProxy() {
    use_test_rates(*this);
}

bool RecordingProxy::send_indi_command(const QString& xml_command) {
    std::unique_lock<std::mutex> lock(mutex_);
    commands_ << command_summary(xml_command);
    ++held_;
    changed_.notify_all();
    changed_.wait(lock, [this] { return !gate_closed_; });
    --held_;
    return true;
}

QStringList RecordingProxy::commands() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return commands_;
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

bool RecordingProxy::wait_until_held(int timeout_ms) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                             [this] { return gate_closed_ && held_ > 0; });
}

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
