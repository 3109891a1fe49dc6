#pragma once

// The worker that owns the dedicated mouse while control mode runs: it grabs the device
// exclusively and feeds its events to the gesture rules, which command the mount.

#include "input/gesture_mapper.h"

#include <QString>
#include <QThread>

#include <atomic>

class EkosMountProxy;

class MouseCaptureThread : public QThread {
    Q_OBJECT

public:
    MouseCaptureThread(EkosMountProxy& proxy, QString target_device_path, QObject* parent = nullptr);
    ~MouseCaptureThread() override;

    // Called on the window thread: asks the loop to end, wakes it, and returns once run()
    // has ended. No mount command of this worker starts after the request.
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
    void _handle_event(int type, int code, int value);

    EkosMountProxy& proxy_;
    std::atomic<bool> running_{true};
};
