#pragma once

// A mount link that records each command before it goes out, and can hold commands at a
// gate the way an unresponsive INDI server holds a real one. By default nothing is sent.

#include "mount/ekos_mount_proxy.h"

#include <QStringList>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

class RecordingProxy : public EkosMountProxy {
public:
    RecordingProxy();

    bool send_indi_command(const QString& xml_command) override;

    // Each command as command_summary() gives it, in the order begun.
    QStringList commands() const;
    // Commands begun and not yet ended.
    int in_flight() const;
    // True once a command is in flight, within `timeout_ms`.
    bool wait_for_command_in_flight(int timeout_ms) const;

    // Recorded commands also go to the INDI server at indi_host:indi_port.
    void forward_to_server();
    // From now on each command waits at the gate, already recorded, until open_gate().
    void close_gate();
    void open_gate();

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    // Plain strings: Qt's shared strings count their users in code that ThreadSanitizer
    // cannot see, so a list shared between the worker and the test would look racy.
    std::vector<std::string> commands_;
    int in_flight_ = 0;
    bool gate_closed_ = false;
    bool forward_ = false;
};

// "TELESCOPE_MOTION_WE MOTION_WEST": the property and the members switched on, or
// "none" when every member is off ("TELESCOPE_MOTION_NS none" is half of a stop).
QString command_summary(const QString& xml_command);
// The rate list that tests give the mount link: four rates, the second selected.
void use_test_rates(EkosMountProxy& proxy);
