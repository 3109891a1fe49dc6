#include "input/mouse_detect_thread.h"

#include "input/input_device.h"
#include "input/select_devices.h"
#include "input/stable_device_path.h"
#include "platform/system_error_text.h"

#include <QDir>
#include <QThread>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <libevdev/libevdev.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using Seconds = std::chrono::duration<double>;

const QString NO_MOUSE_TEXT = QStringLiteral("No mouse device found in the system!");
const QString NO_ACCESS_TEXT =
    QStringLiteral("Permission denied to read /dev/input devices (run with sudo)!");

// The event nodes in numeric order (event2 before event10), including those this user may
// not open (see run()).
QStringList event_nodes(const QString& directory) {
    const QDir dir(directory);
    QStringList names =
        dir.entryList({QStringLiteral("event*")}, QDir::Files | QDir::System | QDir::Hidden);
    const auto number = [](const QString& name) {
        bool is_number = false;
        const int value = name.mid(5).toInt(&is_number);
        return is_number ? value : INT_MAX;
    };
    std::stable_sort(names.begin(), names.end(),
                     [&](const QString& a, const QString& b) { return number(a) < number(b); });
    QStringList paths;
    for (const QString& name : names)
        paths << dir.filePath(name);
    return paths;
}

bool is_permission_error(int error_number) {
    return error_number == EACCES || error_number == EPERM;
}

// 1 if a press (any key or button, value 1) is among the device's pending events, 0 if
// none is, or a negative errno value. Everything else is read and dropped.
int read_until_press(InputDevice& device) {
    input_event event;
    for (;;) {
        const int status = device.next_event(LIBEVDEV_READ_FLAG_NORMAL, &event);
        if (status == -EAGAIN)
            return 0;
        if (status < 0)
            return status;
        if (event.type == EV_KEY && event.value == 1)
            return 1;
    }
}

} // namespace

MouseDetectThread::MouseDetectThread(double timeout_sec, QObject* parent)
    : MouseDetectThread(timeout_sec, QStringLiteral("/dev/input"), parent) {}

MouseDetectThread::MouseDetectThread(double timeout_sec, QString input_directory, QObject* parent)
    : DetectWorker(parent)
    , timeout_sec(timeout_sec)
    , input_directory(std::move(input_directory))
    , thread_(QThread::create([this] { run(); })) {}

MouseDetectThread::~MouseDetectThread() {
    request_stop();
    wait();
}

void MouseDetectThread::start() {
    thread_->start();
}

void MouseDetectThread::request_stop() {
    stop_requested_ = true;
}

bool MouseDetectThread::wait(unsigned long msecs) {
    return thread_->wait(msecs);
}

bool MouseDetectThread::isRunning() const {
    return thread_->isRunning();
}

void MouseDetectThread::run() {
    // A user may be allowed one mouse and nothing else (a udev rule of allow-mouse.sh): the
    // devices they may not open are passed over. Only when that leaves no mouse does the
    // permission text come, which tells the user what to do, where the no-mouse text would
    // claim there is no mouse.
    std::vector<InputDevice> candidates;
    bool denied = false;
    for (const QString& path : event_nodes(input_directory)) {
        InputDevice device;
        if (const int error = device.open(path)) {
            if (is_permission_error(error)) {
                denied = true;
                continue;
            }
            _report_error(error);
            return;
        }
        if (device.has_event_code(EV_KEY, BTN_LEFT))
            candidates.push_back(std::move(device));
    }
    if (candidates.empty()) {
        emit error_signal(denied ? NO_ACCESS_TEXT : NO_MOUSE_TEXT);
        return;
    }
    std::vector<int> fds;
    for (const InputDevice& device : candidates)
        fds.push_back(device.fd());

    // A clock that never jumps, so that a clock correction cannot cut the wait short.
    const Clock::time_point deadline =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(Seconds(timeout_sec));
    while (!stop_requested_) {
        const double remaining = Seconds(deadline - Clock::now()).count();
        if (remaining <= 0) {
            emit timed_out();
            return;
        }
        const DeviceReadiness ready = select_devices(fds, std::min(DETECT_WAIT, remaining));
        if (stop_requested_)
            return;
        for (int fd : ready.readable) {
            InputDevice& device =
                *std::find_if(candidates.begin(), candidates.end(),
                              [fd](const InputDevice& d) { return d.fd() == fd; });
            const int pressed = read_until_press(device);
            if (pressed < 0) {
                _report_error(-pressed);
                return;
            }
            if (pressed) {
                // The node's number may belong to another device after a reboot; a link
                // made from the device's identity keeps finding this one.
                emit detected(stable_device_path(device.path(), input_directory));
                return;
            }
        }
    }
}

void MouseDetectThread::_report_error(int error_number) {
    if (is_permission_error(error_number))
        emit error_signal(NO_ACCESS_TEXT);
    else
        emit error_signal(QStringLiteral("Device detection error: ") +
                          system_error_text(error_number));
}
