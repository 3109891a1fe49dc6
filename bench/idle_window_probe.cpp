// The program's window as the idle benchmark measures it: the real window and mount link,
// with the mount's server given on the command line and, in place of the capture worker, a
// thread that sleeps until it is stopped: no mouse is touched while the window is idle, and
// the host has none to grab. One command a line on standard input, each
// answered with one line once done: "start" (control mode, as the button starts it:
// "controlling"), "leave" (back to idle: "idle"); the end of the input ends it.
// Usage: corvalen_idle_window_probe PORT DEVICE

#include "tests/ui/gui_test_support.h"

#include <QApplication>
#include <QSocketNotifier>
#include <QTest>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace {

class SleepingCaptureWorker : public CaptureWorker {
public:
    ~SleepingCaptureWorker() override {
        stop_thread();
        wait();
    }
    void start() override {
        thread_ = std::thread([this] {
            std::unique_lock<std::mutex> lock(mutex_);
            stopped_.wait(lock, [this] { return stop_; });
            lock.unlock();
            emit finished();
        });
    }
    void stop_thread() override {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
        stopped_.notify_all();
    }
    void set_button_actions(const ButtonActions&) override {}
    bool wait(unsigned long = ULONG_MAX) override {
        if (thread_.joinable())
            thread_.join();
        return true;
    }

private:
    std::mutex mutex_;
    std::condition_variable stopped_;
    bool stop_ = false;
    std::thread thread_;
};

void answer(const char* line) {
    std::printf("%s\n", line);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s PORT DEVICE\n", argv[0]);
        return 2;
    }
    ScratchWorkingDirectory directory;
    directory.write_config_file(
        config_text(QString::fromUtf8(argv[2]), QStringLiteral("/dev/input/by-id/stand-in-mouse")));
    WorkerFactory workers = WorkerFactory::real();
    workers.capture = [](MountRequests&, FocusRequests&, const QString&) {
        return std::make_unique<SleepingCaptureWorker>();
    };
    EkosProxyGUI window(quiet_facts(), workers);
    widget<QLineEdit>(window, "txt_port").setText(QString::fromUtf8(argv[1]));
    window.show();

    QSocketNotifier commands(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&commands, &QSocketNotifier::activated, &app, [&] {
        char line[64];
        const ssize_t got = ::read(STDIN_FILENO, line, sizeof line - 1);
        if (got <= 0) {
            app.quit();
            return;
        }
        line[got] = '\0';
        const bool start = qstrcmp(line, "start\n") == 0;
        if (!start && qstrcmp(line, "leave\n") != 0) {
            answer("unknown command");
            return;
        }
        widget<QPushButton>(window, "btn_toggle").click();
        if (!QTest::qWaitFor([&] { return window.in_control_mode() == start; }, 30000))
            return answer(start ? "control mode did not start" : "control mode did not end");
        answer(start ? "controlling" : "idle");
    });
    answer("shown");
    return app.exec();
}
