#include "tests/support/process/test_process.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

bool signal_started_process(qint64 pid, int signal, const char* what) {
    // An id past pid_t's range would be cut to another one, 0 or -1 among them.
    if (pid <= 0 || pid > std::numeric_limits<pid_t>::max()) {
        // Plain stdio and abort(): this must be loud under any message handler, and never
        // return to a caller that would go on to signal the id some other way.
        std::fprintf(stderr,
                     "signal_started_process: refusing to send signal %d (%s) to %s: its "
                     "process id is %lld, which would reach %s\n",
                     signal, strsignal(signal), what, static_cast<long long>(pid),
                     pid == 0  ? "the whole process group"
                     : pid < 0 ? "every process"
                               : "another process");
        std::fflush(stderr);
        std::abort();
    }
    return ::kill(static_cast<pid_t>(pid), signal) == 0;
}

TestProcess::~TestProcess() {
    if (state() == QProcess::NotRunning)
        return;
    // QProcess's destructor would kill() the id unchecked.
    kill();
    QProcess::waitForFinished(3000);
}

bool TestProcess::waitForStarted(int msecs) {
    if (!QProcess::waitForStarted(msecs))
        return false;
    if (processId() > 0)
        return true;
    std::fprintf(stderr, "TestProcess: %s started with process id %lld: the start failed\n",
                 qPrintable(program()), static_cast<long long>(processId()));
    setProcessState(QProcess::NotRunning);
    return false;
}

void TestProcess::terminate() {
    if (state() != QProcess::NotRunning)
        signal_started_process(processId(), SIGTERM, qPrintable(program()));
}

void TestProcess::kill() {
    if (state() != QProcess::NotRunning)
        signal_started_process(processId(), SIGKILL, qPrintable(program()));
}
