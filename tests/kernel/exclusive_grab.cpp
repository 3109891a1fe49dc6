/*
 * Each question opens its own non-blocking reader on the event node and closes it before
 * answering. Whether the node is grabbed is learned by trying to grab it: EBUSY means another
 * reader holds it. A node that can't be opened answers false.
 */
#include "tests/kernel/exclusive_grab.h"

#include "tests/support/uinput/uinput_device.h"

#include <QFile>
#include <QThread>
#include <cerrno>
#include <fcntl.h>
#include <linux/input.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

int open_reader(const QString& node) {
    return ::open(QFile::encodeName(node).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
}

// With the reader open: a grab of its own that the kernel refuses as busy.
bool taken_by_another(int fd) {
    // A trial grab that succeeds is given back at once, or this reader would itself keep the
    // events from the others.
    if (::ioctl(fd, EVIOCGRAB, 1) == 0) {
        ::ioctl(fd, EVIOCGRAB, 0);
        return false;
    }
    // Other errors, such as ENODEV for an unplugged device, do not count as a grab.
    return errno == EBUSY;
}

} // namespace

bool grabbed_by_someone(const QString& node) {
    const int fd = open_reader(node);
    if (fd < 0)
        return false;
    const bool taken = taken_by_another(fd);
    ::close(fd);
    return taken;
}

bool wait_until_grabbed(const QString& node) {
    const int fd = open_reader(node);
    if (fd < 0)
        return false;
    bool grabbed = false;
    // 500 tries with 10 ms between them make the five seconds.
    for (int attempt = 0; attempt < 500 && !grabbed; ++attempt) {
        grabbed = taken_by_another(fd);
        if (!grabbed)
            QThread::msleep(10);
    }
    ::close(fd);
    return grabbed;
}

bool click_reaches_a_reader(UinputDevice& mouse, const QString& node, unsigned int code) {
    // Opened before the click, since a reader gets only the events sent after it opened.
    const int fd = open_reader(node);
    if (fd < 0)
        return false;
    // uinput hands every event to each reader before its write returns: no waiting.
    const bool clicked = mouse.click(code);
    bool pressed = false;
    bool released = false;
    input_event events[64];
    // Once the queue is empty the non-blocking read returns -1, which ends the loop.
    for (ssize_t n; (n = ::read(fd, events, sizeof events)) > 0;) {
        for (ssize_t i = 0; i < n / static_cast<ssize_t>(sizeof(input_event)); ++i) {
            if (events[i].type == EV_KEY && events[i].code == code) {
                // Value 1 is a press and 0 a release; an autorepeat, 2, counts as neither.
                pressed = pressed || events[i].value == 1;
                released = released || events[i].value == 0;
            }
        }
    }
    ::close(fd);
    return clicked && pressed && released;
}
