#pragma once

// /sys/class/input and /dev/input of a made-up machine, laid out as the kernel and udev lay
// them out: each event device with its name and key bitmap in sysfs, its node, and udev's
// links to it. What lists devices without opening them reads it as it reads the real ones.

#include <QString>
#include <QTemporaryDir>
#include <QVector>

// A key bitmap as sysfs shows it: hexadecimal words of the kernel's long, the most
// significant first, the leading empty ones left out.
QString key_bitmap_of(const QVector<int>& codes);
// The codes from `first` to `last`, both included.
QVector<int> key_range(int first, int last);

class FakeInputTree {
public:
    // Under a short folder name, so that its paths are about as long as the real ones.
    FakeInputTree();

    QString sys() const { return root_.filePath(QStringLiteral("sys/class/input")); }
    QString dev() const { return root_.filePath(QStringLiteral("dev/input")); }

    // An event device ("event4") with its node and, where given, udev's link to it
    // ("by-id/usb-Acme_Mouse-event-mouse"); returns the link's path, or the node's.
    QString add(const QString& node, const QString& name, const QString& key_bitmap,
                const QString& link = QString());

private:
    QTemporaryDir root_;
};
