#pragma once

// Closes the window when the process gets SIGINT, SIGTERM or SIGHUP (Ctrl+C in the
// terminal, a logout), the same way as the user's close, so that control mode ends with
// the mount stopped before the program exits.

#include <QObject>
#include <csignal>
#include <memory>

class QSocketNotifier;
class QWidget;

class TerminationSignalWatcher : public QObject {
    Q_OBJECT

public:
    // Installs the handlers; only one watcher may exist at a time.
    explicit TerminationSignalWatcher(QWidget& window, QObject* parent = nullptr);
    // Puts the previous handlers back.
    ~TerminationSignalWatcher() override;

    TerminationSignalWatcher(const TerminationSignalWatcher&) = delete;
    TerminationSignalWatcher& operator=(const TerminationSignalWatcher&) = delete;

private:
    void close_window();

    // A signal handler may do next to nothing: it writes one byte into this pipe, and the
    // event loop does the rest on the window thread.
    class SelfPipe;
    std::unique_ptr<SelfPipe> pipe_;
    std::unique_ptr<QSocketNotifier> notifier_;
    QWidget& window_;
    bool installed_ = false;
    struct sigaction previous_[3];
};
