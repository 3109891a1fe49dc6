// Every way a motion ends, from the window's side: whichever way the user or the system
// ends it, the mount gets the stop and confirms it from its own motion state.

#include "control_fixture.h"
#include "gui_test_support.h"
#include "ui/termination_signal_watcher.h"

#include <QtTest>
#include <csignal>

namespace {

enum class ExitPath { Release, Escape, Button, CaptureError, Unplug, Close, Signal };

void end_the_motion(ControlFixture& fixture, ExitPath path, int signal_number) {
    EkosProxyGUI& window = *fixture.window;
    FakeCaptureThread& worker = *fixture.workers.last_capture;
    switch (path) {
    case ExitPath::Release:
        worker.perform([](FakeCaptureThread&, MountRequests& mount) { mount.stop(); });
        break;
    case ExitPath::Escape:
        QTest::keyClick(&window, Qt::Key_Escape);
        break;
    case ExitPath::Button:
        fixture.click_toggle();
        break;
    case ExitPath::CaptureError:
        worker.fail(QStringLiteral("evdev error: Input/output error"));
        break;
    case ExitPath::Unplug:
        worker.fail(QStringLiteral("evdev error: No such device"));
        break;
    case ExitPath::Close:
        window.close();
        break;
    case ExitPath::Signal:
        raise(signal_number);
        break;
    }
}

// Control mode with the mount moving west, then a worker that reports an error without
// asking for the stop itself, and ends; nothing of the window has run since, so the error
// is still queued for it.
void move_then_queue_an_unheard_error(ControlFixture& fixture) {
    fixture.start_and_move_west();
    FakeCaptureThread* worker = fixture.workers.last_capture;
    worker->perform([](FakeCaptureThread& self, MountRequests&) {
        emit self.error_signal(QStringLiteral("evdev error: No such device"));
        self.end();
    });
    QVERIFY(worker->wait(5000)); // waits without handling events
}

} // namespace

Q_DECLARE_METATYPE(ExitPath)

class ExitPathsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }
    void every_exit_ends_with_the_confirmed_stop_data();
    void every_exit_ends_with_the_confirmed_stop();
    void close_before_a_queued_capture_error_stops_the_mount();
    void button_before_a_queued_capture_error_leaves_control_mode();
};

void ExitPathsTest::every_exit_ends_with_the_confirmed_stop_data() {
    QTest::addColumn<ExitPath>("path");
    QTest::addColumn<int>("signal_number");
    QTest::addColumn<QString>("direction"); // what the window says at the end; empty: closed

    QTest::newRow("release") << ExitPath::Release << 0 << "Direction: STOPPED (Stop)";
    QTest::newRow("Escape") << ExitPath::Escape << 0 << "Direction: STOPPED";
    QTest::newRow("stop button") << ExitPath::Button << 0 << "Direction: STOPPED";
    QTest::newRow("capture error") << ExitPath::CaptureError << 0 << "Direction: STOPPED";
    QTest::newRow("unplug") << ExitPath::Unplug << 0 << "Direction: STOPPED";
    QTest::newRow("closing the window") << ExitPath::Close << 0 << "";
    QTest::newRow("SIGINT (Ctrl+C)") << ExitPath::Signal << int(SIGINT) << "";
    QTest::newRow("SIGTERM") << ExitPath::Signal << int(SIGTERM) << "";
    QTest::newRow("SIGHUP (logout)") << ExitPath::Signal << int(SIGHUP) << "";
}

void ExitPathsTest::every_exit_ends_with_the_confirmed_stop() {
    QFETCH(ExitPath, path);
    QFETCH(int, signal_number);
    QFETCH(QString, direction);

    auto fixture = std::make_unique<ControlFixture>();
    TerminationSignalWatcher watcher(*fixture->window);
    fixture->start_and_move_west();
    QVERIFY(fixture->server.mount_moving());

    end_the_motion(*fixture, path, signal_number);

    if (direction.isEmpty()) {
        QTRY_VERIFY(!fixture->window->isVisible());
        // The program's end: the stop already under way is seen through before it goes.
        fixture->window.reset();
    } else {
        QTRY_COMPARE(fixture->window->lbl_direction->text(), direction);
    }
    QVERIFY(!fixture->server.mount_moving());
    QCOMPARE(fixture->server.motion_queries(), 1);
    QCOMPARE(fixture->received(5),
             (QStringList{SLEW_RATE_QUERY, MOVE_WEST, STOP_NS, STOP_WE, MOTION_QUERY}));
}

// The worker's error is still queued for the window when the user closes it; only the
// window can ask for the stop here.
void ExitPathsTest::close_before_a_queued_capture_error_stops_the_mount() {
    ControlFixture fixture;
    move_then_queue_an_unheard_error(fixture);
    if (QTest::currentTestFailed())
        return;

    QVERIFY(fixture.window->close());
    fixture.window.reset();

    QVERIFY(!fixture.server.mount_moving());
    QCOMPARE(fixture.received(5),
             (QStringList{SLEW_RATE_QUERY, MOVE_WEST, STOP_NS, STOP_WE, MOTION_QUERY}));
}

// The same moment, with a click on the button that still reads "Stop Control": it stops,
// and does not start control mode again.
void ExitPathsTest::button_before_a_queued_capture_error_leaves_control_mode() {
    ControlFixture fixture;
    move_then_queue_an_unheard_error(fixture);
    if (QTest::currentTestFailed())
        return;

    fixture.window->toggle_proxy();

    QVERIFY(!fixture.window->in_control_mode());
    QVERIFY(!fixture.window->is_starting());
    QTRY_COMPARE(fixture.catcher.boxes.size(), 1);
    QCOMPARE(fixture.catcher.boxes.first().title, QStringLiteral("Error"));
    QTRY_COMPARE(fixture.window->lbl_direction->text(), QStringLiteral("Direction: STOPPED"));
    QCOMPARE(fixture.workers.captures_created, 1);
    QCOMPARE(fixture.received(5),
             (QStringList{SLEW_RATE_QUERY, MOVE_WEST, STOP_NS, STOP_WE, MOTION_QUERY}));
}

QTEST_MAIN(ExitPathsTest)
#include "test_exit_paths.moc"
