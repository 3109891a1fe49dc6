#pragma once

// The worker that owns the dedicated mouse while control mode runs: it grabs the device
// exclusively and feeds its events to the gesture rules, which hand their requests to the
// mount link and the focuser. Its loop ends on stop_thread() or on its first error; after an
// error it asks the mount link for the stop itself, before anyone hears of the error, so
// that a motion whose release will never come ends however the window reacts. Focusing ends
// with the loop. The thread then lets the device go and ends.
//
// The loop sleeps until the mouse has something to read, the gesture rules' next timer runs
// out or stop_thread() wakes it: an idle mouse costs no wakeup at all.

#include "input/button_actions.h"
#include "input/capture_worker.h"
#include "input/gesture_mapper.h"
#include "platform/wake_event.h"

#include <QString>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

class FocusRequests;
class InputDevice;
class MountRequests;
class QThread;
struct input_event;

class MouseCaptureThread : public CaptureWorker {
    Q_OBJECT

public:
    // Seconds: the longest wait, only where no wake descriptor could be made (a stop request
    // is then noticed at the next pass).
    static constexpr double CAPTURE_WAIT = 0.1;

    MouseCaptureThread(MountRequests& mount, FocusRequests& focus, QString target_device_path,
                       QObject* parent = nullptr);
    ~MouseCaptureThread() override;

    void start() override;
    // Called on the owner's thread: clears `running`, wakes the loop at once and returns
    // as soon as the loop has ended, which takes no longer than handing over the events
    // already read (requests never wait on the network). The worker tests `running`
    // before each event, so when this returns it asks nothing more of the mount, and a
    // stop asked for next is the last word to the mount. The thread itself lives on a
    // little to release the grab and close the device (the kernel takes some tens of
    // milliseconds for that): whoever needs the device or this object again waits for it
    // with wait(), or for finished(). Before start() it keeps the loop from ever running.
    void stop_thread() override;
    bool wait(unsigned long msecs = ULONG_MAX) override;
    // Thread-safe; taken from the next event on.
    void set_button_actions(const ButtonActions& actions) override;
    bool isRunning() const;
    // True from the first stop_thread() on, while the thread may still be releasing.
    bool stop_requested() const { return !running_; }

    const QString target_device_path;

private:
    void run();
    void grab_and_read(InputDevice& mouse);
    // Until the gesture rules' next timer; without one, until the mouse or a stop wakes it.
    double _wait_seconds() const;
    // The actions last set, to the gesture rules, on the worker's thread.
    void take_button_actions();
    void _handle_event(const input_event& event);
    void _report_error(int error_number);

    MountRequests& mount_;
    GestureMapper gestures_;
    // The one way to stop the loop: `running` cleared, then the wake descriptor signalled.
    std::atomic<bool> running_{true};
    WakeEvent wake_;
    std::mutex actions_mutex_;
    std::optional<ButtonActions> new_actions_;
    std::atomic<bool> actions_changed_{false};
    // Set once the loop is left for good, before the device is let go: what stop_thread()
    // waits for.
    std::mutex loop_end_mutex_;
    std::condition_variable loop_end_;
    bool loop_ended_ = false;
    std::unique_ptr<QThread> thread_;
};
