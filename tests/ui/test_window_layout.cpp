// The control tab at the window's fixed 480x640, in each of its states and both looks, with
// the longest texts each line can get: every label's text fits its room by the font's
// metrics, no two widgets are drawn over each other, and the direction's warning is whole.
// Each state is saved beside the test as layout-<state>-<look>.png for a look by eye.

#include "control_fixture.h"
#include "settings/config_file.h"
#include "tests/input/support/fake_input_tree.h"
#include "ui/direction_label.h"
#include "ui/elided_label.h"
#include "ui/night_look.h"
#include "ui/options_page.h"
#include "ui/palette.h"
#include "ui/selectable_note.h"

#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QHelpEvent>
#include <QLayout>
#include <QSpinBox>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextLayout>
#include <QToolTip>
#include <QtTest>
#include <linux/input-event-codes.h>

namespace {

// The longest message a driver's line keeps, as the simulator words its warnings.
const QString LONG_MESSAGE =
    QStringLiteral("[WARNING] Mount is parked. Unpark before issuing any motion/sync commands. ")
        .repeated(4);
// Forty of a letter that is wide in proportional fonts, so the name outgrows its label. The
// LongRateLabel row relies on that: the shown text has to end in an ellipsis while full_text()
// still equals this string.
const QString LONG_RATE = QString(40, QLatin1Char('W'));
// These two are compared with the separate lines that the direction label draws, so neither holds
// a line break. A change in the window's wording must be repeated here.
const QString UNCONFIRMED_HEADLINE = QStringLiteral("Direction: STOP NOT CONFIRMED");
const QString UNCONFIRMED_DETAIL = QStringLiteral("The mount may still be moving. Still trying...");

// Each value runs twice, once per look. A new one needs an entry in every_state_fits_data(),
// without which it never runs, and a case in the switch of every_state_fits(), which has no
// default. UnreadableSettings is AllAtTheirLongest with the settings note on top, so the two share
// most of their steps.
enum class State {
    Idle,
    Controlling,
    Moving,
    Stopping,
    StopNotConfirmed,
    RefusedWhileParked,
    RefusedInTheDriversLongestWords,
    LinkLost,
    LongestDriverMessage,
    LongRateLabel,
    AllAtTheirLongest,
    // All at their longest, under the note for a settings file in a deep folder.
    UnreadableSettings,
    Locked,
    Focusing,
    // The note of a move that went the other way, with its fix at its longest.
    WrongDirection,
    // The link's warning in its longest words, those of a slow stop.
    PoorLink,
};

// The title by which the box callback tells the start-up box from others it may be handed.
const QString SETTINGS_NOT_READ = QStringLiteral("Settings Not Read");

// A settings file deep in a folder of backups, that cannot be read: its note names it and
// its copy, each path longer than a line of the window.
QString write_unreadable_settings(const QTemporaryDir& scratch) {
    // The folder lies below the scratch directory, so it goes when the caller's QTemporaryDir
    // does. The caller therefore has to keep that object alive for as long as a window uses the
    // path.
    const QString folder =
        scratch.path() +
        QStringLiteral("/observatory/settings backups/2026-12-31 before the new mount/corvalen "
                       "as it was on the old laptop in the dome");
    // The result is not looked at here: without the folder the open below fails, and the empty
    // string returned then stops the test at its first check.
    QDir().mkpath(folder);
    QFile file(folder + QStringLiteral("/config.ini"));
    if (!file.open(QIODevice::WriteOnly) || file.write("device_name = before any section\n") < 0)
        return QString();
    // The file object closes, and so flushes, as the function returns; the window that reads the
    // path is created after that.
    return file.fileName();
}

// Names a widget in failure messages, placed relative to the window and not to its parent, so that
// two widgets from different boxes can be compared. A label without an object name at 10,20 reads
// "QLabel at 10,20 460x18".
QString where(const QWidget* widget, const QWidget& window) {
    const QRect rect(widget->mapTo(&window, QPoint()), widget->size());
    return QStringLiteral("%1 at %2,%3 %4x%5")
        .arg(widget->objectName().isEmpty() ? QString::fromLatin1(widget->metaObject()->className())
                                            : widget->objectName())
        .arg(rect.x())
        .arg(rect.y())
        .arg(rect.width())
        .arg(rect.height());
}

// Why `label`'s text does not fit its room, or empty when it does.
QString does_not_fit(const QLabel* label) {
    // The room without frame and margins, in the label's own coordinates; the rectangles compared
    // with it below are in the same ones.
    const QRect room = label->contentsRect();
    // A direction label lays out its own lines, each with its own font, so the plain measurement
    // further down would not match what it draws. What is measured is the line as drawn: a text
    // already shortened with an ellipsis counts as fitting, which is why callers ask cut() as well
    // where nothing may be missing.
    if (const auto* direction = qobject_cast<const DirectionLabel*>(label)) {
        for (const DirectionLabel::Line& line : direction->lines()) {
            const QFontMetrics metrics(line.font);
            if (metrics.horizontalAdvance(line.text) > line.rect.width() ||
                metrics.height() > line.rect.height() || !room.contains(line.rect))
                return QStringLiteral("line \"%1\" does not fit").arg(line.text);
        }
        return QString();
    }
    // A buddy's mnemonic is drawn as an underline, not as its "&".
    const int flags = int(label->alignment()) | (label->wordWrap() ? Qt::TextWordWrap : 0) |
                      (label->buddy() ? Qt::TextShowMnemonic : 0);
    // The room is only the starting point of the measurement: the rectangle returned grows past it
    // when the text is too big. A word-wrapped text grows downwards, an unwrapped one sideways. In
    // a room 200 px wide, an unwrapped text of 250 px gives a rectangle the room does not contain,
    // to the left or the right depending on the alignment.
    const QRect needed = label->fontMetrics().boundingRect(room, flags, label->text());
    if (!room.contains(needed))
        return QStringLiteral("\"%1\" needs %2x%3, has %4x%5")
            .arg(label->text())
            .arg(needed.width())
            .arg(needed.height())
            .arg(room.width())
            .arg(room.height());
    return QString();
}

// The labels, fields and buttons of the control tab that are shown; a drop-down's own line
// edit is part of it.
QList<QWidget*> shown_widgets(QWidget& tab) {
    // The search goes through all depths, so widgets inside group boxes are found too. isVisible()
    // is true only when the ancestors are shown as well: the window must be open with this tab in
    // front, or the list comes back empty.
    QList<QWidget*> shown;
    for (QWidget* child : tab.findChildren<QWidget*>()) {
        if (qobject_cast<QComboBox*>(child->parentWidget()))
            continue;
        // A child that is a window of its own, such as a popup, floats above the tab and takes no
        // room in the layout, so it is left out.
        if ((qobject_cast<QLabel*>(child) || qobject_cast<QLineEdit*>(child) ||
             qobject_cast<QPushButton*>(child) || qobject_cast<QComboBox*>(child) ||
             qobject_cast<QPlainTextEdit*>(child)) &&
            child->isVisible() && !child->isWindow())
            shown << child;
    }
    return shown;
}

// Checks the window's size, then each shown widget alone, then each pair. A failed check in here
// returns from this helper and not from the test that called it: the row is marked as failed, but
// the caller's next statements still run.
void check_layout(EkosProxyGUI& window) {
    auto* tabs = qobject_cast<QTabWidget*>(window.centralWidget());
    QWidget& tab = *tabs->widget(0);
    QCOMPARE(window.size(), QSize(EkosProxyGUI::WINDOW_WIDTH, EkosProxyGUI::WINDOW_HEIGHT));
    const QList<QWidget*> shown = shown_widgets(tab);
    // Keeps the loops below from passing over an empty or nearly empty list, as they would if the
    // tab were hidden or its widgets were renamed out of reach.
    QVERIFY(shown.size() > 10);
    for (QWidget* widget : shown) {
        // Everything is mapped to the window's coordinates first, since widgets with different
        // parents have positions that cannot be compared.
        const QRect rect(widget->mapTo(&window, QPoint()), widget->size());
        QVERIFY2(window.rect().contains(rect), qPrintable(where(widget, window)));
        // Within its box, or it is drawn over the box's edge.
        const QRect parent_rect(widget->parentWidget()->mapTo(&window, QPoint()),
                                widget->parentWidget()->size());
        QVERIFY2(parent_rect.contains(rect), qPrintable(where(widget, window)));
        if (const auto* label = qobject_cast<QLabel*>(widget)) {
            const QString fault = does_not_fit(label);
            QVERIFY2(fault.isEmpty(),
                     qPrintable(where(widget, window) + QLatin1String(": ") + fault));
        }
    }
    // Each pair is looked at once. Neighbours that merely touch pass: a 10 px wide widget at x 0
    // covers 0 to 9, and one at x 10 shares no pixel with it. Nested widgets are not excused here,
    // so a listed widget inside another listed one would be reported.
    for (int i = 0; i < shown.size(); ++i) {
        for (int j = i + 1; j < shown.size(); ++j) {
            const QRect a(shown[i]->mapTo(&window, QPoint()), shown[i]->size());
            const QRect b(shown[j]->mapTo(&window, QPoint()), shown[j]->size());
            QVERIFY2(!a.intersects(b), qPrintable(where(shown[i], window) + QLatin1String(" and ") +
                                                  where(shown[j], window)));
        }
    }
    // The headline of the direction is never cut, whatever it says.
    const auto& direction = static_cast<DirectionLabel&>(widget<QLabel>(window, "lbl_direction"));
    // text() holds the whole message with line breaks, lines() what is drawn. Equal first lines
    // mean that the headline was not shortened.
    QCOMPARE(direction.lines().first().text, direction.text().section(QLatin1Char('\n'), 0, 0));
}

// What the label really draws, line by line, after any shortening; text() would hide a cut from
// the tests that compare these.
QStringList line_texts(const DirectionLabel& label) {
    QStringList texts;
    for (const DirectionLabel::Line& line : label.lines())
        texts << line.text;
    return texts;
}

// The name becomes part of a file name, so data tags used for it have to be valid there: the row
// "idle-day" gives layout-idle-day.png. A picture that cannot be written does not fail the test.
void save_screenshot(EkosProxyGUI& window, const QString& name) {
    window.grab().save(QCoreApplication::applicationDirPath() + QStringLiteral("/layout-") + name +
                       QStringLiteral(".png"));
}

} // namespace

// Lets a State travel through the test table's columns and QFETCH. The macro specialises a Qt
// template and so has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(State)

class WindowLayoutTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test pairs slots by name: it calls the one ending in _data to fill the table, then the
    // other once per row. Renaming one of a pair without the other leaves the test without its
    // rows.
    void every_state_fits_data();
    void every_state_fits();
    void unknown_mount_box_fits_a_small_screen_data();
    void unknown_mount_box_fits_a_small_screen();
    void room_for_one_more_note();
    void offer_to_allow_a_mouse_fits_data();
    void offer_to_allow_a_mouse_fits();
    void options_tab_fits_data();
    void options_tab_fits();
};

void WindowLayoutTest::every_state_fits_data() {
    QTest::addColumn<State>("state");
    QTest::addColumn<bool>("night");
    const QList<QPair<const char*, State>> states{
        {"idle", State::Idle},
        {"controlling", State::Controlling},
        {"moving", State::Moving},
        {"stopping", State::Stopping},
        {"stop-not-confirmed", State::StopNotConfirmed},
        {"refused-while-parked", State::RefusedWhileParked},
        {"refused-in-the-drivers-longest-words", State::RefusedInTheDriversLongestWords},
        {"link-lost", State::LinkLost},
        {"longest-driver-message", State::LongestDriverMessage},
        {"long-rate-label", State::LongRateLabel},
        {"all-at-their-longest", State::AllAtTheirLongest},
        {"unreadable-settings", State::UnreadableSettings},
        {"locked", State::Locked},
        {"focusing", State::Focusing},
        {"wrong-direction", State::WrongDirection},
        {"poor-link", State::PoorLink},
    };
    // Sixteen states in two looks make 32 rows. The tag, such as "poor-link-night", is also the
    // name of the row's screenshot.
    for (const bool night : {false, true}) {
        for (const auto& [name, state] : states) {
            QTest::addRow("%s-%s", name, night ? "night" : "day") << state << night;
        }
    }
}

// Brings the window into one state through the fake server, the fake workers or a direct call, and
// measures it at the end. What several states share stands in blocks before and after the switch,
// so a case may be empty because its work is done elsewhere. Each block waits for its effect to
// show before the next begins; otherwise a late update could replace a text that was just set up.
void WindowLayoutTest::every_state_fits() {
    QFETCH(State, state);
    QFETCH(bool, night);

    // An empty settings path goes to the fixture for the other states; for this one, failing to
    // write the file ends the row at once.
    const bool unreadable = state == State::UnreadableSettings;
    QTemporaryDir scratch;
    const QString settings_path = unreadable ? write_unreadable_settings(scratch) : QString();
    QVERIFY(!unreadable || !settings_path.isEmpty());
    // The settings note's box, as it opens at start-up: in the look, every word readable.
    struct OpenedBox {
        QMessageBox::Icon icon;
        QString text;
        QSize size;
        QStringList faults; // of its labels that do not fit
    };
    // The callback below and the fixture's boxes refer to this list, so it has to be declared
    // before the fixture: locals are destroyed in reverse order.
    QList<OpenedBox> settings_boxes;
    const auto inspect = [&](QMessageBox& box) {
        if (box.windowTitle() != SETTINGS_NOT_READ)
            return true;
        // The box's values are copied while it is open, because the comparisons come later,
        // outside the callback. Checking here with the test macros would not work either: they
        // return nothing, and this callback returns a bool.
        OpenedBox opened{box.icon(), box.text(), box.frameGeometry().size(), {}};
        for (const QLabel* label : box.findChildren<QLabel*>()) {
            if (label->isVisible() && !does_not_fit(label).isEmpty())
                opened.faults << does_not_fit(label);
        }
        settings_boxes << opened;
        return true;
    };
    ControlFixture fixture(inspect, {}, ControlFixture::SAVED_MOUSE, settings_path);
    EkosProxyGUI& window = *fixture.window;
    // Before the first turn of the event loop, in which the start-up box opens.
    window.set_night_mode(night);
    // Geometry and visibility mean something only once the window is on the screen, so nothing is
    // measured before this.
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The labels are looked up as plain QLabel and then cast without a check. That holds only as
    // long as these object names belong to widgets of the types named here.
    auto& direction = static_cast<DirectionLabel&>(widget<QLabel>(window, "lbl_direction"));
    auto& message = static_cast<ElidedLabel&>(widget<QLabel>(window, "lbl_mount_message"));
    auto& rate = static_cast<ElidedLabel&>(widget<QLabel>(window, "lbl_slew_name"));
    // True for two states. The blocks that test it add up: long rate name, parked mount, long
    // driver message, unconfirmed stop and direction note are then on show together.
    const bool longest = state == State::AllAtTheirLongest || unreadable;
    if (unreadable) {
        auto& note = static_cast<ElidedLabel&>(widget<QLabel>(window, "lbl_settings_note"));
        QVERIFY(note.isVisible());
        // The copy keeps the full name and gets a suffix: config.ini becomes
        // config.ini.unreadable.
        const QString copy = settings_path + QStringLiteral(".unreadable");
        QCOMPARE(
            note.full_text(),
            QStringLiteral("Could not read the settings file %1 (line 1: ").arg(settings_path) +
                note.full_text().section(QStringLiteral("(line 1: "), 1).section(')', 0, 0) +
                QStringLiteral("). Corvalen started with its defaults; your file is kept as %1.")
                    .arg(copy));
        // Two lines of it, cut with "…"; every word in the tooltip and, once, in the box.
        QCOMPARE(note.text().count(QLatin1Char('\n')), 1);
        QVERIFY2(note.text().endsWith(QChar(0x2026)), qPrintable(note.text()));
        QCOMPARE(tooltip_as_read(note.toolTip()), note.full_text());
        // The box opens from the event loop and not in the window's constructor, hence the wait.
        // That it does not open a second time is checked at the very end.
        QTRY_COMPARE(settings_boxes.size(), 1);
        QCOMPARE(settings_boxes.first().text, note.full_text());
        const OpenedBox& box = settings_boxes.first();
        QCOMPARE(box.icon, night ? QMessageBox::NoIcon : QMessageBox::Warning);
        // The size includes the window manager's frame, as that takes room on the screen too.
        QVERIFY2(box.size.width() <= 800 && box.size.height() <= 480,
                 qPrintable(QStringLiteral("the box is %1x%2, fits 800x480")
                                .arg(box.size.width())
                                .arg(box.size.height())));
        QVERIFY2(box.faults.isEmpty(), qPrintable(box.faults.join(QLatin1String("; "))));
        // The defaults have neither the mount nor the mouse: the user gives them again.
        widget<QLineEdit>(window, "txt_device_name").setText(ControlFixture::MOUNT);
        // This call creates the worker that last_detect refers to, so the two cannot change
        // places. The path arrives through the event loop and is waited for before control mode is
        // started below.
        window.start_mouse_detection();
        fixture.workers.last_detect->answer(
            [](FakeDetectThread& worker) { emit worker.detected(ControlFixture::SAVED_MOUSE); });
        QTRY_COMPARE(window.mouse_path(), ControlFixture::SAVED_MOUSE);
    }
    // Renamed before the start, so that the session finds the long name from its beginning.
    if (state == State::LongRateLabel || longest)
        fixture.server.relabel(QStringLiteral("TELESCOPE_SLEW_RATE"), QStringLiteral("3x"),
                               LONG_RATE);
    // Idle stays without a session, since its case expects the dashes of a window that knows
    // nothing yet. For the others, a position on show proves that the mount's data has come in
    // before the state is built on it.
    if (state != State::Idle) {
        fixture.start();
        QTRY_VERIFY(widget<QLabel>(window, "lbl_position").text().startsWith("RA "));
    }
    // Both effects are waited for. Were the driver's message about the park still on its way, it
    // could arrive after the long message sent further down and take its place.
    if (state == State::RefusedWhileParked || longest) {
        fixture.server.park(true);
        QTRY_COMPARE(link_state_text(window), QStringLiteral("Mount: PARKED: unpark it first"));
        QTRY_VERIFY(!message.text().isEmpty()); // the driver's word on the park
    }
    switch (state) {
    case State::Idle:
        // Nothing is known before a session has said it.
        QCOMPARE(widget<QLabel>(window, "lbl_tracking").text(), QStringLiteral("Tracking: —"));
        QCOMPARE(rate.text(), QStringLiteral("—"));
        QCOMPARE(link_state_text(window), QStringLiteral("Mount: —"));
        break;
    case State::Controlling:
        fixture.server.set_tracking(true);
        QTRY_COMPARE(widget<QLabel>(window, "lbl_tracking").text(), QStringLiteral("Tracking: ON"));
        break;
    case State::Moving:
        fixture.perform([](MountRequests& mount) { mount.move(Motion::West); });
        QTRY_COMPARE(direction.text(), QStringLiteral("Direction: WEST / LEFT"));
        break;
    // A real stop would be confirmed by the server and the state would pass; called directly, it
    // stays for the measurement.
    case State::Stopping:
        window.show_stop_under_way();
        break;
    // The unconfirmed stop is put up last, over the long words of a tracking failure. The block
    // after the switch then checks that its two lines are whole.
    case State::StopNotConfirmed:
    case State::AllAtTheirLongest:
    case State::UnreadableSettings:
        window.show_tracking_failed(false, LONG_MESSAGE);
        window.show_stop_unconfirmed();
        break;
    case State::RefusedWhileParked:
        fixture.perform([](MountRequests& mount) { mount.move(Motion::South); });
        QTRY_VERIFY(direction.text().startsWith(QStringLiteral("Direction: SOUTH / DOWN REFUSED")));
        // Said in words, not by colour alone.
        QCOMPARE(line_texts(direction),
                 (QStringList{QStringLiteral("Direction: SOUTH / DOWN REFUSED"),
                              QStringLiteral("parked: unpark it first")}));
        break;
    case State::RefusedInTheDriversLongestWords: {
        // Called directly, because the words have to be longer than the line: the message is 75
        // characters four times over, 300 in all.
        window.show_move_failed(QStringLiteral("SOUTH / DOWN"), LONG_MESSAGE);
        // The headline whole; the reason as much as its line holds, all of it in the tooltip.
        const QStringList lines = line_texts(direction);
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines.first(), QStringLiteral("Direction: SOUTH / DOWN REFUSED"));
        QVERIFY2(lines.last().endsWith(QChar(0x2026)), qPrintable(lines.last()));
        QVERIFY(direction.cut());
        // The tooltip is asked for by sending the event that a resting pointer would cause, so no
        // real pointer is needed. It is hidden again afterwards, or it would stay open during the
        // measurement.
        QHelpEvent tip(QEvent::ToolTip, QPoint(1, 1), direction.mapToGlobal(QPoint(1, 1)));
        QApplication::sendEvent(&direction, &tip);
        QTRY_VERIFY(QToolTip::isVisible());
        QCOMPARE(tooltip_as_read(QToolTip::text()).trimmed(), direction.text().trimmed());
        QToolTip::hideText();
        break;
    }
    case State::LinkLost:
        // The refusal is meant to outlast the waits that follow, so the link cannot recover before
        // the layout is measured.
        fixture.server.close_all_and_refuse_for(60000);
        QTRY_VERIFY(widget<QLabel>(window, "lbl_mount").text().startsWith("Link lost"));
        fixture.perform([](MountRequests& mount) { mount.move(Motion::East); });
        QTRY_VERIFY_WITH_TIMEOUT(direction.text().contains(QStringLiteral("FAILED")), 10000);
        break;
    case State::LongestDriverMessage:
        break;
    case State::Locked:
        fixture.perform(
            [](MountRequests& mount) { mount.toggle_lock(std::chrono::steady_clock::now()); });
        QTRY_COMPARE(line_texts(direction),
                     (QStringList{QStringLiteral("LOCKED"), QStringLiteral("Hold the wheel button "
                                                                           "2 s to unlock")}));
        QVERIFY(!direction.cut());
        break;
    case State::Focusing:
        // The move has to be on show first: focusing puts its own headline above the direction,
        // and the check wants both lines, neither of them cut.
        fixture.perform([](MountRequests& mount) { mount.move(Motion::West); });
        QTRY_COMPARE(direction.text(), QStringLiteral("Direction: WEST / LEFT"));
        window.show_focusing(true);
        QCOMPARE(line_texts(direction),
                 (QStringList{QStringLiteral("FOCUS"), QStringLiteral("Direction: WEST / LEFT")}));
        QVERIFY(!direction.cut());
        break;
    case State::WrongDirection:
        break;
    case State::PoorLink: {
        // Only the stop can make it poor here: its limit the least, the round trip's the most.
        auto& options = widget<OptionsPage>(window, "options_page");
        // Both limits are set before the mount moves, so they already apply when the stop is
        // timed.
        options.spin_poor_link_round_trip->setValue(MAX_POOR_LINK_ROUND_TRIP_MS);
        options.spin_poor_link_stop->setValue(MIN_POOR_LINK_STOP_MS);
        fixture.perform([](MountRequests& mount) { mount.move(Motion::West); });
        QTRY_COMPARE(direction.text(), QStringLiteral("Direction: WEST / LEFT"));
        // The replies are slowed only after the move has shown, so the delay falls on the stop's
        // confirmation. It is taken back once the warning is there, and the warning has to outlive
        // that.
        fixture.server.delay_replies(1000);
        fixture.perform([](MountRequests& mount) { mount.stop(); });
        const auto& mount_line = static_cast<ElidedLabel&>(widget<QLabel>(window, "lbl_mount"));
        QTRY_VERIFY_WITH_TIMEOUT(mount_line.text().startsWith(QLatin1String("Poor link")), 20000);
        fixture.server.delay_replies(0);
        // The warning whole on its own line, in the alarm's colour; the state below it.
        const QString warning = mount_line.full_text().section(QLatin1Char('\n'), 0, 0);
        QVERIFY2(warning.startsWith(QLatin1String("Poor link: the last stop took ")) &&
                     warning.endsWith(QLatin1String(" s to be confirmed")),
                 qPrintable(warning));
        // full_text() is the complete text and text() the shown one, so equality here means that
        // the warning's line was not shortened.
        QCOMPARE(mount_line.text().section(QLatin1Char('\n'), 0, 0), warning);
        QVERIFY(mount_line.text()
                    .section(QLatin1Char('\n'), 1)
                    .startsWith(QLatin1String("Mount: ready (")));
        // The same property is compared in the night rows too: it names the style of the day look,
        // whichever look is on.
        QCOMPARE(mount_line.property(DAY_STYLE_PROPERTY).toString(), BAD_LINE_STYLE);
        break;
    }
    case State::LongRateLabel:
        QTRY_COMPARE(rate.full_text(), LONG_RATE);
        // Cut with an ellipsis, the whole of it in the tooltip.
        QVERIFY2(rate.text().endsWith(QChar(0x2026)), qPrintable(rate.text()));
        QCOMPARE(tooltip_as_read(rate.toolTip()), LONG_RATE);
        break;
    }
    if (state == State::LongestDriverMessage || longest) {
        fixture.server.send_message(LONG_MESSAGE);
        // The message is 299 characters without its last space. The line keeps the first 239 and
        // an ellipsis, 240 in all, and even that is too long to show, so the label shortens it
        // again and the tooltip has the 240.
        const QString kept = LONG_MESSAGE.trimmed().left(239) + QChar(0x2026);
        QTRY_COMPARE(message.full_text(), kept);
        QVERIFY2(message.text().endsWith(QChar(0x2026)), qPrintable(message.text()));
        QCOMPARE(tooltip_as_read(message.toolTip()), kept);
    }
    // In the two longest states this comes after the park and the long driver message, so it also
    // shows that neither pushed the warning aside.
    if (state == State::StopNotConfirmed || longest) {
        // The warning wins: whole, whatever else the lines say.
        QCOMPARE(line_texts(direction), (QStringList{UNCONFIRMED_HEADLINE, UNCONFIRMED_DETAIL}));
        QVERIFY(!direction.cut());
    }
    if (state == State::WrongDirection || longest) {
        // The fix's words at their longest: the setting is on, so the button turns it off.
        DirectionMismatch mismatch;
        // The pier side, the fix and the setting have to agree with one another, and server and
        // device with the running session. The checkbox is clicked before the note is shown, so
        // that the window's own setting matches reversal_on.
        mismatch.pier_side = PierSide::West;
        mismatch.fix = DirectionMismatch::Fix::ReverseNorthSouthPierWest;
        mismatch.reversal_on = true;
        mismatch.fix_offered = true;
        mismatch.server = window.mount_link().snapshot().server;
        mismatch.device = ControlFixture::MOUNT;
        window.findChild<QCheckBox*>("chk_reverse_pier_west")->click();
        window.show_direction_mismatch(mismatch);
        QCOMPARE(widget<QLabel>(window, "lbl_direction_note").text(),
                 QStringLiteral("North moved the mount south (pier side reported: West)"));
        QCOMPARE(widget<QPushButton>(window, "btn_fix_direction").text(),
                 QStringLiteral("Stop reversing north-south on pier side West"));
        QVERIFY(widget<QPushButton>(window, "btn_fix_direction").isVisible());
    }
    // Gives pending layout and paint events a turn, so that the sizes measured next are the final
    // ones.
    QTest::qWait(50);
    // The picture is taken after the check and still exists for a failing row, since a failure
    // inside the helper does not end this function.
    check_layout(window);
    save_screenshot(window, QString::fromLatin1(QTest::currentDataTag()));
    // Exactly one start-up box for the unreadable file, over the whole row, and none in the other
    // states.
    QCOMPARE(settings_boxes.size(), unreadable ? 1 : 0);
}

void WindowLayoutTest::unknown_mount_box_fits_a_small_screen_data() {
    QTest::addColumn<bool>("night");
    QTest::newRow("day") << false;
    QTest::newRow("night") << true;
}

// A server with many devices, their names as long as the box shows them: the box lists
// some, says how many more there are, and fits a small screen.
void WindowLayoutTest::unknown_mount_box_fits_a_small_screen() {
    QFETCH(bool, night);
    // With the fixture's own mount the server has 41 devices. The box lists 8, so its text has to
    // say "and 33 more."
    constexpr int OTHER_DEVICES = 40;
    bool inspected = false;
    // Runs while the box is open, the only time its size and labels can be measured. The flag
    // tells the test that this happened, since without a box none of the checks in here would run.
    ControlFixture fixture([&](QMessageBox& box) {
        inspected = true;
        const QSize size = box.frameGeometry().size();
        if (size.width() > 800 || size.height() > 480)
            qWarning("the box is %dx%d", size.width(), size.height());
        // The test macros leave the enclosing function with a plain return, which does not compile
        // in a callback that returns a bool. The inner function without a result, called on the
        // spot, gives them something to leave; the screenshot below is then taken even after a
        // failure.
        [&] {
            QVERIFY2(size.width() <= 800 && size.height() <= 480, "the box fits 800x480");
            QCOMPARE(box.icon(), night ? QMessageBox::NoIcon : QMessageBox::Warning);
            for (const QLabel* label : box.findChildren<QLabel*>()) {
                if (label->isVisible())
                    QVERIFY2(does_not_fit(label).isEmpty(), qPrintable(does_not_fit(label)));
            }
        }();
        box.grab().save(QCoreApplication::applicationDirPath() +
                        QStringLiteral("/layout-unknown-mount-") +
                        QString::fromLatin1(QTest::currentDataTag()) + QStringLiteral(".png"));
        return true;
    });
    // Two digits keep the names equally long, "Camera 07" like "Camera 39". They are added before
    // the start, so that the box finds them when it builds its list.
    for (int i = 0; i < OTHER_DEVICES; ++i)
        fixture.server.add_other_device(
            QStringLiteral("Camera %1 ").arg(i, 2, 10, QLatin1Char('0')) +
            QString(50, QLatin1Char('W')));
    EkosProxyGUI& window = *fixture.window;
    window.set_night_mode(night);
    // A name that no device on the server has, which is what brings the box up.
    widget<QLineEdit>(window, "txt_device_name")
        .setText(QStringLiteral("No Such Mount ") + QString(60, QLatin1Char('W')));
    fixture.click_toggle();
    QTRY_VERIFY_WITH_TIMEOUT(inspected, ControlFixture::START_LIMIT_MS);
    QCOMPARE(fixture.catcher.boxes.size(), 1);
    const QString text = fixture.catcher.boxes.first().text;
    QVERIFY2(text.contains(QStringLiteral("\nand %1 more.").arg(OTHER_DEVICES + 1 - 8)),
             qPrintable(text));
}

// Another note (the settings') can take one more line in the control tab.
void WindowLayoutTest::room_for_one_more_note() {
    // Declared before the window, which looks for config.ini in the working directory: it then
    // starts in a scratch folder and is gone before the folder is.
    ScratchWorkingDirectory directory;
    EkosProxyGUI window(quiet_facts());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QWidget& tab = *qobject_cast<QTabWidget*>(window.centralWidget())->widget(0);
    QFont note = tab.font();
    note.setPixelSize(11);
    // One more line costs its height and one more gap of the layout. With a minimum of 560, a line
    // of 14 and a gap of 6, for example, the tab would have to be at least 580 px high.
    const int needed = tab.layout()->minimumSize().height() + QFontMetrics(note).height() +
                       tab.layout()->spacing();
    qInfo("the control tab needs %d px with one more note line, of %d", needed, tab.height());
    QVERIFY2(needed <= tab.height(),
             qPrintable(QStringLiteral("%1 needed, %2 there").arg(needed).arg(tab.height())));
}

void WindowLayoutTest::offer_to_allow_a_mouse_fits_data() {
    QTest::addColumn<bool>("night");
    QTest::addColumn<bool>("command");    // the note shows the command to type
    QTest::addColumn<bool>("unreadable"); // the settings note above it all
    // Three rows for each look, six in all: the offer, the command, and the command below the
    // settings note. The last is the tightest, as two notes then share the tab.
    for (const bool night : {false, true}) {
        for (const bool command : {false, true}) {
            QTest::addRow("%s-%s", command ? "command" : "offer", night ? "night" : "day")
                << night << command << false;
        }
        QTest::addRow("command-unreadable-settings-%s", night ? "night" : "day")
            << night << true << true;
    }
}

// In place of the selection, with the longest name a device gives itself and a by-id link as
// long as udev makes them: the command to type shows whole in the note's lines.
void WindowLayoutTest::offer_to_allow_a_mouse_fits() {
    QFETCH(bool, night);
    QFETCH(bool, command);
    QFETCH(bool, unreadable);
    ScratchWorkingDirectory directory;
    if (unreadable)
        directory.write_config_file("device_name = before any section\n");
    FakeInputTree tree;
    const QString link = tree.add(
        QStringLiteral("event5"), QStringLiteral("Logitech ") + QString(70, QLatin1Char('W')),
        key_bitmap_of({BTN_LEFT, BTN_RIGHT}),
        QStringLiteral("by-id/usb-Logitech_USB_Receiver_Wireless_Mouse_and_Keyboard_Combo_"
                       "0123456789AB-if01-event-mouse"));
    // Guards the test's own premise: with a shorter link the note would fit easily and the row
    // would prove little.
    QVERIFY(link.size() >= 100);
    PlatformFacts facts = no_mouse_readable(tree.sys(), tree.dev());
    facts.allow_mouse_program = QStringLiteral("/usr/local/sbin/corvalen-allow-mouse");
    ModalBoxCatcher catcher;
    EkosProxyGUI window(facts);
    window.set_night_mode(night);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(widget<QWidget>(window, "mouse_access").isVisible());
    const auto& note = widget<SelectableNote>(window, "txt_allow_mouse_note");
    // With the device's node gone, the click ends with the note showing the command to type, whose
    // last part is the link. The offer rows leave the button alone.
    if (command) {
        QVERIFY(QFile::remove(tree.dev() + QStringLiteral("/event5")));
        QTest::mouseClick(&widget<QPushButton>(window, "btn_allow_mouse"), Qt::LeftButton);
        QVERIFY2(note.note().endsWith(link), qPrintable(note.note()));
    }
    QTest::qWait(50);
    // Taken before the checks, because a failing one here leaves the test at once and there would
    // be no picture of the fault.
    save_screenshot(window,
                    QStringLiteral("mouse-access-") + QString::fromLatin1(QTest::currentDataTag()));
    // Nothing squeezed below its height, the settings' note above included.
    QWidget& tab = *qobject_cast<QTabWidget*>(window.centralWidget())->widget(0);
    // A layout that gets less than its minimum squeezes its widgets together, which the comparison
    // of rectangles alone might not show.
    QVERIFY2(tab.layout()->minimumSize().height() <= tab.height(),
             qPrintable(QStringLiteral("%1 px needed, %2 there")
                            .arg(tab.layout()->minimumSize().height())
                            .arg(tab.height())));
    check_layout(window);
    // Counts lines after wrapping: a block is one paragraph, and its layout knows how many lines
    // it was broken into.
    int lines = 0;
    for (QTextBlock block = note.document()->begin(); block.isValid(); block = block.next())
        lines += block.layout()->lineCount();
    // The note must show whole without scrolling: 5 lines of 14 px need 70 px of the viewport. A
    // count of zero would mean that the text was not laid out yet, and would pass the comparison
    // unnoticed.
    QVERIFY2(
        lines > 0 && lines * note.fontMetrics().lineSpacing() <= note.viewport()->height(),
        qPrintable(QStringLiteral("%1 lines in %2 px").arg(lines).arg(note.viewport()->height())));
}

void WindowLayoutTest::options_tab_fits_data() {
    QTest::addColumn<bool>("night");
    QTest::newRow("day") << false;
    QTest::newRow("night") << true;
}

// Every option, each one added beside the others, at the window's fixed size: none squeezed
// below the height it needs, none over another, each inside the window.
void WindowLayoutTest::options_tab_fits() {
    QFETCH(bool, night);
    ScratchWorkingDirectory directory;
    EkosProxyGUI window(quiet_facts());
    window.set_night_mode(night);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto* tabs = qobject_cast<QTabWidget*>(window.centralWidget());
    // The page has to be in front before its widgets are collected, since those of a hidden tab do
    // not count as visible.
    tabs->setCurrentWidget(&widget<QWidget>(window, "options_page"));
    QWidget& page = *tabs->currentWidget();
    QList<QWidget*> shown;
    for (QWidget* child : page.findChildren<QWidget*>()) {
        if ((qobject_cast<QLabel*>(child) || qobject_cast<QAbstractButton*>(child) ||
             qobject_cast<QAbstractSpinBox*>(child) || qobject_cast<QAbstractSlider*>(child) ||
             qobject_cast<QComboBox*>(child)) &&
            child->isVisible())
            shown << child;
    }
    QVERIFY(shown.size() > 10);
    for (QWidget* option : shown) {
        const QRect rect(option->mapTo(&window, QPoint()), option->size());
        QVERIFY2(window.rect().contains(rect), qPrintable(where(option, window)));
        // A widget can lie inside the window and clear of its neighbours and still be pressed
        // flatter than its content needs; the rectangles alone do not tell.
        QVERIFY2(option->height() >= option->minimumSizeHint().height(),
                 qPrintable(where(option, window) + QStringLiteral(": squeezed below %1 px")
                                                        .arg(option->minimumSizeHint().height())));
        if (const auto* label = qobject_cast<QLabel*>(option)) {
            const QString fault = does_not_fit(label);
            QVERIFY2(fault.isEmpty(),
                     qPrintable(where(option, window) + QLatin1String(": ") + fault));
        }
    }
    for (int i = 0; i < shown.size(); ++i) {
        for (int j = i + 1; j < shown.size(); ++j) {
            const QRect a(shown[i]->mapTo(&window, QPoint()), shown[i]->size());
            const QRect b(shown[j]->mapTo(&window, QPoint()), shown[j]->size());
            // A widget inside another covers part of it by nature, so such pairs are passed over;
            // check_layout() makes no such exception.
            if (shown[i]->isAncestorOf(shown[j]) || shown[j]->isAncestorOf(shown[i]))
                continue;
            QVERIFY2(!a.intersects(b), qPrintable(where(shown[i], window) + QLatin1String(" and ") +
                                                  where(shown[j], window)));
        }
    }
    save_screenshot(window, QStringLiteral("options-") + (night ? "night" : "day"));
}

// Supplies main() with an application object and runs the class's slots. The class is defined in a
// source file, not a header, so its generated meta-object code has to be included after it.
QTEST_MAIN(WindowLayoutTest)
#include "test_window_layout.moc"
