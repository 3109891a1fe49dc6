#pragma once

// The command lines the window asks the user to type in a terminal, each word quoted for
// the shell where it must be, so that a line pasted as it is does what it says.

#include <QString>

// `word` as one word of a shell command: unchanged when the shell reads nothing into it,
// else in single quotes.
QString shell_word(const QString& word);

// The command that starts `program` under sudo. sudo keeps DISPLAY but drops
// WAYLAND_DISPLAY and XDG_RUNTIME_DIR, and the X server of a Wayland desktop (Xwayland)
// refuses root: on a Wayland session the command keeps the two and asks Qt for its Wayland
// platform, which a desktop without a Wayland session would not have.
QString sudo_start_command(const QString& program, bool wayland_session);

// The command that lets this user read the mouse at `path`, through `allow_program`
// (corvalen-allow-mouse) under sudo.
QString sudo_allow_mouse_command(const QString& allow_program, const QString& path);
