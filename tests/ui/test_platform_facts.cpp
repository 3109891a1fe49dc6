// The evdev test on made-up /proc and /dev layouts, and where the program finds
// corvalen-allow-mouse beside itself.

#include "ui/platform_facts.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// Runs two lookups, one for the evdev interface and one for the corvalen-allow-mouse program,
// against files built in a temporary directory, so the results don't depend on the machine's own
// /proc, /dev or /usr. Each `_data` slot fills a table, and Qt Test calls the slot of the same
// name without that suffix once per row. Every call builds a fresh tree from its row, passes paths
// inside it to the function under test and compares the answer with the row's last column.
class PlatformFactsTest : public QObject {
    Q_OBJECT

private slots:
    void evdev_interface_present_data();
    void evdev_interface_present();
    void allow_mouse_program_data();
    void allow_mouse_program();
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
    // "Name=evdevx" contains "Name=evdev", so a plain substring search would wrongly report the
    // handler as present.
    QTest::newRow("a handler merely named like it")
        << QByteArray("N: Number=1 Name=evdevx Minor=64\n") << true << false;
    // A default-constructed QByteArray is null, not merely empty, which is what keeps the handlers
    // file from being created.
    QTest::newRow("no /proc: the directory decides") << QByteArray() << true << true;
    QTest::newRow("nothing at all") << QByteArray() << false << false;
}

void PlatformFactsTest::evdev_interface_present() {
    QFETCH(QByteArray, handlers);
    QFETCH(bool, input_dir_exists);
    QFETCH(bool, present);

    QTemporaryDir root;
    const QString handlers_file = root.filePath(QStringLiteral("handlers"));
    if (!handlers.isNull()) {
        // The block's end closes the file and flushes its buffer, so the bytes are on disk before
        // the lookup reads them.
        QFile file(handlers_file);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(handlers);
    }
    const QString input_dir = root.filePath(QStringLiteral("input"));
    if (input_dir_exists)
        QVERIFY(QDir(root.path()).mkdir(QStringLiteral("input")));

    // The leading `::` is needed: the slot of the same name would otherwise hide the free
    // function.
    QCOMPARE(::evdev_interface_present(handlers_file, input_dir), present);
}

void PlatformFactsTest::allow_mouse_program_data() {
    QTest::addColumn<QString>("program_dir"); // the folder of corvalen, in the made-up tree
    QTest::addColumn<QString>("installed");   // corvalen-allow-mouse, or empty
    QTest::addColumn<bool>("executable");
    QTest::addColumn<bool>("found");

    QTest::newRow("installed under /usr") << "usr/bin"
                                          << "usr/sbin" << true << true;
    // Here the program's folder isn't called bin: build/app must lead to build/sbin, so only the
    // last folder is swapped.
    QTest::newRow("the build tree's copy of that layout") << "build/app"
                                                          << "build/sbin" << true << true;
    QTest::newRow("not installed") << "usr/bin"
                                   << "" << true << false;
    QTest::newRow("not executable") << "usr/bin"
                                    << "usr/sbin" << false << false;
    QTest::newRow("in bin/, where only sbin/ is looked into") << "usr/bin"
                                                              << "usr/bin" << true << false;
}

void PlatformFactsTest::allow_mouse_program() {
    QFETCH(QString, program_dir);
    QFETCH(QString, installed);
    QFETCH(bool, executable);
    QFETCH(bool, found);
    QTemporaryDir root;
    QVERIFY(QDir(root.path()).mkpath(program_dir));
    // Stays null when the row installs nothing.
    QString program;
    if (!installed.isEmpty()) {
        QVERIFY(QDir(root.path()).mkpath(installed));
        program = root.filePath(installed + QStringLiteral("/corvalen-allow-mouse"));
        QFile file(program);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Opening for writing has already created the file, so there is something to set
        // permissions on; its content stays empty, and only the owner's execute bit tells the rows
        // apart.
        QVERIFY(file.setPermissions(executable ? QFile::ReadOwner | QFile::ExeOwner
                                               : QFile::ReadOwner));
    }
    // By the very path the polkit action names: no "..".
    QCOMPARE(allow_mouse_program_beside(root.filePath(program_dir)), found ? program : QString());
}

QTEST_APPLESS_MAIN(PlatformFactsTest)
#include "test_platform_facts.moc"
