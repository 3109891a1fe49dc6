// A first start without the right to read any input device: the window offers to allow one
// mouse beside "No external mouse selected!", listing the pointing devices of a made-up
// machine by name. "Allow this mouse" runs pkexec (a stand-in on PATH that records what it
// was asked and answers as pkexec does) with corvalen-allow-mouse and the mouse's path; the
// allowed mouse becomes the selected one. Where pkexec is missing or cannot ask, the window
// shows the exact command to type. The window never waits for pkexec.

#include "gui_test_support.h"
#include "tests/input/support/fake_input_tree.h"
#include "tests/support/environment_variable.h"
#include "ui/elided_label.h"
#include "ui/selectable_note.h"

#include <QComboBox>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <linux/input-event-codes.h>
#include <memory>

namespace {

const QString ALLOW_PROGRAM = QStringLiteral("/usr/sbin/corvalen-allow-mouse");
const QString NO_MOUSE = QStringLiteral("No external mouse selected!");
const QString MOUSE_LINK = QStringLiteral("by-id/usb-Logitech_USB_Optical_Mouse-event-mouse");
// Bounds far above what the stand-in takes on a loaded machine.
constexpr int ANSWER_LIMIT_MS = 20000;

// A machine with a touchpad, a USB mouse, a keyboard with touchpad buttons and a Bluetooth
// mouse without links.
struct Machine {
    Machine() {
        const QString buttons = key_bitmap_of({BTN_LEFT, BTN_RIGHT, BTN_MIDDLE});
        tree.add(QStringLiteral("event2"), QStringLiteral("SynPS/2 Synaptics TouchPad"), buttons,
                 QStringLiteral("by-path/platform-i8042-serio-1-event-mouse"));
        mouse = tree.add(QStringLiteral("event5"), QStringLiteral("Logitech USB Optical Mouse"),
                         buttons, MOUSE_LINK);
        tree.add(QStringLiteral("event6"), QStringLiteral("Logitech K400"),
                 key_bitmap_of(key_range(KEY_ESC, KEY_KPDOT) + QVector<int>{BTN_LEFT}),
                 QStringLiteral("by-id/usb-Logitech_K400-event-kbd"));
        tree.add(QStringLiteral("event9"), QStringLiteral("Acme BT Mouse"), buttons);
    }
    FakeInputTree tree;
    QString mouse;
};

// As a user without root rights meets it: the Permission Warning comes first.
PlatformFacts unreadable_mice(const FakeInputTree& tree, const QString& pkexec) {
    PlatformFacts facts = no_mouse_readable(tree.sys(), tree.dev());
    facts.root = false;
    facts.pkexec = pkexec;
    facts.allow_mouse_program = ALLOW_PROGRAM;
    return facts;
}

// pkexec's stand-in: a script that writes its arguments, one a line, to `arguments`, and
// then does what `answer` says; SIGTERM leaves a file `signals`.
class StandInPkexec {
public:
    explicit StandInPkexec(const QString& answer)
        : path_("PATH", QFile::encodeName(dir_.path()) + ":/usr/bin:/bin") {
        QFile script(dir_.filePath(QStringLiteral("pkexec")));
        if (!script.open(QIODevice::WriteOnly) ||
            script.write(QStringLiteral("#!/bin/sh\n"
                                        "cd '%1'\n"
                                        "trap 'echo terminated > signals; exit 143' TERM\n"
                                        "printf '%s\\n' \"$@\" > arguments\n"
                                        "%2\n")
                             .arg(dir_.path(), answer)
                             .toUtf8()) < 0 ||
            !script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
            qFatal("cannot write the stand-in pkexec");
    }

    QString file(const QString& name) const { return dir_.filePath(name); }
    QStringList arguments() const {
        QFile recorded(file(QStringLiteral("arguments")));
        if (!recorded.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(recorded.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

private:
    QTemporaryDir dir_;
    EnvironmentVariable path_;
};

QString note_of(const EkosProxyGUI& window) {
    return widget<SelectableNote>(window, "txt_allow_mouse_note").note();
}

void click_allow(EkosProxyGUI& window) {
    QTest::mouseClick(&widget<QPushButton>(window, "btn_allow_mouse"), Qt::LeftButton);
}

void choose(EkosProxyGUI& window, const QString& name) {
    auto& chooser = widget<QComboBox>(window, "cmb_allow_mouse");
    const int index = chooser.findText(name);
    QVERIFY2(index >= 0, qPrintable(name));
    chooser.setCurrentIndex(index);
}

} // namespace

class MouseAccessTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }
    void offered_data();
    void offered();
    void allowed_through_pkexec_data();
    void allowed_through_pkexec();
    void window_never_waits_for_pkexec();
    void command_to_type_data();
    void command_to_type();
};

void MouseAccessTest::offered_data() {
    QTest::addColumn<bool>("evdev_available");
    QTest::addColumn<bool>("mouse_readable");
    QTest::addColumn<bool>("mouse_saved");
    QTest::addColumn<bool>("devices");
    QTest::addColumn<bool>("offered");

    QTest::newRow("no mouse may be read, none selected: offered")
        << true << false << false << true << true;
    QTest::newRow("a mouse may be read: the selection as ever")
        << true << true << false << true << false;
    QTest::newRow("a mouse is selected already") << true << false << true << true << false;
    QTest::newRow("no input support at all") << false << false << false << true << false;
    QTest::newRow("no pointing device to allow") << true << false << false << false << false;
}

void MouseAccessTest::offered() {
    QFETCH(bool, evdev_available);
    QFETCH(bool, mouse_readable);
    QFETCH(bool, mouse_saved);
    QFETCH(bool, devices);
    QFETCH(bool, offered);
    ScratchWorkingDirectory directory;
    if (mouse_saved)
        directory.write_config_file(config_text(QStringLiteral("EQ6"), QStringLiteral("/dev/x")));
    std::unique_ptr<Machine> machine = std::make_unique<Machine>();
    FakeInputTree empty;
    PlatformFacts facts = unreadable_mice(devices ? machine->tree : empty, QString());
    facts.evdev_available = evdev_available;
    facts.mouse_readable = mouse_readable;
    ModalBoxCatcher catcher;
    EkosProxyGUI window(facts);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    // Where it cannot be needed, it is not even made.
    const auto* offer = window.findChild<QWidget*>(QStringLiteral("mouse_access"));
    QCOMPARE(offer && offer->isVisible(), offered);
    // The offer takes the place of the selection, which could only fail without the right.
    QCOMPARE(widget<QPushButton>(window, "btn_detect_mouse").isVisible(), !offered);
    if (!offered)
        return;
    QCOMPARE(widget<QLabel>(window, "lbl_mouse_hwid").text(), NO_MOUSE);
    const auto& chooser = widget<QComboBox>(window, "cmb_allow_mouse");
    QStringList names;
    for (int i = 0; i < chooser.count(); ++i)
        names << chooser.itemText(i);
    // The keyboard is not offered: whoever may read it reads what is typed on it.
    QCOMPARE(names, (QStringList{"SynPS/2 Synaptics TouchPad", "Logitech USB Optical Mouse",
                                 "Acme BT Mouse"}));
    QCOMPARE(widget<QPushButton>(window, "btn_allow_mouse").text(),
             QStringLiteral("Allow this mouse"));
}

void MouseAccessTest::allowed_through_pkexec_data() {
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("allowed");
    QTest::addColumn<QString>("note"); // what the note says after, in part

    QTest::newRow("password given") << "exit 0" << true << "";
    QTest::newRow("dialog dismissed")
        << "exit 126" << false << "The password dialog was closed: nothing was changed.";
    QTest::newRow("not authorized, or no agent to ask")
        << "exit 127" << false
        << "Type in a terminal, then click \"Allow this mouse\" again:\nsudo " + ALLOW_PROGRAM;
    QTest::newRow("the program refused: its own words")
        << "echo 'Wrote nothing.' >&2; echo 'allow-mouse: udev did not reload its rules' >&2; "
           "exit 1"
        << false << "allow-mouse: udev did not reload its rules";
}

void MouseAccessTest::allowed_through_pkexec() {
    QFETCH(QString, answer);
    QFETCH(bool, allowed);
    QFETCH(QString, note);
    ScratchWorkingDirectory directory;
    Machine machine;
    StandInPkexec pkexec(answer);
    QCOMPARE(pkexec_on_path(), pkexec.file(QStringLiteral("pkexec")));
    ModalBoxCatcher catcher;
    EkosProxyGUI window(unreadable_mice(machine.tree, pkexec_on_path()));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    catcher.boxes.clear(); // the Permission Warning
    choose(window, QStringLiteral("Logitech USB Optical Mouse"));

    click_allow(window);

    QTRY_VERIFY_WITH_TIMEOUT(widget<QPushButton>(window, "btn_allow_mouse").isEnabled() ||
                                 !widget<QWidget>(window, "mouse_access").isVisible(),
                             ANSWER_LIMIT_MS);
    // The one program of the polkit action, and the mouse by its link.
    QCOMPARE(pkexec.arguments(), (QStringList{ALLOW_PROGRAM, machine.mouse}));
    if (!allowed) {
        QVERIFY2(note_of(window).contains(note), qPrintable(note_of(window)));
        QCOMPARE(window.mouse_path(), QString());
        QVERIFY(widget<QWidget>(window, "mouse_access").isVisible());
        QCOMPARE(catcher.boxes.size(), 0);
        window.wait_for_saved_settings();
        QVERIFY(directory.config_file().isNull());
        return;
    }
    QCOMPARE(window.mouse_path(), machine.mouse);
    QVERIFY(!widget<QWidget>(window, "mouse_access").isVisible());
    QVERIFY(widget<QPushButton>(window, "btn_detect_mouse").isVisible());
    QVERIFY(widget<ElidedLabel>(window, "lbl_mouse_hwid").full_text().contains(machine.mouse));
    QCOMPARE(catcher.boxes.size(), 1);
    QCOMPARE(catcher.boxes.first().title, QStringLiteral("Success"));
    QCOMPARE(catcher.boxes.first().text,
             QStringLiteral("Mouse allowed and selected:\n") + machine.mouse);
    window.wait_for_saved_settings();
    QVERIFY(directory.config_file().contains(QFile::encodeName(machine.mouse)));
}

// The password dialog may stay open for minutes: the window goes on meanwhile, and closing
// it ends pkexec, by pkexec's own pid.
void MouseAccessTest::window_never_waits_for_pkexec() {
    ScratchWorkingDirectory directory;
    Machine machine;
    StandInPkexec pkexec(QStringLiteral("while [ ! -e go ]; do sleep 0.02; done"));
    ModalBoxCatcher catcher;
    auto window = std::make_unique<EkosProxyGUI>(unreadable_mice(machine.tree, pkexec_on_path()));
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    choose(*window, QStringLiteral("Logitech USB Optical Mouse"));

    click_allow(*window);
    QTRY_VERIFY_WITH_TIMEOUT(!pkexec.arguments().isEmpty(), ANSWER_LIMIT_MS);
    QCOMPARE(note_of(*window), QStringLiteral("Waiting for the administrator's password..."));
    QVERIFY(!widget<QPushButton>(*window, "btn_allow_mouse").isEnabled());
    QVERIFY(!widget<QComboBox>(*window, "cmb_allow_mouse").isEnabled());
    // The window answers while pkexec waits.
    QTest::keyClick(window.get(), Qt::Key_N, Qt::ControlModifier);
    QVERIFY(window->night_mode());

    window->close();
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(pkexec.file(QStringLiteral("signals"))),
                             ANSWER_LIMIT_MS);
    // pkexec has answered: the offer is ready again, and nothing is selected.
    QTRY_VERIFY_WITH_TIMEOUT(widget<QPushButton>(*window, "btn_allow_mouse").isEnabled(),
                             ANSWER_LIMIT_MS);
    QCOMPARE(window->mouse_path(), QString());
}

void MouseAccessTest::command_to_type_data() {
    QTest::addColumn<bool>("pkexec_installed");
    QTest::addColumn<QString>("device");
    QTest::addColumn<QString>("path"); // in the command, within the made-up /dev/input
    QTest::addColumn<QString>("why");

    QTest::newRow("pkexec missing: the mouse by its link")
        << false << "Logitech USB Optical Mouse" << MOUSE_LINK << "No pkexec here. ";
    // An event node's number may belong to another device by the time the password is
    // typed: pkexec is not given one.
    QTest::newRow("a mouse without links: sudo and its event node") << true << "Acme BT Mouse"
                                                                    << "event9"
                                                                    << "No by-id link. ";
}

// The command is the note's last line, whole and selectable; typed, it lets the next click
// take the mouse.
void MouseAccessTest::command_to_type() {
    QFETCH(bool, pkexec_installed);
    QFETCH(QString, device);
    QFETCH(QString, path);
    QFETCH(QString, why);
    ScratchWorkingDirectory directory;
    Machine machine;
    StandInPkexec pkexec(QStringLiteral("exit 0"));
    ModalBoxCatcher catcher;
    EkosProxyGUI window(
        unreadable_mice(machine.tree, pkexec_installed ? pkexec_on_path() : QString()));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    catcher.boxes.clear();
    choose(window, device);
    // Not readable yet: the node is gone from the made-up /dev/input meanwhile.
    const QString node =
        machine.tree.dev() + QLatin1Char('/') +
        (path.startsWith(QLatin1String("event")) ? path : QStringLiteral("event5"));
    QFile moved(node);
    QVERIFY(moved.rename(node + QStringLiteral(".away")));

    click_allow(window);

    const QString command = QStringLiteral("sudo ") + ALLOW_PROGRAM + QLatin1Char(' ') +
                            machine.tree.dev() + QLatin1Char('/') + path;
    QCOMPARE(note_of(window),
             why + QStringLiteral("Type in a terminal, then click \"Allow this mouse\" again:\n") +
                 command);
    const auto& note = widget<SelectableNote>(window, "txt_allow_mouse_note");
    QVERIFY(note.textInteractionFlags() & Qt::TextSelectableByMouse);
    QCOMPARE(pkexec.arguments(), QStringList());
    QCOMPARE(window.mouse_path(), QString());

    // The command typed: the mouse may be read.
    QVERIFY(moved.rename(node));
    click_allow(window);
    QCOMPARE(window.mouse_path(), machine.tree.dev() + QLatin1Char('/') + path);
    QCOMPARE(catcher.boxes.size(), 1);
    QCOMPARE(pkexec.arguments(), QStringList());
}

QTEST_MAIN(MouseAccessTest)
#include "test_mouse_access.moc"
