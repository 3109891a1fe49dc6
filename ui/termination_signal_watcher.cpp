#include "ui/termination_signal_watcher.h"

#include <QApplication>
#include <QDialog>
#include <QSocketNotifier>
#include <QWidget>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int WATCHED_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};

// The write end for the handler; -1 while no watcher exists.
volatile sig_atomic_t signal_pipe_write_fd = -1;

void on_termination_signal(int signal_number) {
    const int saved_errno = errno;
    const char byte = static_cast<char>(signal_number);
    // A full pipe already holds a wake-up; losing this byte loses nothing.
    [[maybe_unused]] const ssize_t written = write(signal_pipe_write_fd, &byte, 1);
    errno = saved_errno;
}

} // namespace

class TerminationSignalWatcher::SelfPipe {
public:
    SelfPipe() { created_ = pipe2(fds_, O_CLOEXEC | O_NONBLOCK) == 0; }
    ~SelfPipe() {
        if (created_) {
            close(fds_[0]);
            close(fds_[1]);
        }
    }
    SelfPipe(const SelfPipe&) = delete;
    SelfPipe& operator=(const SelfPipe&) = delete;

    bool created() const { return created_; }
    int read_end() const { return fds_[0]; }
    int write_end() const { return fds_[1]; }

    void drain() const {
        char bytes[64];
        while (read(fds_[0], bytes, sizeof bytes) > 0) {
        }
    }

private:
    int fds_[2] = {-1, -1};
    bool created_ = false;
};

TerminationSignalWatcher::TerminationSignalWatcher(QWidget& window, QObject* parent)
    : TerminationSignalWatcher(parent) {
    close_on_signal(window);
}

TerminationSignalWatcher::TerminationSignalWatcher(QObject* parent)
    : QObject(parent)
    , pipe_(std::make_unique<SelfPipe>()) {
    Q_ASSERT(signal_pipe_write_fd == -1);
    // Without the pipe the signals keep their default action: the process ends at once.
    if (!pipe_->created())
        return;
    installed_ = true;
    notifier_ = std::make_unique<QSocketNotifier>(pipe_->read_end(), QSocketNotifier::Read);
    signal_pipe_write_fd = pipe_->write_end();
    connect(notifier_.get(), &QSocketNotifier::activated, this, [this] {
        pipe_->drain();
        close_window();
    });

    struct sigaction action = {};
    action.sa_handler = on_termination_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int i = 0; i < 3; ++i)
        sigaction(WATCHED_SIGNALS[i], &action, &previous_[i]);
}

TerminationSignalWatcher::~TerminationSignalWatcher() {
    if (!installed_)
        return;
    for (int i = 0; i < 3; ++i)
        sigaction(WATCHED_SIGNALS[i], &previous_[i], nullptr);
    signal_pipe_write_fd = -1;
}

void TerminationSignalWatcher::close_on_signal(QWidget& window) {
    window_ = &window;
}

void TerminationSignalWatcher::close_window() {
    signalled_ = true;
    // An open box would wait for a user who has already asked the program to end. Each box
    // closed lets the code that opened it go on once this slot returns.
    QWidget* last_closed = nullptr;
    while (QWidget* modal = QApplication::activeModalWidget()) {
        if (modal == last_closed)
            break;
        last_closed = modal;
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
        else
            modal->close();
    }
    if (window_)
        window_->close();
}
