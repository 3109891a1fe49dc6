// startup_bench times the probe to its first line on standard output, "shown <peak kB>".
// With no sound device the program says so on standard error; nothing may come before
// that line on standard output, or the benchmark measures nothing.

#include "tests/support/process/test_process.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

class TestStartupProbe : public QObject {
    Q_OBJECT

private slots:
    void first_line_is_shown_without_a_sound_device() {
        QTemporaryDir home;
        QFile config(home.filePath(QStringLiteral(".asoundrc")));
        QVERIFY(config.open(QIODevice::WriteOnly));
        QVERIFY(config.write("pcm.!default {\n  type hw\n  card \"CorvalenNoSuchCard\"\n}\n") > 0);
        config.close();

        TestProcess probe;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // alsa-lib reads ~/.asoundrc: "default" is a card that is not there.
        environment.insert(QStringLiteral("HOME"), home.path());
        environment.remove(QStringLiteral("XDG_CONFIG_HOME"));
        environment.remove(QStringLiteral("ALSA_CONFIG_PATH"));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        probe.setProcessEnvironment(environment);
        probe.setWorkingDirectory(home.path()); // no settings file: a first start
        probe.start(QStringLiteral(STARTUP_PROBE), QStringList());
        QVERIFY2(probe.waitForFinished(60000), "the probe did not end");
        const QString errors = QString::fromUtf8(probe.readAllStandardError());
        QCOMPARE(probe.exitCode(), 0);

        const QStringList lines =
            QString::fromUtf8(probe.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
        QVERIFY2(!lines.isEmpty(), qPrintable(errors));
        QVERIFY2(
            QRegularExpression(QStringLiteral("^shown [1-9][0-9]*$")).match(lines[0]).hasMatch(),
            qPrintable(lines.join('\n')));
        QCOMPARE(lines.size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestStartupProbe)
#include "test_startup_probe.moc"
