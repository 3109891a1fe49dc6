// The window with a focuser named beside the mount, on a stand-in focuser of its own server:
// the start checks it and refuses a focuser that is not there; in control mode the wheel's
// notches reach it, its line shows where it is, and the rig is kept with it; leaving control
// aborts a move still under way.

#include "control_fixture.h"
#include "tests/focus/fake_focuser_server.h"
#include "ui/elided_label.h"
#include "ui/focuser_room.h"

#include <QtTest>

namespace {

using Kind = FakeFocuserServer::Kind;
using Answer = FakeFocuserServer::Answer;
// An upper bound for polled waits: each ends as soon as its condition holds, so the length costs
// time only in a failing run.
constexpr int LIMIT_MS = 10000;

// Call it before control mode is started, as the start looks for this device at this address. The
// port is read from the running fake server, not fixed here.
void name_focuser(EkosProxyGUI& window, const FakeFocuserServer& focuser, const QString& device) {
    widget<QLineEdit>(window, "txt_focuser").setText(device);
    widget<QLineEdit>(window, "txt_focuser_server")
        .setText(QStringLiteral("127.0.0.1:%1").arg(focuser.port()));
}

// Plays one wheel notch on the capture worker, so control mode has to be running first. Focusing
// is switched on before the step, in the same call; a step of 1 takes the fake focuser from 500 to
// 510.
void notch(ControlFixture& fixture, int direction) {
    fixture.workers.last_capture->perform([direction](FakeCaptureThread& worker, MountRequests&) {
        worker.focus().set_focusing(true);
        worker.focus().focus_step(direction, std::chrono::steady_clock::now());
    });
}

} // namespace

class TestFocuserWindow : public QObject {
    Q_OBJECT

private slots:
    void notches_reach_the_focuser_named();
    void a_focuser_not_there_refuses_the_start();
    void leaving_control_aborts_a_move_under_way();
};

void TestFocuserWindow::notches_reach_the_focuser_named() {
    ControlFixture fixture;
    FakeFocuserServer focuser(Kind::Absolute, Answer::BusyThenOk, 500);
    EkosProxyGUI& window = *fixture.window;
    name_focuser(window, focuser, FakeFocuserServer::DEVICE);
    fixture.start();
    notch(fixture, 1);
    QTRY_COMPARE_WITH_TIMEOUT(focuser.position(), 510, LIMIT_MS);
    QTRY_COMPARE_WITH_TIMEOUT(widget<ElidedLabel>(window, "lbl_focuser").full_text(),
                              QStringLiteral("Focuser: 510 of 1000 (at rest)"), LIMIT_MS);
    // Nothing of it reached the mount.
    QVERIFY(!fixture.commands().join(' ').contains(QLatin1String("FOCUS")));
    // The settings reach the file some time after the change, so it is read only once this wait is
    // over.
    window.wait_for_saved_settings();
    const QByteArray saved = fixture.directory.config_file();
    QVERIFY(saved.contains("focuser_name = Fake Focuser\n"));
    QVERIFY(saved.contains("[Rig 1]"));
    QVERIFY(saved.contains("focuser = Fake Focuser\n"));
}

void TestFocuserWindow::a_focuser_not_there_refuses_the_start() {
    ControlFixture fixture;
    FakeFocuserServer focuser(Kind::Absolute, Answer::Ok);
    EkosProxyGUI& window = *fixture.window;
    // The server is there but has no device of this name: the lookup of the device fails, not the
    // connection.
    name_focuser(window, focuser, QStringLiteral("Nobody's Focuser"));
    fixture.click_toggle();
    QTRY_VERIFY_WITH_TIMEOUT(!fixture.catcher.boxes.isEmpty(), LIMIT_MS);
    QCOMPARE(fixture.catcher.boxes.at(0).title, QStringLiteral("Focuser Not Found"));
    QTRY_VERIFY(!window.is_starting());
    QVERIFY(!window.in_control_mode());
    QVERIFY(fixture.workers.last_capture == nullptr);
}

// The fake stays busy until it is told to abort, so the move cannot finish by itself before Escape
// is pressed.
void TestFocuserWindow::leaving_control_aborts_a_move_under_way() {
    ControlFixture fixture;
    FakeFocuserServer focuser(Kind::Absolute, Answer::BusyUntilAborted, 500);
    EkosProxyGUI& window = *fixture.window;
    name_focuser(window, focuser, FakeFocuserServer::DEVICE);
    fixture.start();
    notch(fixture, -1);
    // The window has to know of the move before Escape; pressed sooner, the key might find nothing
    // to abort.
    QTRY_VERIFY_WITH_TIMEOUT(window.focuser().link().snapshot().focuser.moving, LIMIT_MS);
    QTest::keyClick(&window, Qt::Key_Escape);
    QTRY_VERIFY_WITH_TIMEOUT(
        focuser.commands().contains(QStringLiteral("FOCUS_ABORT_MOTION ABORT=On")), LIMIT_MS);
    // The position is still 500, and the ending tells an aborted move from a finished one, which
    // reads just "(at rest)".
    QTRY_COMPARE_WITH_TIMEOUT(widget<ElidedLabel>(window, "lbl_focuser").full_text(),
                              QStringLiteral("Focuser: 500 of 1000 (at rest) — stopped"), LIMIT_MS);
}

QTEST_MAIN(TestFocuserWindow)
#include "test_focuser_window.moc"
