#include "input/mouse_capture_thread.h"

#include "input/input_device.h"
#include "input/select_devices.h"
#include "mount/mount_requests.h"
#include "platform/system_error_text.h"

#include <QThread>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <libevdev/libevdev.h>
#include <limits>

namespace {

const QString NOT_FOUND_TEXT =
    QStringLiteral("Selected mouse not found (/dev/input/event* error).\nCheck the connection!");
const QString PERMISSION_TEXT = QStringLiteral(
    "Permission denied to access the mouse!\nRun the application with sudo, or grant "
    "permissions to /dev/input/ events!");

} // namespace

MouseCaptureThread::MouseCaptureThread(MountRequests& mount, FocusRequests& focus,
                                       QString target_device_path, QObject* parent)
    : CaptureWorker(parent)
    , target_device_path(std::move(target_device_path))
    , mount_(mount)
    , gestures_(mount, focus)
    , thread_(QThread::create([this] { run(); })) {
    connect(thread_.get(), &QThread::finished, this, &CaptureWorker::finished,
            Qt::DirectConnection);
}

MouseCaptureThread::~MouseCaptureThread() {
    stop_thread();
    wait();
}

void MouseCaptureThread::start() {
    thread_->start();
}

bool MouseCaptureThread::wait(unsigned long msecs) {
    return thread_->wait(msecs);
}

void MouseCaptureThread::set_button_actions(const ButtonActions& actions) {
    std::lock_guard<std::mutex> lock(actions_mutex_);
    new_actions_ = actions;
    actions_changed_ = true;
}

void MouseCaptureThread::take_button_actions() {
    if (!actions_changed_.exchange(false))
        return;
    std::lock_guard<std::mutex> lock(actions_mutex_);
    if (new_actions_)
        gestures_.set_actions(*std::exchange(new_actions_, std::nullopt));
}

bool MouseCaptureThread::isRunning() const {
    return thread_->isRunning();
}

void MouseCaptureThread::stop_thread() {
    running_ = false;
    wake_.signal();
    if (!thread_->isRunning())
        return; // never started, or long ended
    std::unique_lock<std::mutex> lock(loop_end_mutex_);
    // Not bounded: the loop hands events over without waiting on anything, so it ends
    // within one pass.
    loop_end_.wait(lock, [this] { return loop_ended_; });
}

void MouseCaptureThread::run() {
    InputDevice mouse; // released and closed when run() returns, after the loop's end
    grab_and_read(mouse);
    std::lock_guard<std::mutex> lock(loop_end_mutex_);
    loop_ended_ = true;
    loop_end_.notify_all();
}

// The open, the grab and the read loop; every error is reported before this returns.
void MouseCaptureThread::grab_and_read(InputDevice& mouse) {
    const int open_error = mouse.open(target_device_path);
    if (open_error == ENOENT || open_error == ENOTDIR) {
        mount_.stop();
        emit error_signal(NOT_FOUND_TEXT);
        return;
    }
    // The same test as the detection's: grabbing a keyboard would take it from the user.
    if (!open_error && !mouse.has_event_code(EV_KEY, BTN_LEFT)) {
        mount_.stop();
        emit not_a_mouse(mouse.name());
        return;
    }
    int error = open_error ? open_error : mouse.grab();

    while (!error && running_) {
        // Also ends when the device goes: poll() reports the hang-up as readable, and the
        // read then says why.
        if (!select_devices({mouse.fd(), wake_.fd()}, _wait_seconds()).is_readable(mouse.fd())) {
            if (running_) {
                take_button_actions();
                gestures_.handle_timers();
            }
            continue;
        }
        take_button_actions();
        // Everything pending, in order. After a drop report (SYN_DROPPED) libevdev's sync
        // mode replays what changed meanwhile as events of their own, so a release that the
        // kernel dropped still reaches the gesture rules and stops the mount.
        unsigned int read_flags = LIBEVDEV_READ_FLAG_NORMAL;
        input_event event;
        while (running_) {
            const int status = mouse.next_event(read_flags, &event);
            if (status == -EAGAIN && read_flags == LIBEVDEV_READ_FLAG_SYNC) {
                read_flags = LIBEVDEV_READ_FLAG_NORMAL; // back in step with the device
                continue;
            }
            if (status < 0) {
                error = status == -EAGAIN ? 0 : -status;
                // Only with the queue read: a change held back is settled by a later event's
                // time where there is one, not by when the loop got round to it.
                if (!error && running_)
                    gestures_.handle_timers();
                break;
            }
            if (status == LIBEVDEV_READ_STATUS_SYNC)
                read_flags = LIBEVDEV_READ_FLAG_SYNC;
            _handle_event(event);
        }
    }

    // A release the debounce still holds back is not lost here: an error asks for the stop
    // below, and whoever stopped the loop asks for it next.
    gestures_.input_ended();
    if (error)
        _report_error(error);
}

double MouseCaptureThread::_wait_seconds() const {
    // Without a wake descriptor only a bounded wait notices a stop request.
    const double longest = wake_.fd() >= 0 ? std::numeric_limits<double>::infinity() : CAPTURE_WAIT;
    const std::optional<GestureMapper::TimePoint> timer = gestures_.next_timer();
    if (!timer)
        return longest;
    const double until_timer =
        std::chrono::duration<double>(*timer - std::chrono::steady_clock::now()).count();
    return std::clamp(until_timer, 0.0, longest);
}

void MouseCaptureThread::_handle_event(const input_event& event) {
    // The device stamps its events on CLOCK_MONOTONIC, the steady clock's own on Linux.
    const auto time =
        std::chrono::steady_clock::time_point(std::chrono::seconds(event.input_event_sec) +
                                              std::chrono::microseconds(event.input_event_usec));
    gestures_.handle_event(event.type, event.code, event.value, time);
}

void MouseCaptureThread::_report_error(int error_number) {
    // The release of a held button will never come now: the mount stops whatever the
    // window does with the error, and before it even hears of it.
    mount_.stop();
    if (error_number == EACCES || error_number == EPERM)
        emit error_signal(PERMISSION_TEXT);
    else if (running_)
        emit error_signal(QStringLiteral("evdev error: ") + system_error_text(error_number));
}
