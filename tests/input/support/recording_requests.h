#pragma once

// A stand-in for the mount link and the focuser that keeps each request the gesture rules
// make, in order, as a word: "west", "stop", "tracking", "rate +1", "lock", "focus +1",
// "focusing on". Safe to use from the worker's thread.

#include "mount/focus_requests.h"
#include "mount/mount_requests.h"

#include <QStringList>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

class RecordingRequests : public MountRequests, public FocusRequests {
public:
    void move(Motion motion) override;
    void stop() override;
    void toggle_tracking() override;
    void step_slew_rate(int step) override;
    void toggle_lock(std::chrono::steady_clock::time_point began) override;
    void focus_step(int step, TimePoint time) override;
    void set_focusing(bool on) override;

    QStringList log() const;
    // True once at least `count` requests have come, within `timeout_ms`.
    bool wait_for(int count, int timeout_ms) const;

    // From now on each request, once recorded, holds its caller until open_gate(): a
    // worker that falls behind its device, as one on a slow machine may.
    void close_gate();
    void open_gate();

private:
    void record(const QString& request);

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    // Plain strings: Qt's shared strings count their users in code that ThreadSanitizer
    // cannot see, so a list shared between the worker and the test would look racy.
    std::vector<std::string> log_;
    bool gate_closed_ = false;
};

// "TELESCOPE_MOTION_WE MOTION_WEST": the property and the members switched on, or
// "none" when every member is off ("TELESCOPE_MOTION_NS none" is half of a stop).
QString command_summary(const QString& xml_command);
