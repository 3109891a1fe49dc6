/*
 * Turns each request into a word and appends it to one log under a mutex, so that a worker can
 * make requests while the test's thread reads them or waits for them. The overrides all go through
 * record(), which wakes the waiters and then holds its caller while the gate is closed. Apart from
 * this, command_summary() boils the XML of a mount command down to one line.
 */
#include "tests/input/support/recording_requests.h"

#include <QXmlStreamReader>
#include <chrono>

void RecordingRequests::move(Motion motion) {
    record(motion_text(motion).section(' ', 0, 0).toLower());
}

void RecordingRequests::stop() {
    record(QStringLiteral("stop"));
}

void RecordingRequests::toggle_tracking() {
    record(QStringLiteral("tracking"));
}

void RecordingRequests::step_slew_rate(int step) {
    record(step > 0 ? QStringLiteral("rate +1") : QStringLiteral("rate -1"));
}

void RecordingRequests::toggle_lock(std::chrono::steady_clock::time_point) {
    record(QStringLiteral("lock"));
}

void RecordingRequests::focus_step(int step, TimePoint) {
    record(step > 0 ? QStringLiteral("focus +1") : QStringLiteral("focus -1"));
}

void RecordingRequests::set_focusing(bool on) {
    record(on ? QStringLiteral("focusing on") : QStringLiteral("focusing off"));
}

// The append comes before the wait, so wait_for() sees a request whose caller is still held at the
// gate. Waiting gives up the mutex, which lets log() and open_gate() run meanwhile.
void RecordingRequests::record(const QString& request) {
    std::unique_lock<std::mutex> lock(mutex_);
    log_.push_back(request.toStdString());
    changed_.notify_all();
    changed_.wait(lock, [this] { return !gate_closed_; });
}

void RecordingRequests::close_gate() {
    std::lock_guard<std::mutex> lock(mutex_);
    gate_closed_ = true;
}

void RecordingRequests::open_gate() {
    std::lock_guard<std::mutex> lock(mutex_);
    gate_closed_ = false;
    changed_.notify_all();
}

QStringList RecordingRequests::log() const {
    std::lock_guard<std::mutex> lock(mutex_);
    QStringList log;
    for (const std::string& request : log_)
        log << QString::fromStdString(request);
    return log;
}

bool RecordingRequests::wait_for(int count, int timeout_ms) const {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                             [&] { return log_.size() >= static_cast<size_t>(count); });
}

QString command_summary(const QString& xml_command) {
    QXmlStreamReader reader(xml_command);
    QString property;
    QStringList on;
    // Reading a member's text also consumes its end tag, so the next turn finds its sibling; the
    // end tag of the vector itself ends the loop.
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
