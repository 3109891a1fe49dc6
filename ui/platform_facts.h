#pragma once

// What the window checks about the system at start-up: whether the kernel's input event
// interface can be used here, and whether the process runs as root.

#include <QString>

// True when the kernel has its evdev handler registered and /dev/input exists, so event
// devices can be opened. Found out once, when the program starts.
extern const bool EVDEV_AVAILABLE;

// True when the process's effective user id is 0.
bool is_root();

// The evdev test itself, on given paths so that it can run against made-up files. Without
// a readable handlers file (no /proc) the directory alone decides.
bool evdev_interface_present(const QString& handlers_file, const QString& input_dir);

// The facts as the window takes them; tests pass their own instead of the system's.
struct PlatformFacts {
    bool evdev_available = false;
    bool root = false;

    static PlatformFacts of_this_system() { return {EVDEV_AVAILABLE, is_root()}; }
};
