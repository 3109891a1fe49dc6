// The window's direction line and its sounds against what the mount reports, through the
// window's own wiring to the link and to MountSounds: "STOPPED" and the stop's tone only
// once the mount has stopped (a guide pulse included), never for a stop its driver refused,
// a move the mount did not answer told as not confirmed, and motion the mount reports
// after a confirmed stop shown as such;
// "LOCKED" over all but an alarm while the lock against bumps is on, with its tones;
// "FOCUS" over the direction while the wheel focuses, each notch refused with its tone while
// no focuser is linked, and the lock's line over it.

#include "control_fixture.h"
#include "gui_test_support.h"
#include "mount/hand_rates.h"
#include "sound/mount_sounds.h"
#include "tests/support/indi/diagnostics_capture.h"

#include <QtTest>

namespace {

constexpr int LIMIT_MS = 10000;

QString direction(const EkosProxyGUI& window) {
    return widget<QLabel>(window, "lbl_direction").text();
}

const QString STOPPED = QStringLiteral("Direction: STOPPED (Stop)");
const QString STOP_NOT_CONFIRMED =
    QStringLiteral("Direction: STOP NOT CONFIRMED\nThe mount may still be moving. Still trying...");

QString cue_name(SoundCue::Kind kind) {
    switch (kind) {
    case SoundCue::Kind::Move:
        return QStringLiteral("move");
    case SoundCue::Kind::Stop:
        return QStringLiteral("stop");
    case SoundCue::Kind::Alarm:
        return QStringLiteral("alarm");
    case SoundCue::Kind::Refusal:
        return QStringLiteral("refusal");
    case SoundCue::Kind::Rate:
        return QStringLiteral("rate");
    case SoundCue::Kind::Tracking:
        return QStringLiteral("tracking");
    case SoundCue::Kind::Lock:
        return QStringLiteral("lock");
    case SoundCue::Kind::WrongDirection:
        return QStringLiteral("wrong direction");
    case SoundCue::Kind::LinkHealth:
        return QStringLiteral("link health");
    case SoundCue::Kind::Focus:
        return QStringLiteral("focus");
    }
    return {};
}

const QString LOCKED = QStringLiteral("LOCKED\nHold the wheel button 2 s to unlock");

// The window's sounds, named, into `heard` from now on.
void listen(EkosProxyGUI& window, QStringList& heard) {
    QObject::connect(&window.mount_sounds(), &MountSounds::cue_posted, &window,
                     [&heard](SoundCue::Kind kind) { heard << cue_name(kind); });
}

// The capture worker's lock gesture, at its next turn.
void toggle_lock(const ControlFixture& fixture) {
    fixture.perform(
        [](MountRequests& mount) { mount.toggle_lock(std::chrono::steady_clock::now()); });
}

} // namespace

Q_DECLARE_METATYPE(TelescopeModel::StopAnswer)

class DirectionWordsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }
    void stopped_only_once_the_last_guide_pulse_has_ended();
    void move_without_an_answer_is_not_confirmed();
    void motion_reported_after_a_confirmed_stop_is_shown();
    void sounds_come_with_what_the_mount_confirmed();
    void stop_the_driver_refused_is_never_shown_stopped_data();
    void stop_the_driver_refused_is_never_shown_stopped();
    void locked_line_covers_all_but_an_alarm();
    void focus_line_while_the_wheel_focuses();
};

void DirectionWordsTest::stopped_only_once_the_last_guide_pulse_has_ended() {
    ControlFixture fixture;
    fixture.start();
    EkosProxyGUI& window = *fixture.window;
    DiagnosticsCapture diagnostics;
    fixture.perform([](MountRequests& mount) {
        for (int step = 0; step < 8; ++step)
            mount.step_slew_rate(-1);
    });
    QTRY_COMPARE(widget<QLabel>(window, "lbl_slew_name").text(), QLatin1String(GUIDE_PULSES_LABEL));
    fixture.perform([](MountRequests& mount) { mount.move(Motion::West); });
    QTRY_COMPARE(direction(window), QStringLiteral("Direction: WEST / LEFT"));
    QVERIFY(fixture.server.guiding());

    // The release turns both axes off at once; the pulse under way (up to a second) runs
    // on, TELESCOPE_TIMED_GUIDE_WE Busy, until the driver ends it.
    fixture.perform([](MountRequests& mount) { mount.stop(); });
    bool stopped_while_guiding = false;
    QVERIFY(QTest::qWaitFor(
        [&] {
            const bool guiding = fixture.server.guiding();
            const bool stopped = direction(window) == STOPPED;
            stopped_while_guiding = stopped_while_guiding || (stopped && guiding);
            return stopped;
        },
        LIMIT_MS));
    QVERIFY(!stopped_while_guiding);
    QVERIFY(!fixture.server.guiding());
    QVERIFY(!fixture.server.moving());
    diagnostics.finish();
}

void DirectionWordsTest::move_without_an_answer_is_not_confirmed() {
    ControlFixture fixture;
    fixture.start();
    EkosProxyGUI& window = *fixture.window;
    DiagnosticsCapture diagnostics;
    // The driver answers later than the link waits: the move went out and the mount moves.
    fixture.server.delay_replies(static_cast<int>(MountLink::COMMAND_ANSWER_LIMIT.count()) + 600);
    fixture.perform([](MountRequests& mount) { mount.move(Motion::West); });
    // A wheel click while the move waits: the move is no longer the latest wish, so it is
    // not tried again, and the line keeps what its one try told.
    QVERIFY(fixture.server.wait_for([&] { return fixture.server.moving(); }, LIMIT_MS));
    fixture.perform([](MountRequests& mount) { mount.toggle_tracking(); });
    QTRY_COMPARE_WITH_TIMEOUT(
        direction(window),
        QStringLiteral("Direction: WEST / LEFT NOT CONFIRMED\nThe mount did not answer: it may "
                       "be moving."),
        LIMIT_MS);
    QVERIFY(fixture.server.moving());
    fixture.server.delay_replies(0);
    fixture.perform([](MountRequests& mount) { mount.stop(); });
    QTRY_COMPARE_WITH_TIMEOUT(direction(window), STOPPED, LIMIT_MS);
    QVERIFY(!fixture.server.moving());
    diagnostics.finish();
}

void DirectionWordsTest::motion_reported_after_a_confirmed_stop_is_shown() {
    ControlFixture fixture;
    fixture.start_and_move_west();
    EkosProxyGUI& window = *fixture.window;
    fixture.perform([](MountRequests& mount) { mount.stop(); });
    QTRY_COMPARE(direction(window), STOPPED);

    // Another client, or the driver itself, moves the mount north after our confirmed stop.
    const QString ns = QStringLiteral("TELESCOPE_MOTION_NS");
    fixture.server.set_motion(ns, QStringLiteral("MOTION_NORTH"));
    QTRY_COMPARE(direction(window),
                 QStringLiteral("Direction: MOVING NORTH / UP\nReported by the mount, not sent "
                                "from here."));
    // And once it reports no motion again, the stop it made is the mount's word.
    fixture.server.set_motion(ns, QString());
    QTRY_COMPARE(direction(window), STOPPED);
    // The mount's reports alone change the line: nothing was sent for them.
    QCOMPARE(fixture.commands(3), (QStringList{MOVE_WEST, STOP_NS, STOP_WE}));
}

// Each sound with the direction line as it was when the sound went out: the window's
// slots run before the sounds' for the same report, so "stop" beside "STOPPING..." is a
// stop's tone played before the mount confirmed it.
void DirectionWordsTest::sounds_come_with_what_the_mount_confirmed() {
    ControlFixture fixture;
    fixture.start();
    EkosProxyGUI& window = *fixture.window;
    QStringList heard;
    QObject::connect(&window.mount_sounds(), &MountSounds::cue_posted, &window,
                     [&](SoundCue::Kind kind) {
                         // A stop that goes its own way may be slow enough on a loaded machine to
                         // make the link poor, which has a tone of its own: not what this test
                         // listens for.
                         if (kind != SoundCue::Kind::LinkHealth)
                             heard << cue_name(kind) + ": " + direction(window);
                     });
    fixture.perform([](MountRequests& mount) { mount.move(Motion::West); });
    QTRY_COMPARE(direction(window), QStringLiteral("Direction: WEST / LEFT"));
    // The session's stop is read and never answered: the stop goes its own way, and is
    // confirmed only from the mount's state read back after it.
    DiagnosticsCapture diagnostics;
    fixture.server.swallow_next_stops(2);
    fixture.perform([](MountRequests& mount) { mount.stop(); });
    QTRY_COMPARE_WITH_TIMEOUT(direction(window), STOPPED, LIMIT_MS);
    QTRY_COMPARE(heard, (QStringList{"move: Direction: WEST / LEFT", "stop: " + STOPPED}));
    QVERIFY(!fixture.server.moving());
    diagnostics.finish();
}

void DirectionWordsTest::stop_the_driver_refused_is_never_shown_stopped_data() {
    QTest::addColumn<TelescopeModel::StopAnswer>("answer");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("tone");

    // The driver's vector stays Alert, the switches Off as the stop asked: the stop once
    // more, then the abort, all refused, while the window says so and the alarm sounds.
    QTest::newRow("iOptronV3: every stop refused")
        << TelescopeModel::StopAnswer::RefusesEvery << STOP_NOT_CONFIRMED << "alarm";
    // The Alert is on north, which did not move; west stopped.
    QTest::newRow("PMC8: Alert on the axis at rest")
        << TelescopeModel::StopAnswer::AlertAtRest << STOPPED << "stop";
}

void DirectionWordsTest::stop_the_driver_refused_is_never_shown_stopped() {
    QFETCH(TelescopeModel::StopAnswer, answer);
    QFETCH(QString, line);
    QFETCH(QString, tone);

    ControlFixture fixture;
    fixture.server.set_stop_answer(answer);
    fixture.start_and_move_west();
    EkosProxyGUI& window = *fixture.window;
    QStringList heard;
    QObject::connect(&window.mount_sounds(), &MountSounds::cue_posted, &window,
                     [&](SoundCue::Kind kind) { heard << cue_name(kind); });
    DiagnosticsCapture diagnostics;
    fixture.perform([](MountRequests& mount) { mount.stop(); });

    // Every line the window shows from the release on, until a second past the one it
    // settles on: a refused stop is tried again each second.
    QStringList lines;
    QElapsedTimer since_settled;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(LIMIT_MS);
    while (std::chrono::steady_clock::now() < deadline &&
           !(since_settled.isValid() && since_settled.elapsed() > 1200)) {
        if (lines.isEmpty() || lines.last() != direction(window))
            lines << direction(window);
        if (lines.last() == line && !since_settled.isValid())
            since_settled.start();
        QTest::qWait(5);
    }
    QCOMPARE(lines.last(), line);
    if (line == STOP_NOT_CONFIRMED) {
        QVERIFY2(!lines.join('\n').contains(QLatin1String("STOPPED")),
                 qPrintable(lines.join(" | ")));
        QVERIFY(fixture.server.moving());
        QVERIFY(!heard.contains(QStringLiteral("stop")));
    }
    QVERIFY2(heard.contains(tone), qPrintable(heard.join(", ")));
    diagnostics.finish();
}

void DirectionWordsTest::locked_line_covers_all_but_an_alarm() {
    const QString& locked = LOCKED;
    ControlFixture fixture;
    fixture.start_and_move_west();
    EkosProxyGUI& window = *fixture.window;
    QStringList heard;
    listen(window, heard);

    // Locking during the move stops it; the stop's own words stay under the lock's.
    toggle_lock(fixture);
    QTRY_COMPARE(direction(window), locked);
    QTRY_VERIFY(!fixture.server.moving());
    QTRY_COMPARE(heard, (QStringList{"lock", "stop"}));
    QCOMPARE(direction(window), locked);

    // A press while locked: only its tone; the line and the mount stay as they are.
    fixture.perform([](MountRequests& mount) { mount.move(Motion::East); });
    QTRY_COMPARE(heard, (QStringList{"lock", "stop", "refusal"}));
    QCOMPARE(direction(window), locked);
    QVERIFY(!fixture.server.moving());

    // An alarm matters more than the lock, and the lock's line comes back after it.
    window.show_stop_unconfirmed();
    QVERIFY(direction(window).startsWith(QStringLiteral("Direction: STOP NOT CONFIRMED")));
    window.show_stop_confirmed();
    QCOMPARE(direction(window), locked);

    // The lock lasts beyond control mode: shown again at once when it starts anew.
    fixture.click_toggle();
    QTRY_VERIFY(!window.in_control_mode());
    fixture.start();
    QCOMPARE(direction(window), locked);

    // Unlocked, the line says what it would have said all along.
    toggle_lock(fixture);
    QTRY_COMPARE(direction(window), STOPPED);
    QTRY_COMPARE(heard.last(), QStringLiteral("lock"));
}

void DirectionWordsTest::focus_line_while_the_wheel_focuses() {
    ControlFixture fixture;
    fixture.start_and_move_west();
    EkosProxyGUI& window = *fixture.window;
    QStringList heard;
    listen(window, heard);
    const auto focus = [&fixture](const std::function<void(FocusRequests&)>& request) {
        fixture.workers.last_capture->perform(
            [request](FakeCaptureThread& worker, MountRequests&) { request(worker.focus()); });
    };
    const QStringList commanded = fixture.commands();

    // Focusing while west is held: the move goes on beneath the mode's word.
    focus([](FocusRequests& focuser) { focuser.set_focusing(true); });
    QTRY_COMPARE(direction(window), QStringLiteral("FOCUS\nDirection: WEST / LEFT"));
    // No focuser yet: each notch is refused, heard, and asks nothing of the mount.
    focus([](FocusRequests& focuser) { focuser.focus_step(1, std::chrono::steady_clock::now()); });
    QTRY_COMPARE(heard, QStringList{"focus"});
    QCOMPARE(direction(window), QStringLiteral("FOCUS\nDirection: WEST / LEFT"));

    // The lock's line goes over it; its stop shows beneath once the lock is off again.
    toggle_lock(fixture);
    QTRY_COMPARE(direction(window), LOCKED);
    QTRY_VERIFY(!fixture.server.moving());
    toggle_lock(fixture);
    QTRY_COMPARE(direction(window), QStringLiteral("FOCUS\nDirection: STOPPED (Stop)"));

    focus([](FocusRequests& focuser) { focuser.set_focusing(false); });
    QTRY_COMPARE(direction(window), STOPPED);
    // The mount heard the move and the lock's stop, nothing of the notch.
    QCOMPARE(fixture.commands(commanded.size() + 2).mid(commanded.size()),
             (QStringList{QStringLiteral("TELESCOPE_MOTION_NS MOTION_NORTH=Off MOTION_SOUTH=Off"),
                          QStringLiteral("TELESCOPE_MOTION_WE MOTION_WEST=Off MOTION_EAST=Off")}));
}

QTEST_MAIN(DirectionWordsTest)
#include "test_direction_words.moc"
