/*
 * Connects each watched signal to a lambda that appends one line of text to entries. The log is
 * the context object of every connection, so a signal emitted on a worker's thread is queued to
 * the log's thread. It shows in entries only once that thread delivers its posted events.
 */
#include "tests/input/support/signal_log.h"

#include "input/mouse_capture_thread.h"
#include "input/mouse_detect_thread.h"

void SignalLog::watch(MouseCaptureThread& worker) {
    connect(&worker, &MouseCaptureThread::error_signal, this,
            [this](const QString& text) { entries << "error " + text; });
    connect(&worker, &MouseCaptureThread::not_a_mouse, this,
            [this](const QString& name) { entries << "not a mouse " + name; });
}

void SignalLog::watch(MouseDetectThread& worker) {
    connect(&worker, &MouseDetectThread::detected, this,
            [this](const QString& path) { entries << "detected " + path; });
    connect(&worker, &MouseDetectThread::timed_out, this,
            [this] { entries << QStringLiteral("timed out"); });
    connect(&worker, &MouseDetectThread::error_signal, this,
            [this](const QString& text) { entries << "error " + text; });
}
