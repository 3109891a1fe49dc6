// Saving the settings off the window thread: what the file holds once the saves asked for
// have ended, with saves that come faster than the disk, a working directory that changes
// meanwhile, and a writer that goes away with a save still pending; and how a save that
// failed reaches the writer's owner.

#include "settings/config_file.h"
#include "settings/settings_writer.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

namespace {

QByteArray read_file(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class SettingsWriterTest : public QObject {
    Q_OBJECT

private slots:
    void the_last_save_wins();
    void relative_path_is_read_when_asked();
    void pending_save_is_finished_on_the_way_out();
    void failed_save_reaches_the_owners_thread();
};

void SettingsWriterTest::the_last_save_wins() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("config.ini"));
    SettingsWriter writer;
    for (int i = 0; i < 50; ++i)
        writer.save(
            {QStringLiteral("Mount %1").arg(i), QStringLiteral("/dev/input/event%1").arg(i)}, path);
    writer.wait_until_saved();
    QCOMPARE(read_file(path),
             format_settings({QStringLiteral("Mount 49"), QStringLiteral("/dev/input/event49")}));
    // No temporary file of a save is left beside it.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("config.ini")});
}

void SettingsWriterTest::relative_path_is_read_when_asked() {
    QTemporaryDir first;
    QTemporaryDir second;
    const QString before = QDir::currentPath();
    SettingsWriter writer;
    QDir::setCurrent(first.path());
    writer.save({QStringLiteral("EQ6"), QStringLiteral("/dev/input/event3")},
                QLatin1String(CONFIG_FILE));
    QDir::setCurrent(second.path());
    writer.wait_until_saved();
    QDir::setCurrent(before);
    QCOMPARE(read_file(first.filePath(QLatin1String(CONFIG_FILE))),
             format_settings({QStringLiteral("EQ6"), QStringLiteral("/dev/input/event3")}));
    QVERIFY(!QFile::exists(second.filePath(QLatin1String(CONFIG_FILE))));
}

void SettingsWriterTest::pending_save_is_finished_on_the_way_out() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("config.ini"));
    {
        SettingsWriter writer;
        writer.save({QStringLiteral("EQ6"), QStringLiteral("/dev/input/event3")}, path);
    }
    QCOMPARE(read_file(path),
             format_settings({QStringLiteral("EQ6"), QStringLiteral("/dev/input/event3")}));
}

// The writer's thread does not wait for the owner: both saves end while the owner's
// thread is busy here, and the one failure arrives afterwards, on the owner's thread.
void SettingsWriterTest::failed_save_reaches_the_owners_thread() {
    QTemporaryDir dir;
    const QString unreachable = dir.filePath(QStringLiteral("no such folder/config.ini"));
    const QString path = dir.filePath(QStringLiteral("config.ini"));
    SettingsWriter writer;
    QStringList messages;
    QList<QThread*> threads;
    connect(&writer, &SettingsWriter::save_failed, this, [&](const QString& message) {
        messages << message;
        threads << QThread::currentThread();
    });

    writer.save({QStringLiteral("EQ6"), QStringLiteral("/dev/input/event3")}, unreachable);
    writer.wait_until_saved();
    writer.save({QStringLiteral("EQ6"), QStringLiteral("/dev/input/event3")}, path);
    writer.wait_until_saved();
    QVERIFY(messages.isEmpty());

    QTRY_COMPARE(messages.size(), 1);
    QVERIFY2(messages.first().startsWith(
                 QStringLiteral("Could not save the settings to %1: ").arg(unreachable)),
             qPrintable(messages.first()));
    QCOMPARE(threads.first(), QThread::currentThread());
    // Anything the second save sent would be queued behind the first by now.
    QCoreApplication::processEvents();
    QCOMPARE(messages.size(), 1);
    QCOMPARE(read_file(path),
             format_settings({QStringLiteral("EQ6"), QStringLiteral("/dev/input/event3")}));
}

QTEST_GUILESS_MAIN(SettingsWriterTest)
#include "settings_writer_test.moc"
