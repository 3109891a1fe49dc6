#pragma once

// The worker that finds which input device the user clicks: it watches every device with
// a left button, without grabbing any, and reports the first one on which a press occurs.

#include <QString>
#include <QThread>

class MouseDetectThread : public QThread {
    Q_OBJECT

public:
    explicit MouseDetectThread(double timeout_sec = 15, QObject* parent = nullptr);

    const double timeout_sec;

signals:
    void detected(const QString& path);
    void timed_out();
    void error_signal(const QString& message);

protected:
    void run() override;
};
