#pragma once

// One test input device made through /dev/uinput from a TestDeviceDescription; destroying it
// unplugs the device. Button and wheel helpers send what a real device sends, frame by
// frame, each ended by SYN_REPORT.

#include "tests/support/uinput/test_device_description.h"

#include <QString>
#include <initializer_list>
#include <linux/input.h>

struct libevdev;
struct libevdev_uinput;

struct UinputEvent {
    unsigned int type;
    unsigned int code;
    int value;
};

class UinputDevice {
public:
    explicit UinputDevice(const TestDeviceDescription& description);
    ~UinputDevice();
    UinputDevice(const UinputDevice&) = delete;
    UinputDevice& operator=(const UinputDevice&) = delete;

    // Whether the device exists; error() says why not.
    bool ok() const { return uinput_ != nullptr; }
    QString error() const { return error_; }
    const TestDeviceDescription& described() const { return described_; }

    // The device's /dev/input/eventN node, once it exists and carries the device's name
    // (devtmpfs makes it a little after the device); empty when it does not show in time.
    QString wait_for_node(int timeout_ms = 2000);

    // Each sends one frame (a click two); false when uinput refused an event.
    bool frame(std::initializer_list<UinputEvent> events);
    bool press(unsigned int code) { return button(code, 1); }
    bool release(unsigned int code) { return button(code, 0); }
    bool click(unsigned int code) { return press(code) && release(code); }
    bool wheel(int steps);
    bool move(int dx, int dy) { return frame({{EV_REL, REL_X, dx}, {EV_REL, REL_Y, dy}}); }

    void unplug();

    // Whether this system lets tests make input devices; the reason when it does not.
    static bool available(QString* reason);

private:
    bool button(unsigned int code, int value);
    bool write(unsigned int type, unsigned int code, int value);

    TestDeviceDescription described_;
    libevdev* prototype_ = nullptr;
    libevdev_uinput* uinput_ = nullptr;
    QString error_;
};

// The /dev/input/event* node whose device has this name; empty when there is none.
QString find_event_node(const QString& name);

// Skips the test when there is no uinput, unless CORVALEN_REQUIRE_ALL=1 asks for failure.
#define REQUIRE_UINPUT()                                                                           \
    do {                                                                                           \
        QString reason_;                                                                           \
        if (!UinputDevice::available(&reason_)) {                                                  \
            if (qEnvironmentVariableIntValue("CORVALEN_REQUIRE_ALL") == 1)                         \
                QFAIL(qPrintable(reason_));                                                        \
            QSKIP(qPrintable(reason_));                                                            \
        }                                                                                          \
    } while (false)
