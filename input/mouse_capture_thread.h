#pragma once

// The worker that owns the dedicated mouse while control mode runs: it grabs the device
// exclusively and feeds its events to the gesture rules, which command the mount. Its loop
// ends on stop_thread() or on its first error; the thread then lets the device go and ends.

#include "input/gesture_mapper.h"
#include "input/wake_event.h"

#include <QString>
#include <QThread>
#include <atomic>
#include <condition_variable>
#include <mutex>

class EkosMountProxy;
class InputDevice;
struct input_event;

class MouseCaptureThread : public QThread {
    Q_OBJECT

public:
    static constexpr double CAPTURE_WAIT = 0.1; // seconds; a stop request also wakes it

    MouseCaptureThread(EkosMountProxy& proxy, QString target_device_path,
                       QObject* parent = nullptr);
    ~MouseCaptureThread() override;

    // Called on the window thread: clears `running`, wakes the loop at once and returns
    // as soon as the loop has ended. The worker tests `running` before each event, so no
    // mount command of it starts after this call; one already under way is waited for,
    // however long its socket time-outs make it, even past the usual 2000 ms. When this
    // returns the worker sends and reports nothing more, so a stop sent next by the window
    // is the last word to the mount. The thread itself lives on a little to release the
    // grab and close the device (the kernel takes some tens of milliseconds for that):
    // whoever needs the device or this object again waits for it with wait().
    void stop_thread();
    // True from the first stop_thread() on, while the thread may still be releasing.
    bool stop_requested() const { return !running_; }

    const QString target_device_path;

signals:
    void direction_changed(const QString& text);
    void slew_rate_changed(const QString& label);
    void tracking_changed(bool is_tracking);
    void error_signal(const QString& message);

protected:
    void run() override;

private:
    void _capture(InputDevice& mouse);
    void _handle_event(const input_event& event);
    void _report_error(int error_number);
    void _mark_loop_ended();

    GestureMapper gestures_;
    std::atomic<bool> running_{true};
    WakeEvent wake_;
    // Set once the loop is left for good, before the device is let go.
    std::mutex loop_end_mutex_;
    std::condition_variable loop_end_;
    bool loop_ended_ = false;
};
