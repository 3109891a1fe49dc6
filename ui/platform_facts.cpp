/*
 * Asks the system whether evdev input can be used and whether the process runs with root's rights.
 */
#include "ui/platform_facts.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <unistd.h>

const bool EVDEV_AVAILABLE = evdev_interface_present(QStringLiteral("/proc/bus/input/handlers"),
                                                     QStringLiteral("/dev/input"));

bool is_root() {
    return geteuid() == 0;
}

bool evdev_interface_present(const QString& handlers_file, const QString& input_dir) {
    if (!QFileInfo(input_dir).isDir())
        return false;
    QFile handlers(handlers_file);
    if (!handlers.open(QIODevice::ReadOnly | QIODevice::Text))
        return true;
    // One line per handler, such as "N: Number=1 Name=evdev Minor=64".
    static const QRegularExpression evdev_line(QStringLiteral("\\bName=evdev\\b"));
    // The word boundaries demand the whole name, so a handler called evdev2 would not count.
    return evdev_line.match(QString::fromLatin1(handlers.readAll())).hasMatch();
}
