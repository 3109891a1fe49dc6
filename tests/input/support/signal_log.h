#pragma once

// Collects what a worker reports, the way the window receives it: queued onto the test's
// own thread, in the order of emission. Entries read like "error evdev error: ...".

#include <QObject>
#include <QStringList>

class MouseCaptureThread;
class MouseDetectThread;

class SignalLog : public QObject {
    Q_OBJECT

public:
    void watch(MouseCaptureThread& worker);
    void watch(MouseDetectThread& worker);

    QStringList entries;
};
