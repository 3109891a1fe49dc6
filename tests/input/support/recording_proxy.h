#pragma once

// A mount link that records each command instead of sending it, and can hold commands at
// a gate, the way an unresponsive INDI server holds a real one.

#include "mount/ekos_mount_proxy.h"

#include <QStringList>
#include <condition_variable>
#include <mutex>

class RecordingProxy : public EkosMountProxy {
public:
    RecordingProxy();

    bool send_indi_command(const QString& xml_command) override;

    // Each command as command_summary() gives it, in the order sent.
    QStringList commands() const;

    // From now on each command waits at the gate (already recorded) until open_gate().
    void close_gate();
    void open_gate();
    // True once a command waits at the closed gate.
    bool wait_until_held(int timeout_ms);

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    QStringList commands_;
    bool gate_closed_ = false;
    int held_ = 0;
};

// "TELESCOPE_MOTION_WE MOTION_WEST": the property and the members switched on, or
// "none" when every member is off ("TELESCOPE_MOTION_NS none" is half of a stop).
QString command_summary(const QString& xml_command);
// The rate list that tests give the mount link: four rates, the second selected.
void use_test_rates(EkosMountProxy& proxy);
