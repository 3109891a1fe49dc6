#pragma once

// The /dev/input/by-id links udev would make for test devices, made by the test itself:
// the guest runs no udev. Every link made is removed again when this ends, as udev
// removes a device's links when it goes.

#include <QString>
#include <QStringList>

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
