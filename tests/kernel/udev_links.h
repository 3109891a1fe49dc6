#pragma once

// The /dev/input/by-id links udev would make for test devices, made by the test itself:
// the guest runs no udev. Every link made is removed again when this ends, as udev
// removes a device's links when it goes.

#include "tests/support/uinput/test_device_description.h"

#include <QString>
#include <QStringList>

// The two USB wheel mice of one maker that the tests renumber: one for the telescope and
// one on the desk. The kernel names each "<maker> <model>"; udev builds its link from both.
inline const QString TEST_MOUSE_MAKER = QStringLiteral("Acme");
inline const QString SCOPE_MODEL = QStringLiteral("Scope Mouse");
inline const QString DESK_MODEL = QStringLiteral("Desk Mouse");
TestDeviceDescription usb_test_mouse(const QString& model);

class UdevLinks {
public:
    UdevLinks() = default;
    ~UdevLinks();
    UdevLinks(const UdevLinks&) = delete;
    UdevLinks& operator=(const UdevLinks&) = delete;

    // /dev/input/by-id/usb-<maker>_<model>-event-mouse leading to `event_node`, named as
    // udev names a USB mouse's event node (white space becomes "_"); the link's path, or
    // empty when it could not be made.
    QString add_usb_mouse(const QString& maker, const QString& model, const QString& event_node);
    // Removes the links made so far.
    void remove_all();

private:
    QStringList made_;
};
