#pragma once

// The pointing devices a user could dedicate to the telescope, as the kernel lists them in
// sysfs, which anyone may read: a user who may open no input device can still choose one
// by its name and have it allowed (corvalen-allow-mouse). Devices with keys for typing are
// left out, as corvalen-allow-mouse refuses them: whoever may read one reads everything
// typed on it.

#include <QString>
#include <QVector>

struct PointingDevice {
    // As the device names itself: show it as plain text.
    QString name;
    // The path to keep (stable_device_path): its by-id or by-path link, else its event node.
    QString path;
    QString event_node;
};

// The input event devices with a left button and none of the keys that typing needs
// (letters, digits, Enter), in the order of their event nodes.
QVector<PointingDevice>
list_pointing_devices(const QString& sys_class_input = QStringLiteral("/sys/class/input"),
                      const QString& input_directory = QStringLiteral("/dev/input"));

// True when this process may read some input event device with a left button, keys for
// typing or not: root, the input group, or a rule that allows this user one mouse.
bool mouse_readable(const QString& sys_class_input = QStringLiteral("/sys/class/input"),
                    const QString& input_directory = QStringLiteral("/dev/input"));

// True for a path under the folders of links that udev makes from what a device is or
// where it is plugged in (by-id, by-path), which follow the device from boot to boot.
bool is_stable_link(const QString& path,
                    const QString& input_directory = QStringLiteral("/dev/input"));
