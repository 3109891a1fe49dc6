#pragma once

// The one way the tests and benchmarks signal a process they started. QProcess signals the
// id it holds unchecked, and a start that failed unnoticed leaves it holding -1 (a plain
// QProcess of Qt 5.15 under qemu-user 7.2, whose clone() lacks CLONE_PIDFD, "starts" every
// program so): its terminate() is then kill(-1, SIGTERM), which reaches every process the
// test may signal.
// Here an id of 0 or less (a process group, or every process) is never signalled: the
// program aborts at once, saying why.

#include <QProcess>

// kill(pid, signal) for a process the caller started; aborts, naming `what`, when pid is 0
// or less, or beyond what a process id can be. True when the signal was sent.
bool signal_started_process(qint64 pid, int signal, const char* what);

// A QProcess whose start counts only with an id of its own, and whose terminate(), kill()
// and destructor signal nothing else. These hide QProcess's functions of the same names on
// purpose: used through a TestProcess, the checked ones are the ones called.
// Qt starts the programs of a QProcess subclass with fork() (a subclass may set its child up
// itself), not with clone(CLONE_PIDFD): under qemu-user too, the tests' programs start.
class TestProcess : public QProcess {
public:
    using QProcess::QProcess;
    ~TestProcess() override;

    // False also when Qt reports a start without a process id; the object is then left
    // not running, with nothing to signal.
    bool waitForStarted(int msecs = 30000);
    void terminate();
    void kill();
};
