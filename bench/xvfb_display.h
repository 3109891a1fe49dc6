#pragma once

// An X server of the benchmark's own (Xvfb), on a display number it picks itself, for
// figures where a real paint matters: the offscreen platform draws into memory and sends
// nothing anywhere. Only the server this object started is stopped, by its process id.

#include "tests/support/process/test_process.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

class XvfbDisplay {
public:
    XvfbDisplay() = default;
    ~XvfbDisplay();
    XvfbDisplay(const XvfbDisplay&) = delete;
    XvfbDisplay& operator=(const XvfbDisplay&) = delete;

    // Empty when Xvfb is installed; otherwise what is missing.
    static QString missing();
    bool start(QString* error);
    // ":N"
    QString display() const { return display_; }
    qint64 process_id() const { return server_.processId(); }
    // `environment` with Qt's xcb platform on this display.
    QProcessEnvironment environment_for_clients(QProcessEnvironment environment) const;

private:
    TestProcess server_;
    QString display_;
};
