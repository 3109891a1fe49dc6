// Every way a motion ends, from the window's side: whichever way the user or the system
// ends it, the mount gets the stop and confirms it with its own motion state. With the stop
// held back on its way, the window says "STOPPING..." while the mount still moves, and
// "STOPPED" only once the mount's own Off has come.

#include "control_fixture.h"
#include "gui_test_support.h"
#include "ui/termination_signal_watcher.h"

#include <QPointer>
#include <QtTest>
#include <csignal>

namespace {

enum class ExitPath { Release, Escape, Button, CaptureError, Unplug, Close, Signal };

const QString STOPPING = QStringLiteral("Direction: STOPPING...");
// The held-back stop waits out its limit on the session (750 ms at most), then goes its
// own way and is read back.
constexpr int CONFIRM_LIMIT_MS = 10000;

void end_the_motion(ControlFixture& fixture, ExitPath path, int signal_number) {
    EkosProxyGUI& window = *fixture.window;
    FakeCaptureThread& worker = *fixture.workers.last_capture;
    switch (path) {
    case ExitPath::Release:
        fixture.perform([](MountRequests& mount) { mount.stop(); });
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

// The direction label and the mount's motion, read together on the window thread every
// 5 ms while both live: what the user was told beside what the mount did.
class WhatWasShown : public QObject {
public:
    WhatWasShown(QLabel& direction, const FakeMountServer& server)
        : direction_(&direction)
        , server_(server) {
        connect(&timer_, &QTimer::timeout, this, [this] { sample(); });
        timer_.start(5);
        sample();
    }

    // Samples in which the label said `text` (or began with it) while the mount moved.
    int while_moving(const QString& text) const {
        return static_cast<int>(std::count_if(samples_.begin(), samples_.end(), [&](const auto& s) {
            return s.moving && s.direction.startsWith(text);
        }));
    }
    QStringList shown() const {
        QStringList texts;
        for (const Sample& sample : samples_) {
            const QString seen = sample.direction + (sample.moving ? " (moving)" : " (still)");
            if (texts.isEmpty() || texts.last() != seen)
                texts << seen;
        }
        return texts;
    }

private:
    struct Sample {
        QString direction;
        bool moving;
    };
    void sample() {
        if (direction_)
            samples_.append({direction_->text(), server_.moving()});
    }

    QPointer<QLabel> direction_;
    const FakeMountServer& server_;
    QTimer timer_;
    QList<Sample> samples_;
};

// Control mode with the mount moving west, then a worker that reports an error without
// asking for the stop itself, and ends; nothing of the window has run since, so the error
// is still queued for it.
void move_then_queue_an_unheard_error(ControlFixture& fixture) {
    fixture.start_and_move_west();
    if (QTest::currentTestFailed())
        return;
    FakeCaptureThread* worker = fixture.workers.last_capture;
    worker->perform([](FakeCaptureThread& self, MountRequests&) {
        emit self.error_signal(QStringLiteral("evdev error: No such device"));
        self.end();
    });
    QVERIFY(worker->wait(5000)); // waits without handling events
}

bool asks_for_motion(const FakeMountServer::Received& element) {
    return element.kind == QLatin1String("getProperties") &&
           element.name.startsWith(QLatin1String("TELESCOPE_MOTION_"));
}

} // namespace

Q_DECLARE_METATYPE(ExitPath)

class ExitPathsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }
    void every_exit_ends_with_the_confirmed_stop_data();
    void every_exit_ends_with_the_confirmed_stop();
    void program_end_sees_a_held_back_stop_through();
    void close_before_a_queued_capture_error_stops_the_mount();
    void button_before_a_queued_capture_error_leaves_control_mode();
};

void ExitPathsTest::every_exit_ends_with_the_confirmed_stop_data() {
    QTest::addColumn<ExitPath>("path");
    QTest::addColumn<int>("signal_number");
    QTest::addColumn<QString>("direction"); // what the window says at the end
    QTest::addColumn<bool>("closes");
    // The session's stop never answered: after its limit the link starts the session
    // afresh and the stop goes on connections of its own, which the mount obeys.
    QTest::addColumn<bool>("held_back");

    struct Exit {
        const char* name;
        ExitPath path;
        int signal_number;
        const char* direction;
        bool closes;
    };
    const Exit exits[] = {
        {"release", ExitPath::Release, 0, "Direction: STOPPED (Stop)", false},
        {"Escape", ExitPath::Escape, 0, "Direction: STOPPED", false},
        {"stop button", ExitPath::Button, 0, "Direction: STOPPED", false},
        {"capture error", ExitPath::CaptureError, 0, "Direction: STOPPED", false},
        {"unplug", ExitPath::Unplug, 0, "Direction: STOPPED", false},
        {"closing the window", ExitPath::Close, 0, "Direction: STOPPED", true},
        {"SIGINT (Ctrl+C)", ExitPath::Signal, SIGINT, "Direction: STOPPED", true},
        {"SIGTERM", ExitPath::Signal, SIGTERM, "Direction: STOPPED", true},
        {"SIGHUP (logout)", ExitPath::Signal, SIGHUP, "Direction: STOPPED", true},
    };
    for (const bool held_back : {false, true}) {
        for (const Exit& exit : exits) {
            const QString name = QString::fromUtf8(exit.name) +
                                 (held_back ? QStringLiteral(", stop held back") : QString());
            QTest::newRow(qPrintable(name))
                << exit.path << exit.signal_number << QString::fromUtf8(exit.direction)
                << exit.closes << held_back;
        }
    }
}

void ExitPathsTest::every_exit_ends_with_the_confirmed_stop() {
    QFETCH(ExitPath, path);
    QFETCH(int, signal_number);
    QFETCH(QString, direction);
    QFETCH(bool, closes);
    QFETCH(bool, held_back);

    auto fixture = std::make_unique<ControlFixture>();
    TerminationSignalWatcher watcher(*fixture->window);
    fixture->start_and_move_west();
    if (QTest::currentTestFailed())
        return;
    FakeMountServer& server = fixture->server;
    if (held_back)
        server.swallow_next_stops(2); // both halves of the session's stop
    const WhatWasShown shown(widget<QLabel>(*fixture->window, "lbl_direction"), server);

    end_the_motion(*fixture, path, signal_number);

    if (closes)
        QTRY_VERIFY(!fixture->window->isVisible());
    const auto what_was_shown = [&shown] {
        return shown.shown().join(QStringLiteral(" | "));
    };
    if (closes && !held_back) {
        // The program's end: the stop already under way is seen through before it goes.
        fixture->window.reset();
    } else {
        // Closed or not, the window follows the link until the mount has stopped.
        QTRY_VERIFY2_WITH_TIMEOUT(!server.moving() &&
                                      widget<QLabel>(*fixture->window, "lbl_direction").text() ==
                                          direction,
                                  qPrintable(what_was_shown()), CONFIRM_LIMIT_MS);
    }
    QVERIFY2(shown.while_moving(QStringLiteral("Direction: STOPPED")) == 0,
             qPrintable(what_was_shown()));
    QVERIFY(!server.moving());

    const QList<FakeMountServer::Received> received = server.received();
    QList<FakeMountServer::Received> commands;
    std::copy_if(received.begin(), received.end(), std::back_inserter(commands), is_command);
    if (!held_back) {
        // The mount's own answers on the session confirm the stop: nothing is read back.
        QCOMPARE(commands_of(commands), (QStringList{MOVE_WEST, STOP_NS, STOP_WE}));
        QCOMPARE(commands.at(1).connection, commands.at(0).connection);
        QCOMPARE(commands.at(2).connection, commands.at(0).connection);
        QCOMPARE(std::count_if(received.begin(), received.end(), asks_for_motion), 0);
        return;
    }
    QVERIFY2(shown.while_moving(STOPPING) > 0, qPrintable(what_was_shown()));
    // The session's stop, lost; then each half on a connection of its own, confirmed by
    // the mount's Off on the session (kept beside them) or by the read-back, whichever
    // comes first.
    QCOMPARE(commands_of(commands), (QStringList{MOVE_WEST, STOP_NS, STOP_WE, STOP_NS, STOP_WE}));
    const int session = commands.at(0).connection;
    QCOMPARE(commands.at(1).connection, session);
    QCOMPARE(commands.at(2).connection, session);
    QVERIFY(commands.at(3).connection != session);
    QVERIFY(commands.at(4).connection != session);
}

// After the event loop the program waits, a few seconds at most, for a stop that is still
// under way: a stop held back on the session has to go its own way within that wait.
void ExitPathsTest::program_end_sees_a_held_back_stop_through() {
    ControlFixture fixture;
    fixture.window->exit_stop_limit = MountLink::EXIT_STOP_LIMIT;
    fixture.start_and_move_west();
    if (QTest::currentTestFailed())
        return;
    fixture.server.swallow_next_stops(2);

    QVERIFY(fixture.window->close());
    fixture.window.reset();

    QVERIFY(!fixture.server.moving());
    // The lost stop on the session, then the halves of its own that stopped the mount.
    QCOMPARE(fixture.commands(), (QStringList{MOVE_WEST, STOP_NS, STOP_WE, STOP_NS, STOP_WE}));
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

    QVERIFY(!fixture.server.moving());
    QCOMPARE(fixture.commands(3), (QStringList{MOVE_WEST, STOP_NS, STOP_WE}));
}

// The same moment, with a click on the button that still reads "Stop Control": it stops,
// and does not start control mode again.
void ExitPathsTest::button_before_a_queued_capture_error_leaves_control_mode() {
    ControlFixture fixture;
    move_then_queue_an_unheard_error(fixture);
    if (QTest::currentTestFailed())
        return;

    fixture.window->toggle_control_mode();

    QVERIFY(!fixture.window->in_control_mode());
    QVERIFY(!fixture.window->is_starting());
    QTRY_COMPARE(fixture.catcher.boxes.size(), 1);
    QCOMPARE(fixture.catcher.boxes.first().title, QStringLiteral("Error"));
    QTRY_COMPARE(widget<QLabel>(*fixture.window, "lbl_direction").text(),
                 QStringLiteral("Direction: STOPPED"));
    QVERIFY(!fixture.server.moving());
    QCOMPARE(fixture.workers.captures_created, 1);
    QCOMPARE(fixture.commands(3), (QStringList{MOVE_WEST, STOP_NS, STOP_WE}));
}

QTEST_MAIN(ExitPathsTest)
#include "test_exit_paths.moc"
