#pragma once

// Test input devices for the worker tests, described as data: the mice and keyboards a
// user may have, with the events real ones send (a scan code beside each button change,
// a high-resolution step beside each wheel step).

#include <QString>
#include <initializer_list>
#include <libevdev/libevdev-uinput.h>
#include <linux/input.h>
#include <memory>
#include <utility>
#include <vector>

struct TestDeviceSpec {
    const char* name;
    std::vector<std::pair<unsigned int, unsigned int>> codes; // (type, code)
};

extern const TestDeviceSpec TEST_MOUSE;
extern const TestDeviceSpec SECOND_MOUSE;
// A keyboard whose firmware also reports a left button, as some with a touchpad do.
extern const TestDeviceSpec KEYBOARD_WITH_BUTTON;

struct TestEvent {
    unsigned int type;
    unsigned int code;
    int value;
};

// One uinput device; gone from the system when the object goes.
class TestDevice {
public:
    explicit TestDevice(const TestDeviceSpec& spec);
    ~TestDevice();
    TestDevice(const TestDevice&) = delete;
    TestDevice& operator=(const TestDevice&) = delete;

    bool ok() const { return uinput_ != nullptr; }
    // The event node, once it exists.
    QString path() const { return path_; }

    // One frame: the events, then SYN_REPORT.
    void frame(std::initializer_list<TestEvent> events);
    // A button change as a mouse sends it: its scan code, then the key event.
    void button(unsigned int code, int value);
    void click(unsigned int code);
    // A wheel step as a mouse sends it: the step, then its high-resolution twin.
    void wheel(int steps);
    void unplug();

private:
    struct libevdev* description_ = nullptr;
    struct libevdev_uinput* uinput_ = nullptr;
    QString path_;
};

// A second, ordinary reader of a test device: it stops seeing events while someone holds
// the grab. uinput hands an event to every reader before its write returns, so whether
// the reader got a probe is known at once.
class GrabProbe {
public:
    explicit GrabProbe(TestDevice& device);
    ~GrabProbe();
    GrabProbe(const GrabProbe&) = delete;
    GrabProbe& operator=(const GrabProbe&) = delete;

    bool is_open() const { return fd_ >= 0; }
    // Sends a scan-code frame, which the gesture rules ignore; true if this reader got it.
    bool sees_events();
    // True once someone holds the grab, within about five seconds.
    bool wait_until_grabbed();
    // The number of events this reader had pending.
    int drain();

private:
    TestDevice& device_;
    const int fd_;
};

// Whether this system lets tests make input devices; the reason when it does not.
bool uinput_available(QString* reason);

// Skips the test when there is no uinput, unless CORVALEN_REQUIRE_ALL=1 asks for failure.
#define REQUIRE_UINPUT()                                                                           \
    do {                                                                                           \
        QString reason_;                                                                           \
        if (!uinput_available(&reason_)) {                                                         \
            if (qEnvironmentVariable("CORVALEN_REQUIRE_ALL") == QLatin1String("1"))                \
                QFAIL(qPrintable(reason_));                                                        \
            QSKIP(qPrintable(reason_));                                                            \
        }                                                                                          \
    } while (false)
