// The window as it comes up: what it shows from the settings file, its layout and style,
// and the one box it may show before itself.

#include "gui_test_support.h"
#include "settings/config_file.h"
#include "sound/mount_sounds.h"
#include "ui/elided_label.h"
#include "ui/palette.h"

#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QtTest>

namespace {

// Builds the main window in a scratch directory and compares its widgets with literal texts,
// colours and positions. Each test writes a settings file or leaves it out, then constructs the
// window, which reads the settings and may open its box before the constructor returns; so the
// directory and, where the start-up box is tested, its catcher come first. Widgets are looked up
// by object name, by exact text or by type. Checks on position, on the About tab and on sound need
// the window shown first.
const QString MOUSE_CHOSEN_STYLE = QStringLiteral("color: #a6e3a1; font-size: 11px;");
const QString NO_MOUSE_STYLE = QStringLiteral("color: #f38ba8; font-size: 11px;");

// Searches all descendants of root, not root itself, and returns the first label whose whole text
// matches; one changed character means no match. The result is null then, so callers verify it
// before use. Passing one tab's page as root keeps labels of the other tabs out.
QLabel* label_with_text(QWidget& root, const QString& text) {
    for (QLabel* label : root.findChildren<QLabel*>()) {
        if (label->text() == text)
            return label;
    }
    return nullptr;
}

} // namespace

// Qt Test runs the private slots as test functions. There is no shared fixture: directory, workers
// and window are locals, and since locals are destroyed in reverse order, the window goes before
// the directory and the workers it was built with.
class WindowStartupTest : public QObject {
    Q_OBJECT

private slots:
    void first_start_without_settings_file();
    void start_with_saved_mount_and_mouse();
    void start_with_unreadable_settings_file_uses_defaults();
    // Qt Test pairs a slot ending in _data with the test of the same name and runs that test once
    // for each row, so the two names must change together.
    void startup_box_data();
    void startup_box();
    void control_tab_layout();
    void about_tab();
    void boxes_take_the_window_style();
    void sounds_follow_the_settings_once_the_window_is_painted_data();
    void sounds_follow_the_settings_once_the_window_is_painted();
};

void WindowStartupTest::first_start_without_settings_file() {
    ScratchWorkingDirectory directory;
    FakeWorkers workers;
    // The factory is passed in so that the test can count the workers the window asks for:
    // bringing the window up must ask for none.
    EkosProxyGUI window(quiet_facts(), workers.factory());

    QCOMPARE(widget<QLineEdit>(window, "txt_device_name").text(),
             QStringLiteral("Skywatcher Alt-Az"));
    QCOMPARE(window.mouse_path(), QString());
    QCOMPARE(widget<QLabel>(window, "lbl_mouse_hwid").text(),
             QStringLiteral("No external mouse selected!"));
    QCOMPARE(widget<QLabel>(window, "lbl_mouse_hwid").styleSheet(), NO_MOUSE_STYLE);
    QCOMPARE(widget<QLineEdit>(window, "txt_host").text(), QStringLiteral("127.0.0.1"));
    QCOMPARE(widget<QLineEdit>(window, "txt_port").text(), QStringLiteral("7624"));
    QCOMPARE(workers.captures_created, 0);
    QCOMPARE(workers.detections_created, 0);
    QVERIFY(!window.in_control_mode());
    // Reading the settings never writes them.
    window.wait_for_saved_settings();
    // The wait comes first because a save still under way would otherwise be missed, and the check
    // would pass too early.
    QVERIFY(directory.config_file().isNull());
}

void WindowStartupTest::start_with_saved_mount_and_mouse() {
    ScratchWorkingDirectory directory;
    // The file has to be there before the window is constructed: the fields are compared right
    // after the constructor, with no reload in between.
    directory.write_config_file(
        config_text(QStringLiteral("EQMod Mount"), QStringLiteral("/dev/input/event7")));
    EkosProxyGUI window(quiet_facts());

    QCOMPARE(widget<QLineEdit>(window, "txt_device_name").text(), QStringLiteral("EQMod Mount"));
    QCOMPARE(window.mouse_path(), QStringLiteral("/dev/input/event7"));
    // The path stands on its own line below the caption, so the expected text holds a line break.
    // Text and colour are both checked, as they must change together when a mouse is chosen.
    QCOMPARE(widget<QLabel>(window, "lbl_mouse_hwid").text(),
             QStringLiteral("Selected device path:\n/dev/input/event7"));
    QCOMPARE(widget<QLabel>(window, "lbl_mouse_hwid").styleSheet(), MOUSE_CHOSEN_STYLE);
    // The endpoint is never stored: it starts at its defaults whatever was used before.
    QCOMPARE(widget<QLineEdit>(window, "txt_host").text(), QStringLiteral("127.0.0.1"));
    QCOMPARE(widget<QLineEdit>(window, "txt_port").text(), QStringLiteral("7624"));
}

void WindowStartupTest::start_with_unreadable_settings_file_uses_defaults() {
    ScratchWorkingDirectory directory;
    // Three kinds of damage in one file: a key ahead of any section, a section header without its
    // closing bracket, and two bytes that are not valid UTF-8. The window must still come up, with
    // the same name and mouse text as on a first start.
    directory.write_config_file("device_name = before any section\n[Settings\n\xff\xfe");
    EkosProxyGUI window(quiet_facts());

    QCOMPARE(widget<QLineEdit>(window, "txt_device_name").text(),
             QStringLiteral("Skywatcher Alt-Az"));
    QCOMPARE(widget<QLabel>(window, "lbl_mouse_hwid").text(),
             QStringLiteral("No external mouse selected!"));
}

void WindowStartupTest::startup_box_data() {
    // Column names and types must match the QFETCH lines of the test, and the values of each row
    // are streamed in the order of the columns.
    QTest::addColumn<bool>("evdev_available");
    QTest::addColumn<bool>("root");
    QTest::addColumn<bool>("wayland_session");
    QTest::addColumn<QString>("title"); // empty: no box

    QTest::newRow("no evdev, normal user: only the evdev box")
        << false << false << false << "evdev missing";
    // Root makes no difference while evdev is missing: both rows without evdev expect the same
    // box, and the permission box must not follow it.
    QTest::newRow("no evdev, root") << false << true << false << "evdev missing";
    QTest::newRow("evdev, normal user") << true << false << false << "Permission Warning";
    // Same title as the row above; only the command inside the text differs, which the test works
    // out from the Wayland flag.
    QTest::newRow("evdev, normal user on Wayland") << true << false << true << "Permission Warning";
    QTest::newRow("evdev, root: no box") << true << true << false << "";
}

void WindowStartupTest::startup_box() {
    QFETCH(bool, evdev_available);
    QFETCH(bool, root);
    QFETCH(bool, wayland_session);
    QFETCH(QString, title);
    ScratchWorkingDirectory directory;
    // Must exist before the window: the box opens inside the window's constructor, and the test
    // does nothing after it that could open one.
    ModalBoxCatcher catcher;
    PlatformFacts facts{evdev_available, root};
    facts.wayland_session = wayland_session;
    EkosProxyGUI window(facts);

    if (title.isEmpty()) {
        QVERIFY(catcher.boxes.isEmpty());
        return;
    }
    // Exactly one, so a second box after the expected one fails the test as well.
    QCOMPARE(catcher.boxes.size(), 1);
    const SeenBox& box = catcher.boxes.first();
    QCOMPARE(box.title, title);
    QCOMPARE(box.parent, &window);
    QVERIFY2(!box.parent_visible, "the box comes before the window");
    if (title == QLatin1String("evdev missing")) {
        QCOMPARE(box.icon, QMessageBox::Warning);
        QVERIFY(box.text.contains(QLatin1String("sudo modprobe evdev")));
    } else {
        QCOMPARE(box.icon, QMessageBox::Information);
        // On Wayland, sudo would drop the session's display and Xwayland refuses root: the
        // command keeps the first and names Qt's Wayland platform.
        const QString command =
            wayland_session ? QStringLiteral("sudo --preserve-env=WAYLAND_DISPLAY,XDG_RUNTIME_DIR "
                                             "%1 -platform wayland")
                            : QStringLiteral("sudo %1");
        // The inner arg puts the program's path into the command, the outer one puts the command
        // into the sentence. For a path of /opt/app the quoted command reads 'sudo /opt/app', and
        // on Wayland 'sudo --preserve-env=WAYLAND_DISPLAY,XDG_RUNTIME_DIR /opt/app -platform
        // wayland'.
        QCOMPARE(box.text,
                 QStringLiteral("The application is not running with 'root' (sudo) privileges.\n"
                                "If it cannot detect mice, start it via '%1', or add your user to "
                                "the 'input' group:\n"
                                "sudo usermod -aG input $USER")
                     .arg(command.arg(QCoreApplication::applicationFilePath())));
    }
}

void WindowStartupTest::control_tab_layout() {
    ScratchWorkingDirectory directory;
    EkosProxyGUI window(quiet_facts());

    QCOMPARE(window.windowTitle(), QStringLiteral("Corvalen"));
    // Equal minimum and maximum sizes fix the window at 480 by 640, so whatever the tab holds has
    // to fit that height; the last position check below relies on it.
    QCOMPARE(window.minimumSize(), QSize(480, 640));
    QCOMPARE(window.maximumSize(), QSize(480, 640));
    QCOMPARE(window.styleSheet(), window_style_sheet());
    auto* tabs = qobject_cast<QTabWidget*>(window.centralWidget());
    // The cast gives null for any other kind of central widget, and QVERIFY leaves the test then,
    // before tabs is used.
    QVERIFY(tabs);
    QCOMPARE(tabs->count(), 3);
    QCOMPARE(tabs->tabText(0), QStringLiteral("Control"));
    QCOMPARE(tabs->tabText(1), QStringLiteral("Options"));
    QCOMPARE(tabs->tabText(2), QStringLiteral("About"));

    QWidget& control = *tabs->widget(0);
    QStringList group_titles;
    // The search goes through the page's whole object tree, so the comparison covers the number of
    // groups and their order as well as their titles. A new group box on this tab has to be added
    // to the list.
    for (QGroupBox* group : control.findChildren<QGroupBox*>())
        group_titles << group->title();
    QCOMPARE(group_titles,
             (QStringList{QStringLiteral("INDI Server Settings (e.g. Raspberry Pi - INDI server)"),
                          QStringLiteral("External Mouse (exclusive control)"),
                          QStringLiteral("Status && Feedback")})); // shown as one "&"
    // The caption is also the failure message, which tells which of the four is missing.
    for (const char* text : {"IP / Host:", "Port:", "INDI Mount Name:", "Slew Rate:"})
        QVERIFY2(label_with_text(control, QLatin1String(text)), text);

    QCOMPARE(widget<QPushButton>(window, "btn_detect_mouse").text(),
             QStringLiteral("Select External Mouse"));
    QVERIFY(widget<QPushButton>(window, "btn_detect_mouse").isEnabled());
    QCOMPARE(widget<QPushButton>(window, "btn_toggle").text(), QStringLiteral("Start Control"));
    QCOMPARE(widget<QLabel>(window, "lbl_direction").text(),
             QStringLiteral("Direction: STOPPED (Stop)"));
    QCOMPARE(widget<QLabel>(window, "lbl_direction").styleSheet(),
             QStringLiteral("font-size: 26px; font-weight: bold; color: #f9e2af;"));
    QCOMPARE(widget<QLabel>(window, "lbl_direction").alignment(), Qt::AlignCenter);
    // Nothing is known of the mount before a session has told it: not "OFF", not red.
    QCOMPARE(widget<QLabel>(window, "lbl_tracking").text(), QStringLiteral("Tracking: —"));
    QCOMPARE(widget<QLabel>(window, "lbl_tracking").styleSheet(),
             QStringLiteral("font-size: 13px; font-weight: bold; color: #a6adc8;"));
    QCOMPARE(widget<QLabel>(window, "lbl_mount").text(), QStringLiteral("Mount: —"));
    QCOMPARE(widget<QLabel>(window, "lbl_slew_name").text(), QStringLiteral("—"));
    QCOMPARE(widget<QLabel>(window, "lbl_slew_name").styleSheet(),
             QStringLiteral("font-size: 22px; font-weight: bold; color: #89b4fa;"));
    // It breaks a long path or name into its lines itself, and cuts what has no room.
    QVERIFY(qobject_cast<ElidedLabel*>(&widget<QLabel>(window, "lbl_mouse_hwid")));

    // The hint and the help carry no object name, so their full text is the only handle on them.
    // Rewording either in the tab needs the same change here.
    QLabel* hint = label_with_text(
        control, QStringLiteral("Click the button, then click ANY button of the mouse for the "
                                "telescope."));
    QVERIFY(hint);
    QVERIFY(hint->wordWrap());
    QCOMPARE(hint->styleSheet(), QStringLiteral("color: #a6adc8; font-size: 10px;"));
    QLabel* help = label_with_text(
        control,
        QStringLiteral("• Left Click: 1x click = Left/West | Fast 2x click + hold = Up/North\n"
                       "• Right Click: 1x click = Right/East | Fast 2x click + hold = Down/South\n"
                       "• Scroll Click: Toggle Tracking ON / OFF | Hold 2 s = Lock / Unlock\n"
                       "• Scroll Wheel: Adjust Slew Rate\n"
                       "• STOP: Press the [ESC] key on your keyboard!"));
    QVERIFY(help);
    QCOMPARE(help->alignment(), Qt::AlignCenter);
    QCOMPARE(help->styleSheet(), QStringLiteral("color: #a6adc8; font-size: 10px;"));

    // Top to bottom: endpoint, mouse, the start button, status, help.
    window.show();
    // Positions mean something only once the window is on screen and its layouts have placed the
    // widgets.
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // A widget's own position is relative to its parent, and these sit in different group boxes.
    // Mapping the top left corner to the window gives heights that can be compared.
    const auto top = [&](QWidget* widget) {
        return widget->mapTo(&window, QPoint()).y();
    };
    // The port beside the host.
    QCOMPARE(top(&widget<QLineEdit>(window, "txt_host")),
             top(&widget<QLineEdit>(window, "txt_port")));
    QVERIFY(widget<QLineEdit>(window, "txt_host").mapTo(&window, QPoint()).x() <
            widget<QLineEdit>(window, "txt_port").mapTo(&window, QPoint()).x());
    // From here each check compares one widget with the next one down, so together they prove the
    // whole order; a widget moved elsewhere breaks the check with its neighbour.
    QVERIFY(top(&widget<QLineEdit>(window, "txt_port")) <
            top(&widget<QLineEdit>(window, "txt_device_name")));
    QVERIFY(top(&widget<QLineEdit>(window, "txt_device_name")) <
            top(&widget<QLabel>(window, "lbl_mouse_hwid")));
    QVERIFY(top(&widget<QLabel>(window, "lbl_mouse_hwid")) <
            top(&widget<QPushButton>(window, "btn_detect_mouse")));
    QVERIFY(top(&widget<QPushButton>(window, "btn_detect_mouse")) < top(hint));
    QVERIFY(top(hint) < top(&widget<QPushButton>(window, "btn_toggle")));
    QVERIFY(top(&widget<QPushButton>(window, "btn_toggle")) <
            top(&widget<QLabel>(window, "lbl_direction")));
    QVERIFY(top(&widget<QLabel>(window, "lbl_direction")) <
            top(&widget<QLabel>(window, "lbl_tracking")));
    QVERIFY(top(&widget<QLabel>(window, "lbl_tracking")) <
            top(&widget<QLabel>(window, "lbl_slew_name")));
    QVERIFY(top(&widget<QLabel>(window, "lbl_slew_name")) < top(help));
    // The help is the lowest item, so its bottom edge shows whether everything fits: in a window
    // 640 high, a help text 80 high may start at 560 at the latest.
    QVERIFY(top(help) + help->height() <= window.height());

    // A selected tab shows its title in bold; the tab is wide enough for it and the padding.
    QFont bold = tabs->tabBar()->font();
    // Changes a copy of the font, not the tab bar's own.
    bold.setBold(true);
    for (int i = 0; i < tabs->count(); ++i) {
        // Twenty pixels of padding on each side: a title 50 pixels wide in bold needs a tab of at
        // least 90. All tabs are measured in bold, since any of them can be the selected one.
        const int needed = QFontMetrics(bold).horizontalAdvance(tabs->tabText(i)) + 2 * 20;
        QVERIFY2(tabs->tabBar()->tabRect(i).width() >= needed, qPrintable(tabs->tabText(i)));
    }
}

void WindowStartupTest::about_tab() {
    ScratchWorkingDirectory directory;
    EkosProxyGUI window(quiet_facts());
    auto* tabs = qobject_cast<QTabWidget*>(window.centralWidget());
    window.show();
    // The page creates its labels in its first show event, so the tab has to be opened before
    // anything on it can be found.
    tabs->setCurrentIndex(2);
    QWidget& about = *tabs->widget(2);

    QLabel* title = label_with_text(about, QStringLiteral("Corvalen"));
    QVERIFY(title);
    QCOMPARE(title->alignment(), Qt::AlignCenter);
    QCOMPARE(title->styleSheet(),
             QStringLiteral("font-size: 22px; font-weight: bold; color: #89b4fa;"));

    auto* information = about.findChild<QGroupBox*>();
    QVERIFY(information);
    QCOMPARE(information->title(), QStringLiteral("Information"));
    // Searched inside the group box, so that neither the page's title nor the licence label can be
    // picked up.
    auto* text = information->findChild<QLabel*>();
    QVERIFY(text);
    QVERIFY(text->wordWrap());
    QCOMPARE(text->textFormat(), Qt::RichText);
    // What the program does and on what, in the words of the system it runs on: nothing
    // that it does not do (no other system, no other driver).
    const QString fixed = QStringLiteral(
        "<b>Corvalen</b> is a simple utility for KStars/Ekos that moves an astronomical mount "
        "with a spare mouse, on Linux.<br><br>It reads the selected mouse through the kernel's "
        "evdev interface and grabs it exclusively, so that this mouse no longer moves the "
        "pointer while the touchpad and any other mouse stay free for regular use. Its buttons "
        "and wheel become commands to the mount's driver on an INDI server.<br><br>• Manual "
        "movement in 4 directions (N, S, E, W)<br>• Toggle tracking on/off with a single "
        "click<br>• Lock against bumps: hold the wheel button for 2 s<br>• Adjust Slew Rate "
        "using the scroll wheel<br>• Automatic configuration saving<br><br>");
    for (const char* untrue : {"Windows", "Interception"})
        QVERIFY2(!text->text().contains(QLatin1String(untrue)), untrue);
    QVERIFY(text->text().startsWith(fixed));
    // What follows the fixed part. The check before it makes the cut meaningful, and the count
    // below sees only the developer's three bullets, not the five of the feature list.
    const QString developer = text->text().mid(fixed.size());
    QVERIFY(developer.startsWith(QLatin1String("<b>Developer:</b><br><br>")));
    QCOMPARE(developer.count(QStringLiteral("• ")), 3);

    // The licence, as LICENSE, the package's copyright file and the AppStream data name it.
    auto* licence = about.findChild<QLabel*>(QStringLiteral("lbl_licence"));
    QVERIFY(licence);
    // A widget counts as visible only when all its ancestors are, so this also proves that the
    // About tab is open. The macro retries for a while instead of checking once.
    QTRY_VERIFY(licence->isVisible());
    QVERIFY2(licence->text().startsWith(QLatin1String("Licence: GPL-3.0-or-later.")),
             qPrintable(licence->text()));
    QVERIFY(licence->text().contains(
        QLatin1String("GNU General Public License, version 3 or any later version")));
}

void WindowStartupTest::boxes_take_the_window_style() {
    ScratchWorkingDirectory directory;
    EkosProxyGUI window(quiet_facts());
    // A refused start opens a box, read while it is open.
    QColor text_colour;
    QColor button_colour;
    // The colours are copied while the box is open, because its widgets cannot be relied on
    // afterwards. Both variables are declared before the catcher, whose handler refers to them;
    // they start as invalid colours, so a handler that never ran could not pass.
    ModalBoxCatcher catcher([&](QMessageBox& box) {
        // The name Qt itself gives to the text label of a message box.
        auto* text = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        // Style sheet colours reach a widget's palette when it is polished; read earlier, the
        // palette could still hold the defaults.
        text->ensurePolished();
        text_colour = text->palette().color(QPalette::WindowText);
        QAbstractButton* ok = box.buttons().value(0);
        ok->ensurePolished();
        button_colour = ok->palette().color(QPalette::Button);
        return true;
    });
    window.show();
    QTest::mouseClick(&widget<QPushButton>(window, "btn_toggle"), Qt::LeftButton);

    QCOMPARE(catcher.boxes.size(), 1);
    QCOMPARE(text_colour, QColor(QStringLiteral("#000000")));
    QCOMPARE(button_colour, QColor(QStringLiteral("#e0e0e0")));
}

// Defines main, which creates the application and runs the tests. Tests defined below it run too,
// since they are found through the class's slots; the moc file is included because the Q_OBJECT
// class lives in this source file.
QTEST_MAIN(WindowStartupTest)
#include "test_window_startup.moc"

void WindowStartupTest::sounds_follow_the_settings_once_the_window_is_painted_data() {
    QTest::addColumn<bool>("sounds_on");
    QTest::newRow("sounds on") << true;
    QTest::newRow("sounds off") << false;
}

// The sound device waits for the first paint, and then the settings hold.
void WindowStartupTest::sounds_follow_the_settings_once_the_window_is_painted() {
    QFETCH(bool, sounds_on);
    ScratchWorkingDirectory directory;
    Settings settings;
    settings.sounds_on = sounds_on;
    directory.write_config_file(format_settings(settings));
    EkosProxyGUI window(quiet_facts());
    // Muted at first in both rows, even with sounds switched on in the file.
    QVERIFY(window.mount_sounds().muted());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // With sounds on, this waits for the change from muted to not muted. With sounds off it holds
    // at once, as the window started muted.
    QTRY_COMPARE(window.mount_sounds().muted(), !sounds_on);
    // Gives a late change time to show: without the pause, the row with sounds off would pass even
    // if the sounds came on a moment later.
    QTest::qWait(50);
    QCOMPARE(window.mount_sounds().muted(), !sounds_on);
}
