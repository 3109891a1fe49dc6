/*
 * Pairs a descriptor with the libevdev handle built on it: open() sets up both, close() gives up
 * both. The destructor, move assignment and a repeated open() go through close(), which tells by
 * -1 and null what there is to release. The remaining calls test the handle first.
 */
#include "input/input_device.h"

#include <cerrno>
#include <fcntl.h>
#include <libevdev/libevdev.h>
#include <time.h>
#include <unistd.h>
#include <utility>

InputDevice::~InputDevice() {
    close();
}

// The source is left with -1 and null, so its destructor releases nothing.
InputDevice::InputDevice(InputDevice&& other) noexcept
    : path_(std::move(other.path_))
    , fd_(std::exchange(other.fd_, -1))
    , evdev_(std::exchange(other.evdev_, nullptr)) {}

InputDevice& InputDevice::operator=(InputDevice&& other) noexcept {
    if (this != &other) {
        close();
        path_ = std::move(other.path_);
        fd_ = std::exchange(other.fd_, -1);
        evdev_ = std::exchange(other.evdev_, nullptr);
    }
    return *this;
}

int InputDevice::open(const QString& path) {
    close();
    path_ = path;
    fd_ = ::open(path.toLocal8Bit().constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0)
        return errno;
    // Reads the device's name, capabilities and current state.
    if (const int status = libevdev_new_from_fd(fd_, &evdev_); status < 0) {
        // Null makes close() skip the ungrab and free, with just the descriptor left to close.
        evdev_ = nullptr;
        close();
        return -status;
    }
    // The events' times on the clock the gesture rules and their timers use (the kernel's
    // default is the wall clock, which jumps).
    if (const int status = libevdev_set_clock_id(evdev_, CLOCK_MONOTONIC); status < 0) {
        close();
        return -status;
    }
    return 0;
}

int InputDevice::grab() {
    if (!evdev_)
        return EBADF;
    // libevdev returns negative errno values: -EBUSY, when another program holds the grab, comes
    // out as EBUSY.
    return -libevdev_grab(evdev_, LIBEVDEV_GRAB);
}

void InputDevice::close() {
    // The handle goes first: its ungrab needs the descriptor still open, and libevdev_free() does
    // not close it.
    if (evdev_) {
        libevdev_grab(evdev_, LIBEVDEV_UNGRAB);
        libevdev_free(evdev_);
        evdev_ = nullptr;
    }
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

int InputDevice::next_event(unsigned int read_flags, input_event* event) {
    if (!evdev_)
        return -EBADF;
    return libevdev_next_event(evdev_, read_flags, event);
}

bool InputDevice::has_event_code(unsigned int type, unsigned int code) const {
    return evdev_ && libevdev_has_event_code(evdev_, type, code);
}

QString InputDevice::name() const {
    return evdev_ ? QString::fromUtf8(libevdev_get_name(evdev_)) : QString();
}
