/*
 * Gathers what the system allows from the /proc and /dev trees, the effective user id, the
 * environment and PATH. of_this_system() puts the results of the separate checks into one
 * PlatformFacts; the evdev result is computed once during static initialisation and copied from
 * there.
 */
#include "ui/platform_facts.h"

#include "input/pointing_devices.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <unistd.h>

// Runs before main(), so static initialisers in other source files cannot count on its value.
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
    // The word boundaries keep a longer name such as evdevx from matching.
    return evdev_line.match(QString::fromLatin1(handlers.readAll())).hasMatch();
}

QString pkexec_on_path() {
    return QStandardPaths::findExecutable(QStringLiteral("pkexec"));
}

QString allow_mouse_program_beside(const QString& program_dir) {
    // The polkit action names the program by this path: /usr/bin/../sbin is /usr/sbin.
    const QString program =
        QDir::cleanPath(program_dir + QStringLiteral("/../sbin/corvalen-allow-mouse"));
    const QFileInfo info(program);
    return info.isFile() && info.isExecutable() ? program : QString();
}

PlatformFacts PlatformFacts::of_this_system() {
    PlatformFacts facts;
    facts.evdev_available = EVDEV_AVAILABLE;
    facts.root = is_root();
    // Root skips the device check, so facts.root has to be set first.
    facts.mouse_readable =
        facts.root || ::mouse_readable(facts.sys_class_input, facts.input_directory);
    facts.wayland_session =
        !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") || qgetenv("XDG_SESSION_TYPE") == "wayland";
    facts.pkexec = pkexec_on_path();
    // applicationDirPath() needs the QCoreApplication to exist already.
    facts.allow_mouse_program = allow_mouse_program_beside(QCoreApplication::applicationDirPath());
    return facts;
}
