/*
 * Runs the capture worker in a second process and steers it from the first. In the child, the
 * worker's requests become lines on standard output; in the parent, CaptureChild reads them
 * through the process pipe and stops or continues the child with signals. The pid, set only once
 * the child has started, guards the signals and the clean-up, so a child that did not start is
 * neither signalled nor waited for.
 */
#include "tests/kernel/capture_child.h"

#include "input/mouse_capture_thread.h"
#include "mount/focus_requests.h"
#include "mount/mount_requests.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <csignal>
#include <cstdio>

namespace {

class PrintedRequests : public MountRequests, public FocusRequests {
public:
    // Only the first word is printed, in lower case: "WEST / LEFT" would become "west".
    void move(Motion motion) override { say(motion_text(motion).section(' ', 0, 0).toLower()); }
    void stop() override { say(QStringLiteral("stop")); }
    void toggle_tracking() override { say(QStringLiteral("tracking")); }
    void step_slew_rate(int step) override {
        say(step > 0 ? QStringLiteral("rate +1") : QStringLiteral("rate -1"));
    }
    void toggle_lock(std::chrono::steady_clock::time_point) override {
        say(QStringLiteral("lock"));
    }
    void focus_step(int step, TimePoint) override {
        say(step > 0 ? QStringLiteral("focus +1") : QStringLiteral("focus -1"));
    }
    void set_focusing(bool on) override {
        say(on ? QStringLiteral("focusing") : QStringLiteral("focusing off"));
    }

private:
    static void say(const QString& line) {
        std::printf("%s\n", qPrintable(line));
        // Standard output is a pipe here and so fully buffered: without the flush the parent would
        // wait for lines still held in the child.
        std::fflush(stdout);
    }
};

bool all_threads_stopped(qint64 pid) {
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    const QStringList ids = tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // Without this check a process that is gone, with no threads to list, would pass the loop
    // below as stopped.
    if (ids.isEmpty())
        return false;
    for (const QString& id : ids) {
        QFile stat(tasks.filePath(id) + QStringLiteral("/stat"));
        if (!stat.open(QIODevice::ReadOnly))
            return false;
        // "pid (name) S ...": the state follows the name's closing parenthesis.
        const QByteArray line = stat.readAll();
        // The last parenthesis counts, since a thread's name may contain one itself. In "7 (ab) T
        // 1" it is at index 5, so the state is read at index 7.
        const int at = line.lastIndexOf(')') + 2;
        if (at >= line.size() || line[at] != 'T')
            return false;
    }
    return true;
}

} // namespace

int run_capture_child(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    PrintedRequests mount;
    MouseCaptureThread worker(mount, mount, QString::fromLocal8Bit(argv[2]));
    // Queued, so that quit() runs inside exec() even when the worker ends before the loop has
    // started; called earlier it would have no effect.
    QObject::connect(&worker, &CaptureWorker::finished, &app, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    worker.start();
    return app.exec();
}

CaptureChild::CaptureChild(const QString& node) {
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(QCoreApplication::applicationFilePath(),
                   {QLatin1String(CAPTURE_CHILD_ARGUMENT), node});
    if (process_.waitForStarted())
        pid_ = process_.processId();
}

CaptureChild::~CaptureChild() {
    if (pid_ > 0) {
        signal_started_process(pid_, SIGCONT, "the capture child");
        process_.kill();
        process_.waitForFinished(10000);
    }
}

QStringList CaptureChild::read_lines(int count, int timeout_ms) {
    QStringList lines;
    QElapsedTimer timer;
    timer.start();
    while (lines.size() < count && timer.elapsed() < timeout_ms) {
        // Takes what is already buffered before waiting again; lines beyond `count` stay there for
        // the next call.
        while (lines.size() < count && process_.canReadLine())
            lines << QString::fromUtf8(process_.readLine()).trimmed();
        if (lines.size() < count)
            process_.waitForReadyRead(50);
    }
    return lines;
}

bool CaptureChild::hold() {
    // The signal reaches each thread a moment after kill() returns.
    if (pid_ <= 0 || !signal_started_process(pid_, SIGSTOP, "the capture child"))
        return false;
    // 2500 rounds of 2 ms make the five seconds, plus the time spent reading /proc.
    for (int attempt = 0; attempt < 2500; ++attempt) {
        if (all_threads_stopped(pid_))
            return true;
        QThread::usleep(2000);
    }
    return false;
}

bool CaptureChild::resume() {
    return pid_ > 0 && signal_started_process(pid_, SIGCONT, "the capture child");
}
