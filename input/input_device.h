#pragma once

// One open input event device, read through libevdev. Owns the descriptor and the libevdev
// handle: whatever way its owner leaves, the grab is released and the device closed.

#include <QString>
#include <linux/input.h>

struct libevdev;

class InputDevice {
public:
    InputDevice() = default;
    ~InputDevice();
    InputDevice(InputDevice&& other) noexcept;
    InputDevice& operator=(InputDevice&& other) noexcept;
    InputDevice(const InputDevice&) = delete;
    InputDevice& operator=(const InputDevice&) = delete;

    // Opens `path` for non-blocking reading, with the events stamped on CLOCK_MONOTONIC.
    // 0, or the errno value of the failure.
    int open(const QString& path);
    // Takes the device exclusively (EVIOCGRAB). 0, or the errno value of the failure.
    int grab();
    // Releases the grab (errors ignored) and closes the device; safe to repeat.
    void close();

    // libevdev_next_event(): a LIBEVDEV_READ_STATUS_* value, or a negative errno value
    // (-EAGAIN when nothing is pending, or when a resync is complete).
    int next_event(unsigned int read_flags, input_event* event);

    bool has_event_code(unsigned int type, unsigned int code) const;
    // The device's name as the kernel reports it; empty while not open.
    QString name() const;
    int fd() const { return fd_; }
    const QString& path() const { return path_; }

private:
    QString path_;
    int fd_ = -1;
    libevdev* evdev_ = nullptr;
};
