// What the window costs while nothing happens but the mount's own reports: the program
// (its window on Xvfb, where a paint is real, with its session following Debian's telescope
// simulator at the simulator's own rate) idle in control mode, then idle after it, beside a
// plain INDI client that follows the same mount on the same server in the same run. Per
// phase: CPU time (the kernel's schedstat, to the nanosecond), wakeups (voluntary and
// involuntary context switches) per thread, and resident memory. Goals: CPU at most 5x the
// plain client's, and at most two wakeups of the program per message of the mount.
//
// Usage: corvalen_bench_idle_window [seconds per phase]   (default 60)

#include "bench/bench_result.h"
#include "bench/xvfb_display.h"
#include "tests/support/indi/indi_simulator.h"
#include "tests/support/process/test_process.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QThread>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr double CPU_GOAL_RATIO = 5;
constexpr double WAKEUPS_PER_MESSAGE_GOAL = 2;
// The start's own work (the mount check, the first definitions) settles within this.
constexpr int SETTLE_MS = 3000;
constexpr int ANSWER_LIMIT_MS = 30000;

QByteArray read_proc(const QString& path) {
    QFile file(path);
    // /proc files claim to be empty, so read until the end rather than test for it.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

long status_field(const QByteArray& status, const char* field) {
    for (const QByteArray& line : status.split('\n')) {
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').value(0).toLong();
    }
    return 0;
}

struct ThreadSample {
    QString name;
    qint64 cpu_ns = 0;
    qint64 switches = 0;
};

struct ProcessSample {
    qint64 pid = 0;
    QMap<int, ThreadSample> threads; // by thread id
    long resident_kb = 0;
};

ProcessSample sample(qint64 pid) {
    ProcessSample taken;
    taken.pid = pid;
    const QString process = QStringLiteral("/proc/%1").arg(pid);
    taken.resident_kb = status_field(read_proc(process + QStringLiteral("/status")), "VmRSS:");
    const QString tasks = process + QStringLiteral("/task");
    for (const QString& tid : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString task = tasks + QLatin1Char('/') + tid;
        const QByteArray status = read_proc(task + QStringLiteral("/status"));
        ThreadSample thread;
        thread.name = QString::fromUtf8(read_proc(task + QStringLiteral("/comm")).trimmed());
        thread.cpu_ns =
            read_proc(task + QStringLiteral("/schedstat")).split(' ').value(0).toLongLong();
        thread.switches = status_field(status, "voluntary_ctxt_switches:") +
                          status_field(status, "nonvoluntary_ctxt_switches:");
        taken.threads.insert(tid.toInt(), thread);
    }
    return taken;
}

struct Usage {
    double cpu_ms = 0;
    double wakeups = 0;
    long resident_kb = 0;
    int threads_ended = 0;
};

// What the process did between the two samples, each thread's share printed under `who`.
Usage used_between(const ProcessSample& before, const ProcessSample& after, double seconds,
                   const char* who) {
    Usage usage;
    usage.resident_kb = after.resident_kb;
    std::printf("  %s:\n", who);
    for (auto it = after.threads.begin(); it != after.threads.end(); ++it) {
        const ThreadSample start = before.threads.value(it.key());
        const double cpu_ms = double(it->cpu_ns - start.cpu_ns) / 1e6;
        const double wakeups = double(it->switches - start.switches);
        usage.cpu_ms += cpu_ms;
        usage.wakeups += wakeups;
        // The main thread is the one that runs the event loop: the window's, in Corvalen.
        const QString name =
            it.key() == after.pid ? it->name + QStringLiteral(" (main)") : it->name;
        std::printf("    %-7d %-22s %8.1f ms CPU  %7.2f wakeups/s\n", it.key(), qPrintable(name),
                    cpu_ms, wakeups / seconds);
    }
    for (auto it = before.threads.begin(); it != before.threads.end(); ++it)
        usage.threads_ended += after.threads.contains(it.key()) ? 0 : 1;
    if (usage.threads_ended)
        std::printf("    (%d thread(s) ended meanwhile: their share is missing)\n",
                    usage.threads_ended);
    std::printf("    %-30s %8.1f ms CPU  %7.2f wakeups/s  resident %ld kB\n", "all", usage.cpu_ms,
                usage.wakeups / seconds, usage.resident_kb);
    return usage;
}

// A child process of the benchmark that takes one command a line and answers each with one.
class Child {
public:
    bool start(const QString& program, const QStringList& arguments,
               const QProcessEnvironment& environment, const QByteArray& first_answer) {
        process_.setProcessEnvironment(environment);
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(program, arguments);
        return process_.waitForStarted(5000) && answer() == first_answer;
    }
    // Sends `command` and returns the answer's line.
    QByteArray ask(const QByteArray& command) {
        process_.write(command + '\n');
        process_.waitForBytesWritten(5000);
        return answer();
    }
    qint64 pid() const { return process_.processId(); }
    void end() {
        process_.closeWriteChannel();
        if (!process_.waitForFinished(10000) && process_.processId() > 0)
            process_.kill();
    }

private:
    QByteArray answer() {
        while (!process_.canReadLine() && process_.waitForReadyRead(ANSWER_LIMIT_MS)) {
        }
        return process_.readLine().trimmed();
    }

    TestProcess process_;
};

struct PhaseFigures {
    Usage window;
    Usage plain;
    double messages = 0;
    double xvfb_cpu_ms = 0;
};

PhaseFigures measure(const char* phase, int seconds, Child& window, Child& plain, qint64 xvfb_pid) {
    QThread::msleep(SETTLE_MS);
    const long messages_before = plain.ask("count").toLong();
    const ProcessSample window_before = sample(window.pid());
    const ProcessSample plain_before = sample(plain.pid());
    const ProcessSample xvfb_before = sample(xvfb_pid);
    QThread::sleep(static_cast<unsigned long>(seconds));
    const ProcessSample window_after = sample(window.pid());
    const ProcessSample plain_after = sample(plain.pid());
    const ProcessSample xvfb_after = sample(xvfb_pid);
    PhaseFigures figures;
    figures.messages = double(plain.ask("count").toLong() - messages_before);
    std::printf("%s, %d s, %.0f messages of the mount (%.2f a second):\n", phase, seconds,
                figures.messages, figures.messages / seconds);
    figures.window = used_between(window_before, window_after, seconds, "Corvalen");
    figures.plain = used_between(plain_before, plain_after, seconds, "plain INDI client");
    figures.xvfb_cpu_ms =
        used_between(xvfb_before, xvfb_after, seconds, "Xvfb, drawing for Corvalen").cpu_ms;
    std::fflush(stdout);
    return figures;
}

void print_phase(const char* phase, const PhaseFigures& figures, int seconds) {
    const double per_minute = 60.0 / seconds;
    const std::string name = phase;
    bench::print_result("CPU a minute, " + name, figures.window.cpu_ms * per_minute,
                        figures.plain.cpu_ms * per_minute, "ms", "plain INDI client",
                        "<= 5x anchor",
                        figures.window.cpu_ms <= CPU_GOAL_RATIO * figures.plain.cpu_ms);
    const double messages = std::max(1.0, figures.messages);
    bench::print_result("wakeups per message of the mount, " + name,
                        figures.window.wakeups / messages, figures.plain.wakeups / messages,
                        "per message", "plain INDI client", "<= 2",
                        figures.window.wakeups / messages <= WAKEUPS_PER_MESSAGE_GOAL);
    bench::print_result("resident memory, " + name, double(figures.window.resident_kb),
                        double(figures.plain.resident_kb), "kB", "plain INDI client", "-",
                        std::nullopt);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 60;
    for (const QString& missing : {IndiSimulator::missing_tools(), XvfbDisplay::missing()}) {
        if (!missing.isEmpty()) {
            std::printf("skipped: %s\n", qPrintable(missing));
            return 77;
        }
    }
    XvfbDisplay display;
    IndiSimulator simulator;
    QString error;
    if (!display.start(&error) || !simulator.start(&error)) {
        std::printf("%s\n", qPrintable(error));
        return 1;
    }
    const QString here = QCoreApplication::applicationDirPath();
    const QStringList server = {QString::number(simulator.port()),
                                QLatin1String(IndiSimulator::DEVICE)};
    Child plain;
    if (!plain.start(here + QStringLiteral("/corvalen_plain_indi_follower"), server,
                     QProcessEnvironment::systemEnvironment(), "ready")) {
        std::printf("the plain client did not follow the mount\n");
        return 1;
    }
    Child window;
    if (!window.start(here + QStringLiteral("/corvalen_idle_window_probe"), server,
                      display.environment_for_clients(QProcessEnvironment::systemEnvironment()),
                      "shown")) {
        std::printf("the window did not show\n");
        return 1;
    }
    if (const QByteArray answer = window.ask("start"); answer != "controlling") {
        std::printf("%s\n", answer.constData());
        return 1;
    }
    std::printf("Corvalen's window on Xvfb %s; the simulator's server on port %d\n",
                qPrintable(display.display()), simulator.port());
    const PhaseFigures controlling =
        measure("idle in control mode", seconds, window, plain, display.process_id());
    if (const QByteArray answer = window.ask("leave"); answer != "idle") {
        std::printf("%s\n", answer.constData());
        return 1;
    }
    const PhaseFigures after =
        measure("idle after control mode", seconds, window, plain, display.process_id());
    window.end();
    plain.end();

    bench::print_goal("the window idle with its session following the telescope simulator: CPU "
                      "within 5x a plain INDI client's reading the same stream, and at most two "
                      "wakeups per message of the mount");
    print_phase("idle in control mode", controlling, seconds);
    print_phase("idle after control mode", after, seconds);
    return 0;
}
