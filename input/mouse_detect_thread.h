#pragma once

// The worker that finds which input device the user clicks: it watches every device with
// a left button, without grabbing any, and reports the first one on which a press occurs,
// by its most stable path (see stable_device_path.h).

#include "input/detect_worker.h"

#include <QString>
#include <atomic>
#include <memory>

class QThread;

class MouseDetectThread : public DetectWorker {
    Q_OBJECT

public:
    static constexpr double DETECT_WAIT = 0.2; // seconds between looks at a stop request

    explicit MouseDetectThread(double timeout_sec = 15, QObject* parent = nullptr);
    // Watches the event nodes of `input_directory` instead of /dev/input (and reports the
    // links under its by-id and by-path).
    MouseDetectThread(double timeout_sec, QString input_directory, QObject* parent = nullptr);
    ~MouseDetectThread() override;

    void start() override;
    void request_stop() override;
    bool wait(unsigned long msecs = ULONG_MAX) override;
    bool isRunning() const;

    const double timeout_sec;
    const QString input_directory;

private:
    void run();
    void _report_error(int error_number);

    // The one way to end it early: looked at after every wait of at most DETECT_WAIT.
    std::atomic<bool> stop_requested_{false};
    std::unique_ptr<QThread> thread_;
};
