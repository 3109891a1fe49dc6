#pragma once

// The worker that finds which input device the user clicks: it watches every device with
// a left button, without grabbing any, and reports the first one on which a press occurs,
// by its most stable path (see stable_device_path.h).

#include <QString>
#include <QThread>

class MouseDetectThread : public QThread {
    Q_OBJECT

public:
    static constexpr double DETECT_WAIT = 0.2; // seconds between interruption checks

    explicit MouseDetectThread(double timeout_sec = 15, QObject* parent = nullptr);
    // Watches the event nodes of `input_directory` instead of /dev/input (and reports the
    // links under its by-id and by-path).
    MouseDetectThread(double timeout_sec, QString input_directory, QObject* parent = nullptr);

    const double timeout_sec;
    const QString input_directory;

signals:
    void detected(const QString& path);
    void timed_out();
    void error_signal(const QString& message);

protected:
    void run() override;

private:
    void _report_error(int error_number);
};
