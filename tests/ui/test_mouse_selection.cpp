// Choosing the dedicated mouse from the window: the button's waiting state, the three
// answers of the detection worker, and how detection and control mode live side by side.

#include "control_fixture.h"
#include "gui_test_support.h"

#include <QtTest>
#include <memory>

namespace {

const QString SELECT_TEXT = QStringLiteral("Select External Mouse");
// The 15 in this text has to agree with the timeout handed to the worker, which answer() checks as
// 15.0.
const QString WAITING_TEXT = QStringLiteral("Click with the desired mouse... (15s)");
// The two paths must differ: a kept choice and a new one are told apart only by which path turns
// up.
const QString OLD_MOUSE = QStringLiteral("/dev/input/event2");
const QString NEW_MOUSE = QStringLiteral("/dev/input/event9");

// QVERIFY and QCOMPARE return from this helper only. A failure is recorded, but the calling test
// runs on.
void verify_waiting(const EkosProxyGUI& window) {
    QVERIFY(!widget<QPushButton>(window, "btn_detect_mouse").isEnabled());
    QCOMPARE(widget<QPushButton>(window, "btn_detect_mouse").text(), WAITING_TEXT);
}

void verify_ready(const EkosProxyGUI& window) {
    QVERIFY(widget<QPushButton>(window, "btn_detect_mouse").isEnabled());
    QCOMPARE(widget<QPushButton>(window, "btn_detect_mouse").text(), SELECT_TEXT);
}

enum class Answer { Detected, TimedOut, Failed };

// Turns a table value into the callable that FakeDetectThread::answer() takes, which emits one
// signal of the worker. Failed leaves the switch and uses the last return, so a value is returned
// on every path. The lambdas need no capture, as NEW_MOUSE lives at namespace scope.
FakeDetectThread::Answer answer_of(Answer answer) {
    switch (answer) {
    case Answer::Detected:
        return [](FakeDetectThread& worker) {
            emit worker.detected(NEW_MOUSE);
        };
    case Answer::TimedOut:
        return [](FakeDetectThread& worker) {
            emit worker.timed_out();
        };
    case Answer::Failed:
        break;
    }
    return [](FakeDetectThread& worker) {
        emit worker.error_signal(
            QStringLiteral("Permission denied to read /dev/input devices (run with sudo)!"));
    };
}

} // namespace

// Lets the enum travel through the data table, which stores its cells as QVariant. It must stand
// at global scope, outside the unnamed namespace, and before addColumn<Answer>.
Q_DECLARE_METATYPE(Answer)

class MouseSelectionTest : public QObject {
    Q_OBJECT

private slots:
    // Otherwise closing the last window would ask the application to quit, which could cut short
    // the event loops that later tests wait in.
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }
    void answer_data();
    void answer();
    void first_choice_turns_the_label_green();
    void refused_without_input_support();
    void refused_during_control_mode();
    void control_mode_started_during_a_detection();
    void closing_during_detection_interrupts_it();
};

// One row for each signal of the worker. Only "detected" changes the mouse; the other two expect
// OLD_MOUSE, which answer() puts in the config file beforehand.
void MouseSelectionTest::answer_data() {
    QTest::addColumn<Answer>("answer");
    QTest::addColumn<int>("icon");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("mouse_after");

    QTest::newRow("detected") << Answer::Detected << int(QMessageBox::Information) << "Success"
                              << "Mouse selected:\n" + NEW_MOUSE << NEW_MOUSE;
    QTest::newRow("timed out: earlier choice kept")
        << Answer::TimedOut << int(QMessageBox::Warning) << "Timeout"
        << "No click detected. Please try again!" << OLD_MOUSE;
    QTest::newRow("error: text shown unchanged")
        << Answer::Failed << int(QMessageBox::Critical) << "Error"
        << "Permission denied to read /dev/input devices (run with sudo)!" << OLD_MOUSE;
}

// Follows one detection from click to saved settings: waiting state, worker's answer, message box,
// ready state, label, config file.
void MouseSelectionTest::answer() {
    QFETCH(Answer, answer);
    QFETCH(int, icon);
    QFETCH(QString, title);
    QFETCH(QString, text);
    QFETCH(QString, mouse_after);

    ScratchWorkingDirectory directory;
    const QByteArray saved = config_text(QStringLiteral("Saved Mount"), OLD_MOUSE);
    directory.write_config_file(saved);
    FakeWorkers workers;
    bool ready_while_box_open = false;
    // Declared before the catcher because its callback refers to the window, and filled after it
    // so that the catcher is already in place. The callback dereferences this pointer, so no box
    // may appear while the window is being constructed.
    std::unique_ptr<EkosProxyGUI> window;
    ModalBoxCatcher catcher([&](QMessageBox&) {
        // Sampled while the box is still open: the button must be usable again before the user
        // dismisses the message, not just afterwards.
        ready_while_box_open = widget<QPushButton>(*window, "btn_detect_mouse").isEnabled();
        return true;
    });
    window = std::make_unique<EkosProxyGUI>(quiet_facts(), workers.factory());
    // Only a start of control mode takes the typed name; the selection saves the name the mount
    // link was last given.
    widget<QLineEdit>(*window, "txt_device_name").setText(QStringLiteral("Typed Mount"));

    QTest::mouseClick(&widget<QPushButton>(*window, "btn_detect_mouse"), Qt::LeftButton);
    verify_waiting(*window);
    QCOMPARE(workers.detections_created, 1);
    QVERIFY(workers.last_detect->isRunning());
    QCOMPARE(workers.last_detect->timeout_sec, 15.0);
    workers.last_detect->answer(answer_of(answer));

    // The box appears only once the worker's signal has been handled, so this keeps the event loop
    // running until then.
    QTRY_COMPARE(catcher.boxes.size(), 1);
    const SeenBox& box = catcher.boxes.first();
    QCOMPARE(int(box.icon), icon);
    QCOMPARE(box.title, title);
    QCOMPARE(box.text, text);
    QCOMPARE(box.parent, window.get());
    QCOMPARE(box.text_format, Qt::PlainText);
    QVERIFY(ready_while_box_open);
    verify_ready(*window);
    QCOMPARE(window->mouse_path(), mouse_after);
    QCOMPARE(widget<QLabel>(*window, "lbl_mouse_hwid").text(),
             QStringLiteral("Selected device path:\n") + mouse_after);
    // Green in all three rows, since the colour tells that a mouse is selected, not that the last
    // detection succeeded.
    QCOMPARE(widget<QLabel>(*window, "lbl_mouse_hwid").styleSheet(),
             QStringLiteral("color: #a6e3a1; font-size: 11px;"));
    window->wait_for_saved_settings();
    // After a timeout or an error the file must still equal the bytes written at the start. After
    // a detection only the mouse differs, and "Typed Mount" must not appear.
    QCOMPARE(directory.config_file(), answer == Answer::Detected
                                          ? config_text(QStringLiteral("Saved Mount"), NEW_MOUSE)
                                          : saved);
}

// Starts without a config file, so the label begins red, and the saved mount name is the one the
// window uses when none was stored.
void MouseSelectionTest::first_choice_turns_the_label_green() {
    ScratchWorkingDirectory directory;
    FakeWorkers workers;
    ModalBoxCatcher catcher;
    EkosProxyGUI window(quiet_facts(), workers.factory());
    QCOMPARE(widget<QLabel>(window, "lbl_mouse_hwid").styleSheet(),
             QStringLiteral("color: #f38ba8; font-size: 11px;"));

    window.start_mouse_detection();
    workers.last_detect->answer(answer_of(Answer::Detected));

    QTRY_COMPARE(catcher.boxes.size(), 1);
    QCOMPARE(widget<QLabel>(window, "lbl_mouse_hwid").text(),
             QStringLiteral("Selected device path:\n") + NEW_MOUSE);
    QCOMPARE(widget<QLabel>(window, "lbl_mouse_hwid").styleSheet(),
             QStringLiteral("color: #a6e3a1; font-size: 11px;"));
    window.wait_for_saved_settings();
    QCOMPARE(directory.config_file(), config_text(QStringLiteral("Skywatcher Alt-Az"), NEW_MOUSE));
}

void MouseSelectionTest::refused_without_input_support() {
    ScratchWorkingDirectory directory;
    FakeWorkers workers;
    ModalBoxCatcher catcher;
    EkosProxyGUI window(PlatformFacts{false, true}, workers.factory());
    catcher.boxes.clear(); // the start-up box

    QTest::mouseClick(&widget<QPushButton>(window, "btn_detect_mouse"), Qt::LeftButton);

    // Compared without polling: the refusal happens within the click itself, before any worker is
    // created.
    QCOMPARE(catcher.boxes.size(), 1);
    QCOMPARE(catcher.boxes.first().icon, QMessageBox::Warning);
    QCOMPARE(catcher.boxes.first().title, QStringLiteral("Error"));
    QCOMPARE(catcher.boxes.first().text, QStringLiteral("The 'evdev' library is not installed!"));
    QCOMPARE(catcher.boxes.first().text_format, Qt::PlainText);
    QCOMPARE(workers.detections_created, 0);
    verify_ready(window);
}

void MouseSelectionTest::refused_during_control_mode() {
    ControlFixture fixture({}, {}, OLD_MOUSE);
    EkosProxyGUI& window = *fixture.window;
    FakeWorkers& workers = fixture.workers;
    ModalBoxCatcher& catcher = fixture.catcher;
    window.toggle_control_mode();
    QTRY_VERIFY_WITH_TIMEOUT(window.in_control_mode(), ControlFixture::START_LIMIT_MS);

    // The button is disabled in control mode; the slot refuses all the same.
    window.start_mouse_detection();

    QCOMPARE(catcher.boxes.size(), 1);
    QCOMPARE(catcher.boxes.first().icon, QMessageBox::Information);
    QCOMPARE(catcher.boxes.first().title, QStringLiteral("Control Running"));
    QCOMPARE(catcher.boxes.first().text,
             QStringLiteral("Stop control mode (ESC) before selecting a new mouse!"));
    QCOMPARE(catcher.boxes.first().text_format, Qt::PlainText);
    QCOMPARE(workers.detections_created, 0);
    QVERIFY(!widget<QPushButton>(window, "btn_detect_mouse").isEnabled());
    // Disabled but with its usual text, which tells control mode apart from a running detection,
    // where the text changes as well.
    QCOMPARE(widget<QPushButton>(window, "btn_detect_mouse").text(), SELECT_TEXT);
    // Ends control mode before the fixture goes away.
    window.toggle_control_mode();
}

// Switches control mode on and off three times around a single detection. The detection outlives
// the first period, answers during the second, and its mouse is captured in the third.
void MouseSelectionTest::control_mode_started_during_a_detection() {
    ControlFixture fixture({}, {}, OLD_MOUSE);
    EkosProxyGUI& window = *fixture.window;
    FakeWorkers& workers = fixture.workers;
    ModalBoxCatcher& catcher = fixture.catcher;

    window.start_mouse_detection();
    QTest::mouseClick(&widget<QPushButton>(window, "btn_toggle"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(window.in_control_mode(), ControlFixture::START_LIMIT_MS);
    QCOMPARE(workers.last_capture->target_device_path, OLD_MOUSE);
    // Leaving control mode keeps the detection's waiting state.
    QTest::mouseClick(&widget<QPushButton>(window, "btn_toggle"), Qt::LeftButton);
    QVERIFY(!window.in_control_mode());
    verify_waiting(window);

    // An answer that arrives during the next period of control mode.
    QTest::mouseClick(&widget<QPushButton>(window, "btn_toggle"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(window.in_control_mode(), ControlFixture::START_LIMIT_MS);
    verify_waiting(window);
    // Kept to show later that the answer neither replaced nor retargeted the capture already
    // running.
    FakeCaptureThread* capture = workers.last_capture;
    workers.last_detect->answer(answer_of(Answer::Detected));
    QTRY_COMPARE(catcher.boxes.size(), 1);
    QCOMPARE(catcher.boxes.first().title, QStringLiteral("Success"));

    // The detection is over; its button waits for the end of control mode, as it does when
    // no detection runs.
    QVERIFY(!widget<QPushButton>(window, "btn_detect_mouse").isEnabled());
    QCOMPARE(widget<QPushButton>(window, "btn_detect_mouse").text(), SELECT_TEXT);
    QVERIFY(window.in_control_mode());
    QCOMPARE(window.mouse_path(), NEW_MOUSE);
    window.wait_for_saved_settings();
    // The name saved is now "Mount One", because control mode was started with it, unlike in
    // answer(), where the typed name was never taken.
    const Rig started{QStringLiteral("127.0.0.1"), fixture.server.port(),
                      QStringLiteral("Mount One"), QString()};
    QCOMPARE(fixture.directory.config_file(),
             config_text(QStringLiteral("Mount One"), NEW_MOUSE, {started}));
    QCOMPARE(capture->target_device_path, OLD_MOUSE);
    QVERIFY(capture->isRunning());
    // Its slot refuses all the same.
    window.start_mouse_detection();
    QCOMPARE(catcher.boxes.size(), 2);
    QCOMPARE(catcher.boxes.last().title, QStringLiteral("Control Running"));
    QCOMPARE(workers.detections_created, 1);

    // After control mode the next start captures the new mouse.
    QTest::mouseClick(&widget<QPushButton>(window, "btn_toggle"), Qt::LeftButton);
    // With the detection finished, leaving control mode gives the button back; after the first
    // period it stayed in its waiting state.
    verify_ready(window);
    QTest::mouseClick(&widget<QPushButton>(window, "btn_toggle"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(window.in_control_mode(), ControlFixture::START_LIMIT_MS);
    QCOMPARE(workers.last_capture->target_device_path, NEW_MOUSE);
    QTest::mouseClick(&widget<QPushButton>(window, "btn_toggle"), Qt::LeftButton);
}

void MouseSelectionTest::closing_during_detection_interrupts_it() {
    ScratchWorkingDirectory directory;
    FakeWorkers workers;
    ModalBoxCatcher catcher;
    EkosProxyGUI window(quiet_facts(), workers.factory());
    window.show();
    window.start_mouse_detection();
    QVERIFY(workers.last_detect->isRunning());

    FakeDetectThread* detection = workers.last_detect;
    // close() returns true only if the window accepts it, so a running detection must not hold the
    // window open.
    QVERIFY(window.close());

    // Asked to end at once (the stand-in ends only when asked or answered); the wait for it
    // comes with the program's end.
    QVERIFY(detection->wait(1000));
    // Gives signals still queued from the ended worker time to arrive; a late answer would show up
    // as a box.
    QTest::qWait(50);
    QVERIFY(catcher.boxes.isEmpty());
    window.wait_for_saved_settings();
    // No config file was written beforehand, so a null result shows that the interrupted detection
    // saved nothing.
    QVERIFY(directory.config_file().isNull());
}

// Supplies main() with the QApplication that widgets need. As the Q_OBJECT class is declared in a
// .cpp file, its moc output has to be included after it.
QTEST_MAIN(MouseSelectionTest)
#include "test_mouse_selection.moc"
