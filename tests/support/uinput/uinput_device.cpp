/*
 * Creates a virtual input device in the kernel from a description and sends events through it. The
 * constructor leaves either a live uinput handle or a null one with an error text, and waiting,
 * writing and unplugging all check that handle. Button and wheel calls add the companion events
 * the description lists, then close the group with a sync report.
 */
#include "tests/support/uinput/uinput_device.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <libevdev/libevdev-uinput.h>
#include <libevdev/libevdev.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

// The HID usage a USB device reports as the scan code of a button or key.
int scan_code(unsigned int code) {
    // BTN_LEFT gives 0x90001, BTN_RIGHT 0x90002 and BTN_MIDDLE 0x90003.
    if (code >= BTN_LEFT && code <= BTN_TASK)
        return 0x90001 + static_cast<int>(code - BTN_LEFT);
    return 0x70000 + static_cast<int>(code);
}

QString device_name(const QString& node) {
    const int fd = ::open(QFile::encodeName(node).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return QString();
    char name[256] = {};
    // One byte less than the buffer is offered, so the zeroed last byte still ends a name that
    // fills the rest.
    const int length = ::ioctl(fd, EVIOCGNAME(sizeof name - 1), name);
    ::close(fd);
    return length < 0 ? QString() : QString::fromUtf8(name);
}

} // namespace

UinputDevice::UinputDevice(const TestDeviceDescription& description)
    : described_(description) {
    prototype_ = libevdev_new();
    libevdev_set_name(prototype_, description.name.c_str());
    libevdev_set_id_bustype(prototype_, BUS_USB);
    libevdev_set_id_vendor(prototype_, 0x1d6b);
    libevdev_set_id_product(prototype_, 0x0104);
    // The null data suits key, relative and misc codes; an EV_ABS code would need its axis range
    // passed here.
    for (const auto& [type, code] : description.codes)
        libevdev_enable_event_code(prototype_, type, code, nullptr);
    const int result =
        libevdev_uinput_create_from_device(prototype_, LIBEVDEV_UINPUT_OPEN_MANAGED, &uinput_);
    if (result != 0) {
        // A null handle makes later writes return false and wait_for_node() return at once.
        uinput_ = nullptr;
        error_ = QStringLiteral("cannot create \"%1\" through /dev/uinput: %2")
                     .arg(QString::fromStdString(description.name),
                          QString::fromLocal8Bit(strerror(-result)));
    }
}

UinputDevice::~UinputDevice() {
    unplug();
    libevdev_free(prototype_);
}

QString UinputDevice::wait_for_node(int timeout_ms) {
    const QString name = QString::fromStdString(described_.name);
    QElapsedTimer waited;
    waited.start();
    while (uinput_) {
        const char* node = libevdev_uinput_get_devnode(uinput_);
        const QString path = node ? QString::fromLocal8Bit(node) : find_event_node(name);
        // Reading the name also proves that the node can be opened, so one that exists but is not
        // yet accessible keeps the loop waiting. The check runs once even with a timeout of 0.
        if (!path.isEmpty() && device_name(path) == name)
            return path;
        if (waited.elapsed() >= timeout_ms)
            break;
        QThread::msleep(5);
    }
    return QString();
}

bool UinputDevice::write(unsigned int type, unsigned int code, int value) {
    return uinput_ && libevdev_uinput_write_event(uinput_, type, code, value) == 0;
}

bool UinputDevice::frame(std::initializer_list<UinputEvent> events) {
    for (const UinputEvent& event : events) {
        // A failed write returns before the sync report, leaving the events already sent without
        // an end.
        if (!write(event.type, event.code, event.value))
            return false;
    }
    return write(EV_SYN, SYN_REPORT, 0);
}

bool UinputDevice::button(unsigned int code, int value) {
    // Sent without a sync of its own, so that the scan code lands in the same frame as the button
    // change.
    if (described_.has(EV_MSC, MSC_SCAN) && !write(EV_MSC, MSC_SCAN, scan_code(code)))
        return false;
    return frame({{EV_KEY, code, value}});
}

bool UinputDevice::wheel(int steps) {
    if (!write(EV_REL, REL_WHEEL, steps))
        return false;
    // Both wheel events share one frame: -2 steps send REL_WHEEL -2 and REL_WHEEL_HI_RES -240.
    if (described_.has(EV_REL, REL_WHEEL_HI_RES))
        return frame({{EV_REL, REL_WHEEL_HI_RES, 120 * steps}});
    return frame({});
}

void UinputDevice::unplug() {
    if (uinput_)
        libevdev_uinput_destroy(uinput_);
    // Clearing the handle lets the destructor call this again after an explicit unplug without
    // destroying the device twice.
    uinput_ = nullptr;
}

// Writes the reason only on failure.
bool UinputDevice::available(QString* reason) {
    const int fd = ::open("/dev/uinput", O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        *reason = QStringLiteral("/dev/uinput: %1 (the kernel tests run inside the qemu guest "
                                 "of tests/kernel/run-in-guest.py)")
                      .arg(QString::fromLocal8Bit(strerror(errno)));
        return false;
    }
    ::close(fd);
    return true;
}

QString find_event_node(const QString& name) {
    // QDir lists device nodes only under the System filter; among devices of equal name the first
    // in name order wins.
    const QStringList nodes =
        QDir(QStringLiteral("/dev/input")).entryList({QStringLiteral("event*")}, QDir::System);
    for (const QString& node : nodes) {
        const QString path = QStringLiteral("/dev/input/") + node;
        if (device_name(path) == name)
            return path;
    }
    return QString();
}
