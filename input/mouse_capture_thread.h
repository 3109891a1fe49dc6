#pragma once

// The worker that owns the dedicated mouse while control mode runs: it grabs the device
// exclusively and feeds its events to the gesture rules, which command the mount.

#include "input/gesture_mapper.h"
#include "input/wake_event.h"

#include <QString>
#include <QThread>
#include <atomic>

class EkosMountProxy;
struct input_event;

class MouseCaptureThread : public QThread {
    Q_OBJECT

public:
    static constexpr double CAPTURE_WAIT = 0.1; // seconds; a stop request also wakes it

    MouseCaptureThread(EkosMountProxy& proxy, QString target_device_path,
                       QObject* parent = nullptr);
    ~MouseCaptureThread() override;

    // Called on the window thread: clears `running`, wakes the loop at once and returns
    // when run() has ended, the grab released (the kernel takes some tens of milliseconds
    // for that). The worker tests `running` before each event, so no mount command of it
    // starts after this call; one already under way is waited for, however long its
    // socket time-outs make it, even past the usual 2000 ms. When this returns the worker
    // sends nothing more, so a stop sent next by the window is the last word to the mount.
    void stop_thread();

    const QString target_device_path;

signals:
    void direction_changed(const QString& text);
    void slew_rate_changed(const QString& label);
    void tracking_changed(bool is_tracking);
    void error_signal(const QString& message);

protected:
    void run() override;

private:
    void _handle_event(const input_event& event);
    void _report_error(int error_number);

    GestureMapper gestures_;
    std::atomic<bool> running_{true};
    WakeEvent wake_;
};
