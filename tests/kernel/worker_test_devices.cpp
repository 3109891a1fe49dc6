/*
 * Creates uinput devices from the specs and writes events to them, and tests for a grab by sending
 * a harmless event and reading it back through a second descriptor. Button, click and wheel input
 * all pass through frame(), which ends each group with a sync.
 */
#include "tests/kernel/worker_test_devices.h"

#include <QFileInfo>
#include <QThread>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The usage codes a USB mouse reports as scan codes for its buttons.
int scan_code(unsigned int button) {
    switch (button) {
    case BTN_LEFT:
        return 0x90001;
    case BTN_RIGHT:
        return 0x90002;
    case BTN_MIDDLE:
        return 0x90003;
    default:
        // Adding the code to a fixed base keeps scan codes distinct: KEY_A, which is 30, gives
        // 0x7001E.
        return 0x70000 + static_cast<int>(button);
    }
}

const std::vector<std::pair<unsigned int, unsigned int>> MOUSE_CODES = {
    {EV_KEY, BTN_LEFT},  {EV_KEY, BTN_RIGHT},  {EV_KEY, BTN_MIDDLE},
    {EV_KEY, BTN_SIDE},  {EV_REL, REL_X},      {EV_REL, REL_Y},
    {EV_REL, REL_WHEEL}, {EV_REL, REL_HWHEEL}, {EV_REL, REL_WHEEL_HI_RES},
    {EV_MSC, MSC_SCAN},
};

} // namespace

// The specs copy MOUSE_CODES during start-up, so that table must stay defined above them.
const TestDeviceSpec TEST_MOUSE{"Corvalen Test Mouse", MOUSE_CODES};
const TestDeviceSpec SECOND_MOUSE{"Corvalen Second Mouse", MOUSE_CODES};
const TestDeviceSpec KEYBOARD_WITH_BUTTON{"Corvalen Keyboard With Button",
                                          {{EV_KEY, KEY_A},
                                           {EV_KEY, KEY_ESC},
                                           {EV_KEY, KEY_ENTER},
                                           {EV_KEY, BTN_LEFT},
                                           {EV_MSC, MSC_SCAN}}};

TestDevice::TestDevice(const TestDeviceSpec& spec) {
    description_ = libevdev_new();
    libevdev_set_name(description_, spec.name);
    libevdev_set_id_bustype(description_, BUS_USB);
    // The kernel drops events whose code was not enabled here, so a spec must list whatever a test
    // sends, including MSC_SCAN for GrabProbe.
    for (const auto& [type, code] : spec.codes)
        libevdev_enable_event_code(description_, type, code, nullptr);
    if (libevdev_uinput_create_from_device(description_, LIBEVDEV_UINPUT_OPEN_MANAGED, &uinput_) !=
        0) {
        uinput_ = nullptr;
        return;
    }
    // Without udev the node appears a little after the device, made by devtmpfs.
    const char* node = libevdev_uinput_get_devnode(uinput_);
    path_ = QString::fromLocal8Bit(node ? node : "");
    // Gives up after about one second, 200 tries of 5 ms.
    for (int tries = 0; tries < 200 && !QFileInfo::exists(path_); ++tries)
        QThread::msleep(5);
}

TestDevice::~TestDevice() {
    unplug();
    libevdev_free(description_);
}

void TestDevice::frame(std::initializer_list<TestEvent> events) {
    for (const TestEvent& event : events)
        libevdev_uinput_write_event(uinput_, event.type, event.code, event.value);
    // evdev readers are handed the events only once the report is closed.
    libevdev_uinput_write_event(uinput_, EV_SYN, SYN_REPORT, 0);
}

void TestDevice::button(unsigned int code, int value) {
    frame({{EV_MSC, MSC_SCAN, scan_code(code)}, {EV_KEY, code, value}});
}

void TestDevice::click(unsigned int code) {
    button(code, 1);
    button(code, 0);
}

void TestDevice::wheel(int steps) {
    frame({{EV_REL, REL_WHEEL, steps}, {EV_REL, REL_WHEEL_HI_RES, 120 * steps}});
}

void TestDevice::unplug() {
    if (uinput_)
        libevdev_uinput_destroy(uinput_);
    // Cleared so that the destructor does not destroy the device again after an explicit unplug().
    uinput_ = nullptr;
}

// Non-blocking, so that drain() ends on an empty queue instead of waiting. The device must outlive
// the probe, which keeps a reference.
GrabProbe::GrabProbe(TestDevice& device)
    : device_(device)
    , fd_(::open(device.path().toLocal8Bit().constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)) {}

GrabProbe::~GrabProbe() {
    if (fd_ >= 0)
        ::close(fd_);
}

// Needs is_open(), since a failed read counts as no events. The first drain discards older input;
// an ungrabbed reader then gets the scan code and its sync.
bool GrabProbe::sees_events() {
    drain();
    device_.frame({{EV_MSC, MSC_SCAN, 0x90005}});
    return drain() > 0;
}

bool GrabProbe::wait_until_grabbed() {
    for (int tries = 0; tries < 1000; ++tries) {
        if (!sees_events())
            return true;
        QThread::msleep(5);
    }
    return false;
}

int GrabProbe::drain() {
    input_event events[64];
    int count = 0;
    // One read may return several events, so bytes are divided by the event size; syncs count too.
    for (ssize_t n; (n = ::read(fd_, events, sizeof events)) > 0;)
        count += static_cast<int>(n / sizeof(input_event));
    return count;
}

bool uinput_available(QString* reason) {
    // Opening it tests permission as well as presence.
    const int fd = ::open("/dev/uinput", O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        *reason = QStringLiteral("no /dev/uinput: run the kernel tests through the guest runner");
        return false;
    }
    ::close(fd);
    return true;
}
