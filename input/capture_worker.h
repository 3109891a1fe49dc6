#pragma once

// What the window asks of the worker that owns the dedicated mouse in control mode, so that
// tests can put a stand-in in its place. The worker runs on a thread of its own, hands the
// mouse's gestures to the mount, and reports on that thread; its owner stops it.

#include "input/button_actions.h"

#include <QObject>
#include <QString>
#include <climits>

class CaptureWorker : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    virtual void start() = 0;
    // Returns once the worker asks nothing more of the mount, so that a stop asked for next
    // is the last word to the mount. Its thread may live on a little to let the device go.
    virtual void stop_thread() = 0;
    // True once the thread has ended (or never started); false when `msecs` ran out first.
    virtual bool wait(unsigned long msecs = ULONG_MAX) = 0;
    // What the buttons beyond the three main ones do, from the next event on; callable at
    // any time, before start() too.
    virtual void set_button_actions(const ButtonActions& actions) = 0;

signals:
    void error_signal(const QString& message);
    // The device at the path has no left button, so it is not the mouse that was chosen
    // (event numbers change between boots): nothing was grabbed. `name` is the kernel's.
    void not_a_mouse(const QString& name);
    // Emitted on the worker's thread as it ends, with the device let go.
    void finished();
};
