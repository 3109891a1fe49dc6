#include "tests/input/support/signal_log.h"

#include "input/mouse_capture_thread.h"
#include "input/mouse_detect_thread.h"

void SignalLog::watch(MouseCaptureThread& worker) {
    connect(&worker, &MouseCaptureThread::direction_changed, this,
            [this](const QString& text) { entries << "direction " + text; });
    connect(&worker, &MouseCaptureThread::slew_rate_changed, this,
            [this](const QString& label) { entries << "rate " + label; });
    connect(&worker, &MouseCaptureThread::tracking_changed, this,
            [this](bool on) { entries << QStringLiteral("tracking %1").arg(on ? "on" : "off"); });
    connect(&worker, &MouseCaptureThread::error_signal, this,
            [this](const QString& text) { entries << "error " + text; });
}

void SignalLog::watch(MouseDetectThread& worker) {
    connect(&worker, &MouseDetectThread::detected, this,
            [this](const QString& path) { entries << "detected " + path; });
    connect(&worker, &MouseDetectThread::timed_out, this,
            [this] { entries << QStringLiteral("timed out"); });
    connect(&worker, &MouseDetectThread::error_signal, this,
            [this](const QString& text) { entries << "error " + text; });
}
