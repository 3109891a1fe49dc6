// The focuser from a real mouse: a uinput mouse whose side button is given focus, the real
// capture worker and gesture rules, the mount link as the lock's owner, and the focus link
// against the real indiserver in the guest with Debian's focuser drivers in simulation.
// Notches in and out move the Focuser Simulator by the step, a fast spin by more but never
// more than the limit at once, a move past FOCUS_MAX is refused before it is sent; RoboFocus's
// move under way is aborted when control ends, and the driver's answer heard.

#include "focus/focus_link.h"
#include "input/mouse_capture_thread.h"
#include "mount/mount_link.h"
#include "tests/kernel/grab_probe.h"
#include "tests/support/indi/indi_simulator.h"
#include "tests/support/uinput/test_device_description.h"
#include "tests/support/uinput/uinput_device.h"

#include <QSignalSpy>
#include <QThread>
#include <QtTest>

namespace {

constexpr int LIMIT_MS = 10000;
const QString POSITION = QStringLiteral("ABS_FOCUS_POSITION.FOCUS_ABSOLUTE_POSITION");

// The mouse captured, its side button given focus, its notches to `focus`.
struct FocusingMouse {
    FocusingMouse(MountLink& mount, FocusLink& focus)
        : device(SIDE_BUTTON_MOUSE)
        , node(device.wait_for_node())
        , probe(device, node)
        , worker(mount, focus, node) {
        ButtonActions actions;
        actions.side = ButtonAction::Focus;
        worker.set_button_actions(actions);
    }
    bool start() {
        if (!device.ok() || node.isEmpty() || !probe.is_open())
            return false;
        worker.start();
        return probe.wait_until_grabbed();
    }
    // One notch at a time, each well apart from the last: a slow turn.
    void slow_notch(int direction) {
        QThread::msleep(200);
        device.wheel(direction);
    }

    UinputDevice device;
    const QString node;
    GrabProbe probe;
    MouseCaptureThread worker;
};

bool start_checked(IndiSimulator& server, FocusLink& link, QString* error) {
    if (!server.start(error))
        return false;
    QSignalSpy checked(&link, &FocusLink::focuser_checked);
    link.check_focuser(QStringLiteral("127.0.0.1"), server.port(), server.driver().device);
    if (!checked.wait(LIMIT_MS)) {
        *error = QStringLiteral("no check of the focuser");
        return false;
    }
    if (checked.at(0).at(0).value<FocuserCheck>().outcome != FocuserCheck::Outcome::Ready) {
        *error = QStringLiteral("the focuser was not ready");
        return false;
    }
    return true;
}

int sum(const QSignalSpy& moved) {
    int steps = 0;
    for (const QList<QVariant>& arguments : moved)
        steps += arguments.at(0).toInt();
    return steps;
}

} // namespace

class TestFocuserKernel : public QObject {
    Q_OBJECT

private slots:
    void notches_move_the_simulator();
    void control_ending_aborts_robofocus();
};

void TestFocuserKernel::notches_move_the_simulator() {
    REQUIRE_UINPUT();
    IndiSimulator server(
        {QStringLiteral("indi_simulator_focus"), QStringLiteral("Focuser Simulator"), false});
    MountLink mount;
    FocusLink focus(mount);
    focus.set_options({10, 50});
    QString error;
    QVERIFY2(start_checked(server, focus, &error), qPrintable(error));
    QSignalSpy moved(&focus, &FocusLink::focus_moved);
    QSignalSpy at_limit(&focus, &FocusLink::focus_at_limit);
    const auto position = [&] {
        return server.get(POSITION).toDouble();
    };
    QTRY_VERIFY_WITH_TIMEOUT(focus.snapshot().focuser.position.has_value(), LIMIT_MS);
    const double start = position();

    FocusingMouse mouse(mount, focus);
    QVERIFY(mouse.start());
    QVERIFY(mouse.device.press(BTN_SIDE));
    mouse.slow_notch(1);
    QTRY_COMPARE_WITH_TIMEOUT(moved.size(), 1, LIMIT_MS);
    QTRY_COMPARE_WITH_TIMEOUT(position(), start + 10, LIMIT_MS);
    mouse.slow_notch(-1);
    QTRY_COMPARE_WITH_TIMEOUT(moved.size(), 2, LIMIT_MS);
    QTRY_COMPARE_WITH_TIMEOUT(position(), start, LIMIT_MS);

    // A fast spin: more than a step, in moves of at most the limit.
    moved.clear();
    QThread::msleep(200);
    for (int notch = 0; notch < 6; ++notch)
        mouse.device.wheel(1);
    QTRY_VERIFY_WITH_TIMEOUT(!moved.isEmpty(), LIMIT_MS);
    QTest::qWait(500);
    QTRY_COMPARE_WITH_TIMEOUT(position(), start + sum(moved), LIMIT_MS);
    QVERIFY2(sum(moved) > 10, qPrintable(QString::number(sum(moved))));
    for (const QList<QVariant>& arguments : moved)
        QVERIFY(arguments.at(0).toInt() <= 50);

    // Near FOCUS_MAX a notch out is refused here, and the focuser stays.
    const double max = server.get(QStringLiteral("FOCUS_MAX.FOCUS_MAX_VALUE")).toDouble();
    QVERIFY(server.set(POSITION + QStringLiteral("=%1").arg(max - 5)));
    QTRY_COMPARE_WITH_TIMEOUT(focus.snapshot().focuser.position, std::optional<double>(max - 5),
                              LIMIT_MS);
    moved.clear();
    mouse.slow_notch(1);
    QTRY_COMPARE_WITH_TIMEOUT(at_limit.size(), 1, LIMIT_MS);
    QVERIFY(moved.isEmpty());
    QCOMPARE(position(), max - 5);
    QVERIFY(mouse.device.release(BTN_SIDE));
    mouse.worker.stop_thread();
    mouse.worker.wait();
}

void TestFocuserKernel::control_ending_aborts_robofocus() {
    REQUIRE_UINPUT();
    // In simulation RoboFocus reports every move Busy (its simulated line answers no position)
    // and has no line to write its abort to: the abort goes out and its Alert is the answer.
    IndiSimulator server({QStringLiteral("indi_robo_focus"), QStringLiteral("RoboFocus"), true});
    MountLink mount;
    FocusLink focus(mount);
    focus.set_options({2000, 2000});
    QString error;
    QVERIFY2(start_checked(server, focus, &error), qPrintable(error));
    QSignalSpy aborted(&focus, &FocusLink::focus_aborted);
    QSignalSpy abort_failed(&focus, &FocusLink::focus_abort_failed);
    FocusingMouse mouse(mount, focus);
    QVERIFY(mouse.start());
    QVERIFY(mouse.device.press(BTN_SIDE));
    mouse.slow_notch(-1);
    QTRY_VERIFY_WITH_TIMEOUT(focus.snapshot().focuser.moving, LIMIT_MS);
    // Control ends as the window ends it: the worker first, then the focuser.
    mouse.worker.stop_thread();
    focus.end_control();
    QTRY_COMPARE_WITH_TIMEOUT(aborted.size() + abort_failed.size(), 1, LIMIT_MS);
    QVERIFY(focus.finish(std::chrono::milliseconds(LIMIT_MS)));
    mouse.worker.wait();
}

QTEST_GUILESS_MAIN(TestFocuserKernel)
#include "test_focuser_kernel.moc"
