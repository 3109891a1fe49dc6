// The program itself, run as a user without root rights on a Wayland desktop of the test's
// own: a start-up box ("Permission Warning", or "evdev missing" on a machine without input
// devices) comes up before the window and waits for the user. Ctrl+C, SIGTERM or a logout
// while it is shown end the program as closing its window does, with status 0, not by the
// signal's default action.

#include "tests/support/process/test_process.h"
#include "tests/support/wayland/headless_weston.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QStringList STARTUP_BOX_TITLES = {QStringLiteral("Permission Warning"),
                                        QStringLiteral("evdev missing")};
// What a loaded 2-core machine takes, ten times over.
constexpr int SHOWN_LIMIT_MS = 60000;
constexpr int END_LIMIT_MS = 30000;
// The user the program runs as when the test runs as root, which would see no box.
constexpr uid_t NOBODY = 65534;

} // namespace

class SignalDuringStartupBoxTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void signal_ends_the_program_data();
    void signal_ends_the_program();

private:
    std::unique_ptr<HeadlessWeston> weston_;
};

void SignalDuringStartupBoxTest::initTestCase() {
    if (!HeadlessWeston::missing_parts().isEmpty()) {
        if (qEnvironmentVariableIntValue("CORVALEN_REQUIRE_ALL") == 1)
            QFAIL(qPrintable(HeadlessWeston::missing_parts()));
        QSKIP(qPrintable(HeadlessWeston::missing_parts()));
    }
    weston_ = std::make_unique<HeadlessWeston>();
    QVERIFY2(weston_->running(), qPrintable(weston_->error()));
    if (geteuid() == 0)
        QVERIFY(weston_->open_to_all_users());
}

void SignalDuringStartupBoxTest::signal_ends_the_program_data() {
    QTest::addColumn<int>("signal_number");
    QTest::newRow("Ctrl+C") << SIGINT;
    QTest::newRow("SIGTERM") << SIGTERM;
    QTest::newRow("logout (SIGHUP)") << SIGHUP;
}

void SignalDuringStartupBoxTest::signal_ends_the_program() {
    QFETCH(int, signal_number);
    // The compositor outlives each row: only a client new to it is this row's program.
    QStringList earlier;
    for (const QString& title : STARTUP_BOX_TITLES)
        earlier += weston_->clients_showing(title);
    QTemporaryDir settings;
    QVERIFY(settings.isValid());
    TestProcess program;
    QProcessEnvironment environment = weston_->client_environment();
    environment.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
    environment.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    environment.insert(QStringLiteral("HOME"), settings.path());
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::MergedChannels);
    const QStringList corvalen = {QStringLiteral(CORVALEN_PROGRAM), QStringLiteral("--config-dir"),
                                  settings.path()};
    if (geteuid() == 0) {
        // setpriv runs the program in its own process: the pid signalled below is the
        // program's.
        QVERIFY(chown(QFile::encodeName(settings.path()).constData(), NOBODY, NOBODY) == 0);
        program.start(QStringLiteral("setpriv"),
                      QStringList{QStringLiteral("--reuid=%1").arg(NOBODY),
                                  QStringLiteral("--regid=%1").arg(NOBODY),
                                  QStringLiteral("--clear-groups"), QStringLiteral("--")} +
                          corvalen);
    } else {
        program.start(corvalen.first(), corvalen.mid(1));
    }
    QVERIFY2(program.waitForStarted(), qPrintable(program.errorString()));
    const qint64 pid = program.processId();
    QVERIFY2(pid > 0, "the program has no pid of its own to signal");

    const auto box_shown = [&] {
        for (const QString& title : STARTUP_BOX_TITLES) {
            for (const QString& client : weston_->clients_showing(title)) {
                if (!earlier.contains(client))
                    return true;
            }
        }
        return false;
    };
    QElapsedTimer waited;
    waited.start();
    while (!box_shown() && program.state() == QProcess::Running &&
           waited.elapsed() < SHOWN_LIMIT_MS)
        program.waitForFinished(20);
    QVERIFY2(box_shown(), qPrintable(QStringLiteral("no start-up box came up:\n") +
                                     QString::fromUtf8(program.readAll())));
    QVERIFY2(program.state() == QProcess::Running, qPrintable(program.readAll()));

    QVERIFY(signal_started_process(pid, signal_number, "the program"));
    QVERIFY2(program.waitForFinished(END_LIMIT_MS), "the program did not end");
    const QString output = QString::fromUtf8(program.readAll());
    QVERIFY2(program.exitStatus() == QProcess::NormalExit,
             qPrintable(QStringLiteral("ended by the signal's default action:\n") + output));
    QVERIFY2(program.exitCode() == 0, qPrintable(output));
}

QTEST_GUILESS_MAIN(SignalDuringStartupBoxTest)
#include "test_signal_during_startup_box.moc"
