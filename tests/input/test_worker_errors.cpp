// How the two mouse workers fail when there is no usable device, checked without one:
// missing paths, files that are no input devices, and files this user may not read.

#include "input/mouse_capture_thread.h"
#include "input/mouse_detect_thread.h"
#include "tests/input/support/as_other_user.h"
#include "tests/input/support/recording_requests.h"
#include "tests/input/support/signal_log.h"

#include <QTemporaryDir>
#include <QtTest>
#include <sys/stat.h>

namespace {

const QString NOT_FOUND =
    "error Selected mouse not found (/dev/input/event* error).\nCheck the connection!";
const QString CAPTURE_PERMISSION = "error Permission denied to access the mouse!\nRun the "
                                   "application with sudo, or grant permissions to /dev/input/ "
                                   "events!";
const QString NOT_INPUT_DEVICE = "error evdev error: Inappropriate ioctl for device";
const QString NO_MOUSE = "error No mouse device found in the system!";
const QString DETECT_PERMISSION =
    "error Permission denied to read /dev/input devices (run with sudo)!";

bool make_file(const QString& path, QFile::Permissions permissions = QFile::ReadOwner) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write("not an input device") > 0 &&
           file.setPermissions(permissions);
}

// The unprivileged child must be able to list the directory and reach the files in it,
// so that what refuses it is the file itself.
void let_others_in(const QString& directory) {
    QFile::setPermissions(directory, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                         QFile::ReadOther | QFile::ExeOther);
}

} // namespace

class TestWorkerErrors : public QObject {
    Q_OBJECT

private slots:
    void capture_fails_data();
    void capture_fails();
    void capture_reports_permission_denied();
    void detection_fails_data();
    void detection_fails();
    void detection_reports_permission_denied();

private:
    QTemporaryDir dir_;
};

void TestWorkerErrors::capture_fails_data() {
    QVERIFY(dir_.isValid());
    const QString plain_file = dir_.filePath("event7");
    QVERIFY(make_file(plain_file));

    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("stopped_first");
    QTest::addColumn<QStringList>("expected");
    // Every failure asks for the stop first: a held button's release will never come.

    QTest::newRow("no such path") << "/nonexistent/input/event9" << false << QStringList{NOT_FOUND};
    QTest::newRow("empty path") << "" << false << QStringList{NOT_FOUND};
    QTest::newRow("below a plain file")
        << plain_file + "/event0" << false << QStringList{NOT_FOUND};
    QTest::newRow("not an input device") << plain_file << false << QStringList{NOT_INPUT_DEVICE};
    QTest::newRow("/dev/null") << "/dev/null" << false << QStringList{NOT_INPUT_DEVICE};
    QTest::newRow("a directory") << dir_.path() << false << QStringList{NOT_INPUT_DEVICE};
    // Opened without waiting for a writer, so it fails like any other non-device.
    const QString fifo = dir_.filePath("event8");
    QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
    QTest::newRow("a FIFO") << fifo << false << QStringList{NOT_INPUT_DEVICE};
    // A failure after stop_thread() has nothing left to end: it goes unreported.
    QTest::newRow("not an input device, stopped first") << plain_file << true << QStringList{};
}

void TestWorkerErrors::capture_fails() {
    QFETCH(QString, path);
    QFETCH(bool, stopped_first);
    QFETCH(QStringList, expected);

    RecordingRequests mount;
    MouseCaptureThread worker(mount, mount, path);
    SignalLog log;
    log.watch(worker);
    if (stopped_first)
        worker.stop_thread();
    worker.start();
    QVERIFY(worker.wait(5000));
    // Whatever the worker emitted is queued by now: delivered here, a signal that should
    // not have come shows in the log instead of arriving after the check.
    QCoreApplication::sendPostedEvents();
    QCOMPARE(log.entries, expected);
    QCOMPARE(mount.log(), QStringList{"stop"});
}

// Reported whether or not the worker was asked to stop: the user must learn of it.
void TestWorkerErrors::capture_reports_permission_denied() {
    let_others_in(dir_.path());
    const QString path = dir_.filePath("event3");
    QVERIFY(make_file(path, {}));
    for (const bool stopped_first : {false, true}) {
        const QString text = run_as_other_user([&] {
            RecordingRequests mount;
            MouseCaptureThread worker(mount, mount, path);
            if (stopped_first)
                worker.stop_thread();
            return run_to_first_error(worker);
        });
        QCOMPARE(text, CAPTURE_PERMISSION);
    }
}

void TestWorkerErrors::detection_fails_data() {
    QTest::addColumn<QStringList>("files"); // plain files made in the input directory
    QTest::addColumn<QString>("expected");

    QTest::newRow("no input directory") << QStringList{"-"} << NO_MOUSE;
    QTest::newRow("empty input directory") << QStringList{} << NO_MOUSE;
    QTest::newRow("no event nodes") << QStringList{"mice", "mouse0", "js0"} << NO_MOUSE;
    QTest::newRow("event node that is no input device")
        << QStringList{"mouse0", "event0"}
        << "error Device detection error: Inappropriate ioctl for device";
}

void TestWorkerErrors::detection_fails() {
    QFETCH(QStringList, files);
    QFETCH(QString, expected);

    QTemporaryDir input;
    QString directory = input.path();
    if (files == QStringList{"-"})
        directory += "/missing";
    else
        for (const QString& name : files)
            QVERIFY(make_file(input.filePath(name)));

    MouseDetectThread worker(0.5, directory);
    SignalLog log;
    log.watch(worker);
    worker.start();
    QVERIFY(worker.wait(5000));
    QCoreApplication::sendPostedEvents();
    QCOMPARE(log.entries, QStringList{expected});
}

void TestWorkerErrors::detection_reports_permission_denied() {
    QTemporaryDir input;
    let_others_in(input.path());
    QVERIFY(make_file(input.filePath("event0"), {}));
    const QString text = run_as_other_user([&] {
        MouseDetectThread worker(0.5, input.path());
        return run_to_first_error(worker);
    });
    QCOMPARE(text, DETECT_PERMISSION);
}

QTEST_GUILESS_MAIN(TestWorkerErrors)
#include "test_worker_errors.moc"
