// What the input workers rely on from the kernel, checked on a real uinput mouse: its node
// shows under its name, a press reaches a reader, an exclusive grab hides the events from
// every other reader and a second grab fails with EBUSY, and unplugging ends the reading.

#include "tests/support/uinput/uinput_device.h"

#include <QtTest>
#include <fcntl.h>
#include <libevdev/libevdev.h>
#include <poll.h>
#include <unistd.h>

namespace {

// One open event node read through libevdev.
class Reader {
public:
    explicit Reader(const QString& path)
        : fd_(::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)) {
        if (fd_ >= 0 && libevdev_new_from_fd(fd_, &evdev_) != 0)
            evdev_ = nullptr;
    }
    ~Reader() {
        libevdev_free(evdev_);
        if (fd_ >= 0)
            ::close(fd_);
    }
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    bool ok() const { return evdev_ != nullptr; }
    int grab() { return libevdev_grab(evdev_, LIBEVDEV_GRAB); }

    // The next event other than SYN, or the negative errno of the read: -EAGAIN when
    // nothing came within the wait.
    int next(input_event* event, int wait_ms = 1000) {
        for (;;) {
            int result = libevdev_next_event(evdev_, LIBEVDEV_READ_FLAG_NORMAL, event);
            if (result == -EAGAIN) {
                pollfd ready{fd_, POLLIN, 0};
                if (::poll(&ready, 1, wait_ms) <= 0)
                    return -EAGAIN;
                continue;
            }
            if (result < 0)
                return result;
            if (event->type != EV_SYN)
                return 0;
        }
    }

    // Whether a key event with this code and value comes before the wait runs out.
    bool sees_key(unsigned int code, int value) {
        input_event event{};
        while (next(&event) == 0) {
            if (event.type == EV_KEY && event.code == code && event.value == value)
                return true;
        }
        return false;
    }

private:
    int fd_;
    libevdev* evdev_ = nullptr;
};

} // namespace

class UinputSmokeTest : public QObject {
    Q_OBJECT

private slots:
    void init() { REQUIRE_UINPUT(); }

    void node_carries_the_device_name() {
        UinputDevice mouse(WHEEL_MOUSE);
        QVERIFY2(mouse.ok(), qPrintable(mouse.error()));
        const QString path = mouse.wait_for_node();
        QVERIFY(path.startsWith(QLatin1String("/dev/input/event")));
        QCOMPARE(find_event_node(QString::fromStdString(WHEEL_MOUSE.name)), path);
    }

    void press_and_wheel_arrive_as_a_mouse_sends_them() {
        UinputDevice mouse(WHEEL_MOUSE);
        QVERIFY2(mouse.ok(), qPrintable(mouse.error()));
        Reader reader(mouse.wait_for_node());
        QVERIFY(reader.ok());

        QVERIFY(mouse.press(BTN_LEFT));
        input_event event{};
        QCOMPARE(reader.next(&event), 0);
        QCOMPARE(event.type, EV_MSC);
        QCOMPARE(event.code, MSC_SCAN);
        QCOMPARE(reader.next(&event), 0);
        QCOMPARE(event.type, EV_KEY);
        QCOMPARE(event.code, BTN_LEFT);
        QCOMPARE(event.value, 1);

        QVERIFY(mouse.wheel(-1));
        QCOMPARE(reader.next(&event), 0);
        QCOMPARE(event.code, REL_WHEEL);
        QCOMPARE(event.value, -1);
        QCOMPARE(reader.next(&event), 0);
        QCOMPARE(event.code, REL_WHEEL_HI_RES);
        QCOMPARE(event.value, -120);
    }

    void grab_is_exclusive() {
        UinputDevice mouse(WHEEL_MOUSE);
        QVERIFY2(mouse.ok(), qPrintable(mouse.error()));
        const QString path = mouse.wait_for_node();
        Reader owner(path);
        Reader other(path);
        QVERIFY(owner.ok() && other.ok());

        QCOMPARE(owner.grab(), 0);
        QCOMPARE(other.grab(), -EBUSY);
        QVERIFY(mouse.click(BTN_RIGHT));
        QVERIFY(owner.sees_key(BTN_RIGHT, 1));
        input_event event{};
        QCOMPARE(other.next(&event, 200), -EAGAIN);
    }

    void unplug_ends_reading() {
        UinputDevice mouse(WHEEL_MOUSE);
        QVERIFY2(mouse.ok(), qPrintable(mouse.error()));
        Reader reader(mouse.wait_for_node());
        QVERIFY(reader.ok());

        mouse.unplug();
        input_event event{};
        QCOMPARE(reader.next(&event), -ENODEV);
    }
};

QTEST_GUILESS_MAIN(UinputSmokeTest)
#include "test_uinput_smoke.moc"
