#pragma once

// Which path to keep for a chosen input device. Event node numbers follow the order in
// which the kernel met the devices, so /dev/input/event3 may be another device after the
// next boot; the links udev makes under by-id (maker, model, serial) and by-path (port)
// keep leading to the same device.

#include <QString>
#include <QVector>

struct DeviceLink {
    QString link_path; // such as /dev/input/by-id/usb-Logitech_USB_Optical_Mouse-event-mouse
    QString target;    // the event node it leads to, as a canonical absolute path
};

// The most stable of `links` that lead to `event_node` (given canonical, as the targets
// are): a by-id link, those named like "...-event-mouse" first, else a by-path link, else
// the event node itself. Among equals the first by name, so the choice never depends on
// the order of the table.
QString choose_stable_path(const QString& event_node, const QVector<DeviceLink>& links);

// The links under `input_directory`/by-id and /by-path with what they lead to now. Broken
// links are left out; a missing folder (no udev, Bluetooth only) gives no links.
QVector<DeviceLink>
read_device_links(const QString& input_directory = QStringLiteral("/dev/input"));

// The path to keep for `event_node`, from the links that exist now under `input_directory`;
// `event_node` unchanged when none leads to it.
QString stable_device_path(const QString& event_node,
                           const QString& input_directory = QStringLiteral("/dev/input"));
