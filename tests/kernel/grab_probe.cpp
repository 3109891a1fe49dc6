/*
 * Tells whether a device is grabbed by sending it a harmless event and counting what arrives at a
 * descriptor held open for the probe's whole life.
 */
#include "tests/kernel/grab_probe.h"

#include "tests/support/uinput/uinput_device.h"

#include <QFile>
#include <QThread>
#include <fcntl.h>
#include <unistd.h>

GrabProbe::GrabProbe(UinputDevice& device, const QString& node)
    : device_(device)
    , fd_(::open(QFile::encodeName(node).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)) {}

GrabProbe::~GrabProbe() {
    if (fd_ >= 0)
        ::close(fd_);
}

bool GrabProbe::sees_events() {
    // Empties the queue first, so that older events are not taken for the probe's own.
    drain();
    device_.frame({{EV_MSC, MSC_SCAN, 0x90005}});
    return drain() > 0;
}

bool GrabProbe::wait_until_grabbed() {
    // Needs is_open(): without a descriptor drain() returns 0, just as under a grab.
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
    for (ssize_t n; (n = ::read(fd_, events, sizeof events)) > 0;)
        count += static_cast<int>(n / sizeof(input_event));
    return count;
}
