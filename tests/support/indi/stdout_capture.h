#pragma once

// Catches everything written to standard output (file descriptor 1) while it lives, so
// tests can check the mount link's printed lines exactly. What finish() has not taken is
// written out when the object goes.

#include <QStringList>

class StdoutCapture {
public:
    StdoutCapture();
    ~StdoutCapture();
    StdoutCapture(const StdoutCapture&) = delete;
    StdoutCapture& operator=(const StdoutCapture&) = delete;

    // Restores standard output and returns the lines written meanwhile.
    QStringList finish();

private:
    int saved_fd_ = -1;
    int capture_fd_ = -1;
};
