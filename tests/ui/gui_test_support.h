#pragma once

// What the window tests share: the window's widgets found by name, a scratch working
// directory (the settings file is relative), a catcher that reads and closes modal boxes,
// stand-in workers that a test drives by hand, and a short form of the INDI messages the
// mount received.

#include "input/capture_worker.h"
#include "input/detect_worker.h"
#include "mount/focus_requests.h"
#include "mount/mount_requests.h"
#include "settings/rig.h"
#include "ui/ekos_proxy_gui.h"

#include <QByteArray>
#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QMessageBox>
#include <QObject>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

// The window's widget of type W whose object name is `name` (the window's member of that
// name): a test reads and drives the window through it. The test program ends at once, with
// the name, when there is not exactly one.
template <typename W> W& widget(const QWidget& window, const char* name) {
    const QList<W*> found = window.findChildren<W*>(QLatin1String(name));
    if (found.size() != 1)
        qFatal("the window has %d widgets named %s of the type asked for", int(found.size()), name);
    return *found.first();
}

// Makes a fresh temporary directory the working directory while it lives.
class ScratchWorkingDirectory {
public:
    ScratchWorkingDirectory();
    ~ScratchWorkingDirectory();
    ScratchWorkingDirectory(const ScratchWorkingDirectory&) = delete;
    ScratchWorkingDirectory& operator=(const ScratchWorkingDirectory&) = delete;

    // The settings file's bytes, or a null array when there is none.
    QByteArray config_file() const;
    void write_config_file(const QByteArray& bytes) const;

private:
    QString previous_;
    QTemporaryDir directory_;
};

// The settings file as the program writes it, with the rigs remembered.
QByteArray config_text(const QString& device_name, const QString& mouse_path,
                       const QVector<Rig>& rigs = {});

struct SeenBox {
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString title;
    QString text;
    QWidget* parent = nullptr;
    bool parent_visible = false;
    // How the box reads its text: anything from a server, a file or the system is shown as
    // plain text.
    Qt::TextFormat text_format = Qt::AutoText;
};

// Watches for modal message boxes while it lives; records each one and closes it. The
// inspector runs while the box is still open; when it returns false the box stays open.
class ModalBoxCatcher : public QObject {
    Q_OBJECT

public:
    using Inspector = std::function<bool(QMessageBox&)>;
    explicit ModalBoxCatcher(Inspector inspector = {});

    QList<SeenBox> boxes;

private:
    void look();

    Inspector inspector_;
    QTimer timer_;
    QMessageBox* left_open_ = nullptr;
};

// A capture worker that holds no device: it runs until stop_thread and, on its own thread,
// does whatever the test hands it, as the real worker does with mouse events.
class FakeCaptureThread : public CaptureWorker {
    Q_OBJECT

public:
    using Action = std::function<void(FakeCaptureThread&, MountRequests&)>;
    FakeCaptureThread(MountRequests& mount, FocusRequests& focus, const QString& path);
    ~FakeCaptureThread() override;

    void start() override;
    // Returns once the worker's loop has ended, its on_stop action done; the thread ends
    // right after, unless held.
    void stop_thread() override;
    bool wait(unsigned long msecs = ULONG_MAX) override;
    void set_button_actions(const ButtonActions& actions) override;
    bool isRunning() const;
    bool stop_requested() const { return stop_requested_; }
    // What the window last gave the worker for the buttons.
    ButtonActions button_actions() const;
    // Where the worker's gestures would send the wheel while focusing.
    FocusRequests& focus() { return focus_; }

    // Runs on the worker thread at its next turn.
    void perform(Action action);
    // Runs on the worker thread once a stop is requested, before the thread ends.
    void on_stop(Action action);
    // Ends the thread on its own, as the real worker does after an error.
    void end();
    // On the worker thread at its next turn, what the real worker does when the mouse goes
    // away: it asks for the stop, reports the error and ends.
    void fail(const QString& message);
    // Keeps the thread alive after its loop until let_go(), as the real worker lives on to
    // let the device go.
    void hold_the_mouse();
    void let_go();

    const QString target_device_path;

private:
    void run();
    void loop();

    MountRequests& mount_;
    FocusRequests& focus_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    ButtonActions button_actions_;
    QList<Action> pending_;
    Action on_stop_;
    bool ending_ = false;
    bool loop_ended_ = false;
    bool holding_ = false;
    std::atomic<bool> stop_requested_{false};
    std::unique_ptr<QThread> thread_;
};

// A detection worker that waits until the test gives its answer or the window
// interrupts it.
class FakeDetectThread : public DetectWorker {
    Q_OBJECT

public:
    using Answer = std::function<void(FakeDetectThread&)>;
    explicit FakeDetectThread(double timeout_sec);
    ~FakeDetectThread() override;

    void start() override;
    void request_stop() override;
    bool wait(unsigned long msecs = ULONG_MAX) override;
    bool isRunning() const;

    // Emitted on the worker thread, which then ends.
    void answer(Answer answer);

    // What the window asked for.
    const double timeout_sec;

private:
    void run();

    std::mutex mutex_;
    Answer answer_;
    std::atomic<bool> stop_requested_{false};
    std::unique_ptr<QThread> thread_;
};

// Creates the stand-in workers and keeps track of the last of each kind (the window owns
// them).
class FakeWorkers {
public:
    WorkerFactory factory();

    FakeCaptureThread* last_capture = nullptr;
    FakeDetectThread* last_detect = nullptr;
    int captures_created = 0;
    int detections_created = 0;
};

// What a reader sees of a tooltip, which Qt reads as rich text when it looks like it.
QString tooltip_as_read(const QString& tooltip);

// Facts under which the window shows no start-up box.
PlatformFacts quiet_facts();
// Those, but no mouse may be read, and the pointing devices are listed from a made-up
// sysfs tree and /dev/input (FakeInputTree): the window offers to allow one.
PlatformFacts no_mouse_readable(const QString& sys_class_input, const QString& input_directory);

// One INDI message in short: "getProperties TELESCOPE_SLEW_RATE" or
// "TELESCOPE_MOTION_WE MOTION_WEST=On MOTION_EAST=Off". The device is left out.
QString summarize(const QByteArray& message);
QStringList summarize(const QList<QByteArray>& messages);
// The device named by each message.
QStringList devices_of(const QList<QByteArray>& messages);

extern const QString SLEW_RATE_QUERY;
extern const QString STOP_NS;
extern const QString STOP_WE;
extern const QString MOVE_WEST;
// The read-back of both motion properties that confirms a stop.
extern const QString MOTION_QUERY;

// A slew-rate definition with three rates, the second one on ("Medium").
QByteArray three_rate_definition(const QString& device);

// A loopback port on which nothing listens: connections to it are refused at once. The
// port stays reserved while the object lives.
class RefusingPort {
public:
    RefusingPort();
    ~RefusingPort();
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;
    int port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

// What the window's link line says of the session and the mount, without the round trip
// beside it ("   Link: 23 ms"), which differs from run to run.
QString link_state_text(const QWidget& window);
