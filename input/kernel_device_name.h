#pragma once

// The name a device gives the kernel, such as "Logitech USB Optical Mouse", so that a user
// can recognise a saved path. Read from sysfs: the device is not opened, so this works
// without the rights to read it and while another program holds it grabbed.

#include <QString>

// The name of the input device that `path` (an event node, or a link to one) leads to;
// empty when the path leads to no event node or sysfs does not know it. The name comes
// from the device itself: show it as plain text.
QString kernel_device_name(const QString& path,
                           const QString& sys_class_input = QStringLiteral("/sys/class/input"));
