#pragma once

// Closes the window when the process gets SIGINT, SIGTERM or SIGHUP (Ctrl+C in the
// terminal, a logout), the same way as the user's close, so that control mode ends with
// the mount stopped before the program exits. Installed before the window exists, it also
// ends a start-up box that a signal interrupts, and remembers the signal for the program.

#include <QObject>
#include <csignal>
#include <memory>

class QSocketNotifier;
class QWidget;

class TerminationSignalWatcher : public QObject {
    Q_OBJECT

public:
    // Installs the handlers; only one watcher may exist at a time. Until a window is given,
    // a signal closes whatever box is open and is only remembered.
    explicit TerminationSignalWatcher(QObject* parent = nullptr);
    explicit TerminationSignalWatcher(QWidget& window, QObject* parent = nullptr);
    // Puts the previous handlers back.
    ~TerminationSignalWatcher() override;

    TerminationSignalWatcher(const TerminationSignalWatcher&) = delete;
    TerminationSignalWatcher& operator=(const TerminationSignalWatcher&) = delete;

    // From now on a signal closes `window`.
    void close_on_signal(QWidget& window);
    // A signal has come and been handled: the program is to end.
    bool signalled() const { return signalled_; }

private:
    void close_window();

    // A signal handler may do next to nothing: it writes one byte into this pipe, and the
    // event loop does the rest on the window thread.
    class SelfPipe;
    std::unique_ptr<SelfPipe> pipe_;
    std::unique_ptr<QSocketNotifier> notifier_;
    QWidget* window_ = nullptr;
    bool installed_ = false;
    bool signalled_ = false;
    struct sigaction previous_[3];
};
