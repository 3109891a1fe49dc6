#pragma once

// What the window asks of the worker that finds which mouse the user clicks, so that tests
// can put a stand-in in its place. It runs on a thread of its own and gives one answer, or
// none when it is asked to stop first.

#include <QObject>
#include <QString>
#include <climits>

class DetectWorker : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    virtual void start() = 0;
    // Asks the worker to end without an answer; returns at once. wait() for its end.
    virtual void request_stop() = 0;
    // True once the thread has ended (or never started); false when `msecs` ran out first.
    virtual bool wait(unsigned long msecs = ULONG_MAX) = 0;

signals:
    void detected(const QString& path);
    void timed_out();
    void error_signal(const QString& message);
};
