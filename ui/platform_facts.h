#pragma once

// What the window checks about the system at start-up: whether the kernel's input event
// interface can be used here, whether the process runs as root or may read a mouse at
// all, the kind of desktop session, and how a mouse can be allowed from the window.

#include <QString>

// True when the kernel has its evdev handler registered and /dev/input exists, so event
// devices can be opened. Found out once, when the program starts.
extern const bool EVDEV_AVAILABLE;

// True when the process's effective user id is 0.
bool is_root();

// The evdev test itself, on given paths so that it can run against made-up files. Without
// a readable handlers file (no /proc) the directory alone decides.
bool evdev_interface_present(const QString& handlers_file, const QString& input_dir);

// pkexec as found on PATH; empty where it is missing.
QString pkexec_on_path();
// corvalen-allow-mouse where it is installed beside the program in `program_dir` (bin/ and
// sbin/ of one prefix, or the build tree's copy of that layout); empty where it is not.
QString allow_mouse_program_beside(const QString& program_dir);

// The facts as the window takes them; tests pass their own instead of the system's.
struct PlatformFacts {
    bool evdev_available = false;
    bool root = false;
    // Some device with a left button may be read here: as root, in the input group, or by
    // a rule that allows this user one mouse. Where none may, the window offers to allow one.
    bool mouse_readable = true;
    // The desktop session is Wayland's (even where Qt reaches it through Xwayland).
    bool wayland_session = false;
    // Where the pointing devices are listed from.
    QString sys_class_input = QStringLiteral("/sys/class/input");
    QString input_directory = QStringLiteral("/dev/input");
    // How a mouse is allowed from the window: pkexec runs the one program its polkit action
    // names. Either may be missing; the window then shows the command to type.
    QString pkexec{};
    QString allow_mouse_program{};

    static PlatformFacts of_this_system();
};
