#pragma once

// What the program says when its window cannot be opened, true to what failed: which
// display Qt tried and why it may have refused, and what to do. Qt's own message comes
// before it; this adds what Qt does not know, such as what sudo did to the environment.

#include <QString>

struct DisplayAttempt {
    // The platform plugin Qt tried last, as its message names it ("xcb", "wayland"); empty
    // when it named none.
    QString platform;
    // Qt found no plugin of that name (as opposed to one that did not start).
    bool plugin_missing = false;
    QString display;         // DISPLAY
    QString wayland_display; // WAYLAND_DISPLAY
    // Run as root by sudo, for a user whose desktop session is a Wayland one (a Wayland
    // socket in their runtime folder).
    bool under_sudo = false;
    bool sudo_user_on_wayland = false;
};

// The environment of this process, and whether the user who ran sudo has a Wayland session.
DisplayAttempt display_attempt_of_this_process(const QString& platform, bool plugin_missing);

// One line, after "corvalen: The window could not be opened (Qt's message above). ".
QString display_failure_advice(const DisplayAttempt& attempt);
