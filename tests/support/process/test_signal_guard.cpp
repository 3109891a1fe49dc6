// The tests' one way to signal a process of theirs: an id of 0 or less, or one that is no
// process id at all, aborts the program with a message instead of reaching a process group
// or every process. Each refusal runs in a child of its own, alone in its process group,
// and sends signal 0 where it can: were a guard missing, nothing would be hurt.

#include "tests/support/process/test_process.h"

#include <QtTest>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct ChildEnd {
    bool aborted = false;
    int exit_code = -1;
    QString errors; // what the child wrote on standard error
};

ChildEnd run_in_child(const std::function<void()>& body) {
    int channel[2];
    if (::pipe(channel) != 0)
        return {false, -1, QStringLiteral("no pipe")};
    const pid_t child = ::fork();
    if (child == 0) {
        ::setpgid(0, 0);
        // Qt Test's own lines, should the child end some other way, are not the parent's.
        const int nowhere = ::open("/dev/null", O_WRONLY);
        ::dup2(nowhere, STDOUT_FILENO);
        ::dup2(channel[1], STDERR_FILENO);
        ::close(channel[0]);
        body();
        ::_exit(0);
    }
    ::close(channel[1]);
    QByteArray errors;
    char buffer[512];
    for (ssize_t n; (n = ::read(channel[0], buffer, sizeof buffer)) > 0;)
        errors.append(buffer, static_cast<int>(n));
    ::close(channel[0]);
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child)
        return {false, -1, QStringLiteral("no child")};
    return {WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT,
            WIFEXITED(status) ? WEXITSTATUS(status) : -1, QString::fromLocal8Bit(errors)};
}

// A TestProcess in the state Qt leaves after a start that failed unnoticed: running, with
// no process id of its own (0 here; Qt under qemu-user leaves -1).
class StartedWithoutId : public TestProcess {
public:
    StartedWithoutId() {
        setProgram(QStringLiteral("indiserver"));
        setProcessState(QProcess::Running);
    }
};

} // namespace

class TestSignalGuard : public QObject {
    Q_OBJECT

private slots:
    void refuses_ids_that_are_no_process_data();
    void refuses_ids_that_are_no_process();
    void a_process_without_id_is_never_signalled_data();
    void a_process_without_id_is_never_signalled();
    void a_start_without_id_is_a_failed_start();
    void signals_the_process_it_started();
};

void TestSignalGuard::refuses_ids_that_are_no_process_data() {
    QTest::addColumn<qint64>("pid");
    QTest::addColumn<QString>("reach");

    QTest::newRow("0") << qint64(0) << "the whole process group";
    QTest::newRow("-1") << qint64(-1) << "every process";
    QTest::newRow("a group's id") << qint64(-4242) << "every process";
    // Cut to pid_t, these would be 0 and 1 (init).
    QTest::newRow("2^32") << (qint64(1) << 32) << "another process";
    QTest::newRow("2^32 + 1") << (qint64(1) << 32) + 1 << "another process";
}

void TestSignalGuard::refuses_ids_that_are_no_process() {
    QFETCH(qint64, pid);
    QFETCH(QString, reach);

    const ChildEnd end = run_in_child([pid] { signal_started_process(pid, 0, "the server"); });
    QVERIFY2(end.aborted, qPrintable(end.errors));
    QVERIFY2(end.errors.contains(QStringLiteral("refusing to send signal 0")),
             qPrintable(end.errors));
    QVERIFY2(end.errors.contains(
                 QStringLiteral("to the server: its process id is %1, which would reach %2")
                     .arg(pid)
                     .arg(reach)),
             qPrintable(end.errors));
}

void TestSignalGuard::a_process_without_id_is_never_signalled_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("signal");

    QTest::newRow("terminate()") << "terminate"
                                 << "15";
    QTest::newRow("kill()") << "kill"
                            << "9";
    QTest::newRow("the destructor") << "destroy"
                                    << "9";
}

void TestSignalGuard::a_process_without_id_is_never_signalled() {
    QFETCH(QString, how);
    QFETCH(QString, signal);

    const ChildEnd end = run_in_child([how] {
        auto* process = new StartedWithoutId;
        if (how == QLatin1String("terminate"))
            process->terminate();
        else if (how == QLatin1String("kill"))
            process->kill();
        else
            delete process;
    });
    QVERIFY2(end.aborted, qPrintable(end.errors));
    QVERIFY2(end.errors.contains("refusing to send signal " + signal) &&
                 end.errors.contains(QStringLiteral("to indiserver: its process id is 0")),
             qPrintable(end.errors));
}

void TestSignalGuard::a_start_without_id_is_a_failed_start() {
    const ChildEnd end = run_in_child([] {
        StartedWithoutId process;
        if (process.waitForStarted() || process.state() != QProcess::NotRunning)
            ::_exit(1);
    });
    QVERIFY2(end.exit_code == 0, qPrintable(end.errors));
    QVERIFY2(end.errors.contains(QStringLiteral("indiserver started with process id 0")),
             qPrintable(end.errors));
}

void TestSignalGuard::signals_the_process_it_started() {
    TestProcess sleeper;
    sleeper.start(QStringLiteral("sleep"), {QStringLiteral("60")});
    QVERIFY(sleeper.waitForStarted());
    QVERIFY(sleeper.processId() > 0);
    sleeper.terminate();
    QVERIFY(sleeper.waitForFinished(10000));
    QCOMPARE(sleeper.exitStatus(), QProcess::CrashExit);

    TestProcess missing;
    missing.start(QStringLiteral("/nonexistent/program"), QStringList());
    QVERIFY(!missing.waitForStarted());
    QCOMPARE(missing.state(), QProcess::NotRunning);
}

QTEST_GUILESS_MAIN(TestSignalGuard)
#include "test_signal_guard.moc"
