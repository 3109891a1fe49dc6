#pragma once

// Catches everything written to standard error (file descriptor 2), where the program's
// diagnostic lines go, while it lives, so tests can check those lines exactly (all but the
// link health's and the sound device's, which depend on the machine). What finish() has not taken
// is written out when the object goes.

#include <QStringList>

class DiagnosticsCapture {
public:
    DiagnosticsCapture();
    ~DiagnosticsCapture();
    DiagnosticsCapture(const DiagnosticsCapture&) = delete;
    DiagnosticsCapture& operator=(const DiagnosticsCapture&) = delete;

    // Restores standard error and returns the lines written meanwhile.
    QStringList finish();

private:
    int saved_fd_ = -1;
    int capture_fd_ = -1;
};
