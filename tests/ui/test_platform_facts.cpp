// The evdev test on made-up /proc and /dev layouts.

#include "ui/platform_facts.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// Runs the free function evdev_interface_present once per table row, against a handlers file and
// an input directory built in a fresh temporary folder, so the result does not depend on the
// host's own /proc and /dev. Both paths are passed in, and either may name something that does not
// exist.
class PlatformFactsTest : public QObject {
    Q_OBJECT

private slots:
    void evdev_interface_present_data();
    void evdev_interface_present();
};

void PlatformFactsTest::evdev_interface_present_data() {
    QTest::addColumn<QByteArray>("handlers"); // null: no handlers file
    QTest::addColumn<bool>("input_dir_exists");
    QTest::addColumn<bool>("present");

    const QByteArray with_evdev = "N: Number=0 Name=kbd\nN: Number=1 Name=evdev Minor=64\n";
    const QByteArray without_evdev = "N: Number=0 Name=kbd\nN: Number=2 Name=mousedev Minor=32\n";

    QTest::newRow("handler registered, /dev/input there") << with_evdev << true << true;
    QTest::newRow("handler registered, no /dev/input (a container)")
        << with_evdev << false << false;
    QTest::newRow("module not loaded") << without_evdev << true << false;
    // Guards against matching by prefix: evdevx begins with evdev but must not count.
    QTest::newRow("a handler merely named like it")
        << QByteArray("N: Number=1 Name=evdevx Minor=64\n") << true << false;
    // A default-constructed QByteArray is null, so no handlers file gets written and the expected
    // result equals input_dir_exists.
    QTest::newRow("no /proc: the directory decides") << QByteArray() << true << true;
    QTest::newRow("nothing at all") << QByteArray() << false << false;
}

void PlatformFactsTest::evdev_interface_present() {
    QFETCH(QByteArray, handlers);
    QFETCH(bool, input_dir_exists);
    QFETCH(bool, present);

    QTemporaryDir root;
    const QString handlers_file = root.filePath(QStringLiteral("handlers"));
    // The inner scope matters: QFile's destructor flushes and closes the file before the function
    // under test reads it.
    if (!handlers.isNull()) {
        QFile file(handlers_file);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(handlers);
    }
    const QString input_dir = root.filePath(QStringLiteral("input"));
    if (input_dir_exists)
        QVERIFY(QDir(root.path()).mkdir(QStringLiteral("input")));

    // The leading :: is needed, since the plain name would find this slot itself, which takes no
    // arguments.
    QCOMPARE(::evdev_interface_present(handlers_file, input_dir), present);
}

QTEST_APPLESS_MAIN(PlatformFactsTest)
#include "test_platform_facts.moc"
