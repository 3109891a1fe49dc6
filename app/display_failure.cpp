/*
 * Turns a failed start of Qt's display platform into one piece of advice, in two steps. The first
 * takes a snapshot of the environment and, under sudo, of the calling user's runtime folder. The
 * second chooses the text from that snapshot alone, trying causes in order and returning at the
 * first that fits, so moving a check changes which advice is given.
 */
#include "app/display_failure.h"

#include <QDir>
#include <unistd.h>

namespace {

const QString WAYLAND_UNDER_SUDO = QStringLiteral(
    "Run through sudo on a Wayland desktop, it reached no display: sudo keeps DISPLAY but "
    "drops WAYLAND_DISPLAY and XDG_RUNTIME_DIR, and the desktop's X server (Xwayland) "
    "refuses root. Start it as 'sudo --preserve-env=WAYLAND_DISPLAY,XDG_RUNTIME_DIR corvalen "
    "-platform wayland', or without sudo: its window offers to allow the mouse.");

// An empty platform, where Qt's messages named none, counts as X11 and so gets the advice about
// DISPLAY.
bool is_x11(const QString& platform) {
    return platform.isEmpty() || platform == QLatin1String("xcb");
}

} // namespace

DisplayAttempt display_attempt_of_this_process(const QString& platform, bool plugin_missing) {
    DisplayAttempt attempt;
    attempt.platform = platform;
    attempt.plugin_missing = plugin_missing;
    attempt.display = qEnvironmentVariable("DISPLAY");
    attempt.wayland_display = qEnvironmentVariable("WAYLAND_DISPLAY");
    bool is_number = false;
    const uint sudo_uid = qEnvironmentVariable("SUDO_UID").toUInt(&is_number);
    // Both halves are needed: root without SUDO_UID has no calling user to look up, and SUDO_UID
    // can be inherited by a process that is not root. An unset or malformed SUDO_UID leaves
    // is_number false.
    attempt.under_sudo = geteuid() == 0 && is_number;
    if (!attempt.under_sudo)
        return attempt;
    // Where a Wayland compositor puts its socket, beside a lock file: the user's runtime folder.
    const QStringList entries = QDir(QStringLiteral("/run/user/%1").arg(sudo_uid))
                                    .entryList({QStringLiteral("wayland-*")}, QDir::System);
    // One entry that is no lock file is enough: wayland-0 sets the flag, wayland-0.lock does not.
    // A missing folder lists nothing and leaves it false.
    for (const QString& entry : entries)
        attempt.sudo_user_on_wayland |= !entry.endsWith(QLatin1String(".lock"));
    return attempt;
}

QString display_failure_advice(const DisplayAttempt& attempt) {
    // Comes first because without a plugin no display was ever tried, so the environment explains
    // nothing.
    if (attempt.plugin_missing) {
        if (attempt.platform.startsWith(QLatin1String("wayland")))
            return QStringLiteral("Qt's Wayland platform is not installed: install the package "
                                  "qtwayland5, or start Corvalen on X11 (-platform xcb).");
        return QStringLiteral("Qt has no platform plugin \"%1\": name one of those listed above "
                              "with -platform.")
            .arg(attempt.platform);
    }
    // Must precede the X11 branch: sudo keeps DISPLAY, so this case would otherwise get the
    // general advice about root. An attempt on Wayland is left out, as it already uses the
    // platform this text recommends.
    if (attempt.under_sudo && attempt.sudo_user_on_wayland &&
        !attempt.platform.startsWith(QLatin1String("wayland")))
        return WAYLAND_UNDER_SUDO;
    if (is_x11(attempt.platform)) {
        if (attempt.display.isEmpty() && attempt.wayland_display.isEmpty())
            return QStringLiteral("No display is named: DISPLAY and WAYLAND_DISPLAY are unset. "
                                  "Start Corvalen in a desktop session, or name a display with "
                                  "DISPLAY, WAYLAND_DISPLAY or -platform.");
        // WAYLAND_DISPLAY is set here, since the check above returned when both were empty.
        if (attempt.display.isEmpty())
            return QStringLiteral("Qt looked for an X display, and DISPLAY is unset; "
                                  "WAYLAND_DISPLAY names the Wayland display \"%1\": start "
                                  "Corvalen with -platform wayland.")
                .arg(attempt.wayland_display);
        if (attempt.under_sudo)
            return QStringLiteral("Run through sudo, it could not use the X display \"%1\" "
                                  "(DISPLAY), which may refuse root: start Corvalen without "
                                  "sudo, and its window offers to allow the mouse.")
                .arg(attempt.display);
        return QStringLiteral("The X display \"%1\" (DISPLAY) could not be reached, or refused "
                              "this user: check that it runs and that you may use it.")
            .arg(attempt.display);
    }
    if (attempt.platform.startsWith(QLatin1String("wayland"))) {
        if (attempt.wayland_display.isEmpty())
            return QStringLiteral("Qt's Wayland platform found no display: WAYLAND_DISPLAY is "
                                  "unset. Start Corvalen in a Wayland session, or name its "
                                  "display with WAYLAND_DISPLAY.");
        return QStringLiteral("The Wayland display \"%1\" (WAYLAND_DISPLAY) could not be "
                              "reached: check that the desktop runs and that XDG_RUNTIME_DIR "
                              "is its runtime folder (sudo drops it).")
            .arg(attempt.wayland_display);
    }
    // Reached by platforms that are neither X11 nor Wayland, for instance offscreen.
    return QStringLiteral("Qt's \"%1\" platform did not start.").arg(attempt.platform);
}
