// The Options tab's motion options and the mouse buttons' actions: reached from the keyboard
// by their mnemonics, shown as the settings file has them, kept there when changed, and the
// buttons' given to the capture worker at its start and at once while it runs.

#include "control_fixture.h"
#include "gui_test_support.h"
#include "settings/config_file.h"
#include "ui/options_page.h"

#include <QCheckBox>
#include <QComboBox>
#include <QSpinBox>
#include <QTabWidget>
#include <QtTest>

namespace {

// Needed before the first mnemonic: Qt does not deliver a shortcut to a widget on a hidden tab, so
// the options cannot be reached from another one.
void show_options_tab(EkosProxyGUI& window) {
    auto* tabs = window.findChild<QTabWidget*>();
    QVERIFY(tabs);
    tabs->setCurrentWidget(&widget<OptionsPage>(window, "options_page"));
}

// Alt and `letter`, then, for a spin box that takes the focus, `digits` typed over its value.
void set_by_keyboard(EkosProxyGUI& window, Qt::Key letter, const QString& digits = QString()) {
    // The key goes to the window, not to the option, so the mnemonic itself is under test: it
    // clicks a check box, or moves the focus to the field its label belongs to.
    QTest::keyClick(&window, letter, Qt::AltModifier);
    if (digits.isEmpty())
        return;
    // The digits go to whatever the mnemonic focused. A mnemonic that leads to the wrong field
    // therefore shows up in the caller's checks as an option left unchanged.
    QWidget* field = QApplication::focusWidget();
    QVERIFY(field);
    // Selects the old value so that the digits replace it: 500 typed over 1000 gives 500, not a
    // mix of the two.
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(field, digits);
}

} // namespace

// The tests share one shape: check the defaults in a fresh directory, change options by keyboard,
// read the settings file, then build a second window that has to show the same values.
class MotionOptionsPageTest : public QObject {
    Q_OBJECT

private slots:
    void set_by_keyboard_and_kept();
    void acceleration_set_by_keyboard_and_kept();
    void lock_after_is_off_until_chosen();
    void poor_link_options_set_by_keyboard_and_kept();
    void button_actions_set_kept_and_given_to_the_worker();
};

void MotionOptionsPageTest::set_by_keyboard_and_kept() {
    // Declared outside the inner block so that it outlives the first window: the second one finds
    // the file the first one saved.
    ScratchWorkingDirectory directory;
    {
        // This window is gone at the end of the block, so the second can have the values only from
        // the file.
        EkosProxyGUI window(quiet_facts());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        OptionsPage* page = &widget<OptionsPage>(window, "options_page");
        // As a settings file without them has it.
        QVERIFY(!page->chk_reverse_north_south->isChecked());
        QCOMPARE(page->spin_move_limit->value(), 120);
        QCOMPARE(page->spin_guide_pulse->value(), 1000);
        for (QWidget* option : std::initializer_list<QWidget*>{
                 page->chk_reverse_north_south, page->chk_reverse_west_east,
                 page->chk_reverse_pier_east, page->chk_reverse_pier_west, page->spin_move_limit,
                 page->spin_guide_pulse}) {
            // The object name has to lead back to this very widget; if two options shared a name,
            // the search would return the same one for both.
            QCOMPARE(page->findChild<QWidget*>(option->objectName()), option);
            // A test of one bit, so a policy that takes the focus by click as well as by Tab
            // passes too.
            QVERIFY(option->focusPolicy() & Qt::TabFocus);
        }

        show_options_tab(window);
        // Two of the four boxes are set, north-south and pier west, and two are left alone, so
        // that a mnemonic or a saved key mixed up with its neighbour's is noticed below.
        set_by_keyboard(window, Qt::Key_N);
        set_by_keyboard(window, Qt::Key_T);
        set_by_keyboard(window, Qt::Key_S, QStringLiteral("0"));
        set_by_keyboard(window, Qt::Key_G, QStringLiteral("500"));
        // A mnemonic clicks its box a moment later, as a button shows the click.
        QTRY_VERIFY(page->chk_reverse_north_south->isChecked());
        QTRY_VERIFY(page->chk_reverse_pier_west->isChecked());
        QVERIFY(!page->chk_reverse_west_east->isChecked());
        QVERIFY(!page->chk_reverse_pier_east->isChecked());
        // Zero stands for no limit: the box shows it as a word, while the file keeps the plain 0.
        QCOMPARE(page->spin_move_limit->text(), QStringLiteral("never"));
        window.wait_for_saved_settings();
        // Parsed from the file's bytes rather than asked of the window, so this checks what was
        // really written. The result is optional and has to be verified before it is used.
        const std::optional<Settings> saved = parse_settings(directory.config_file());
        QVERIFY(saved);
        QVERIFY(saved->reverse_north_south);
        QVERIFY(!saved->reverse_west_east);
        QVERIFY(!saved->reverse_north_south_pier_east);
        QVERIFY(saved->reverse_north_south_pier_west);
        QCOMPARE(saved->move_limit_seconds, 0);
        QCOMPARE(saved->guide_pulse_ms, 500);
    }
    // The next start shows them as they were left.
    EkosProxyGUI window(quiet_facts());
    OptionsPage* page = &widget<OptionsPage>(window, "options_page");
    QVERIFY(page->chk_reverse_north_south->isChecked());
    QVERIFY(page->chk_reverse_pier_west->isChecked());
    QCOMPARE(page->spin_move_limit->value(), 0);
    QCOMPARE(page->spin_guide_pulse->value(), 500);
}

void MotionOptionsPageTest::acceleration_set_by_keyboard_and_kept() {
    ScratchWorkingDirectory directory;
    {
        EkosProxyGUI window(quiet_facts());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        OptionsPage* page = &widget<OptionsPage>(window, "options_page");
        // Off unless asked for, and up to the fastest.
        QCOMPARE(page->spin_accelerate_after->text(), QStringLiteral("never"));
        QCOMPARE(page->spin_accelerate_top->text(), QStringLiteral("the fastest"));
        // With acceleration at "never" a top rate has no effect, so its field is disabled until a
        // time is chosen.
        QVERIFY(!page->spin_accelerate_top->isEnabled());
        for (QSpinBox* option : {page->spin_accelerate_after, page->spin_accelerate_top})
            QVERIFY(option->focusPolicy() & Qt::TabFocus);

        show_options_tab(window);
        // The time comes first: it enables the top rate's field, and the mnemonic U could not
        // focus a disabled one.
        set_by_keyboard(window, Qt::Key_V, QStringLiteral("3"));
        set_by_keyboard(window, Qt::Key_U, QStringLiteral("2"));
        // The unit and the word "rate" belong to the display only; the file gets the bare numbers
        // 3 and 2.
        QCOMPARE(page->spin_accelerate_after->text(), QStringLiteral("3 s"));
        QCOMPARE(page->spin_accelerate_top->text(), QStringLiteral("rate 2"));
        window.wait_for_saved_settings();
        const std::optional<Settings> saved = parse_settings(directory.config_file());
        QVERIFY(saved);
        QCOMPARE(saved->accelerate_after_seconds, 3);
        QCOMPARE(saved->accelerate_top_rate, 2);
    }
    EkosProxyGUI window(quiet_facts());
    OptionsPage* page = &widget<OptionsPage>(window, "options_page");
    QCOMPARE(page->spin_accelerate_after->value(), 3);
    QCOMPARE(page->spin_accelerate_top->value(), 2);
    // The field has to be enabled from the loaded 3 seconds alone, as nobody has changed the time
    // in this window.
    QVERIFY(page->spin_accelerate_top->isEnabled());
}

// The one option here whose zero reads "Off". Typing 15 over that word has to give 15 minutes, in
// the field, in the file and in the next window.
void MotionOptionsPageTest::lock_after_is_off_until_chosen() {
    ScratchWorkingDirectory directory;
    {
        EkosProxyGUI window(quiet_facts());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QSpinBox* spin = widget<OptionsPage>(window, "options_page").spin_lock_after;
        QCOMPARE(spin->value(), 0);
        QCOMPARE(spin->text(), QStringLiteral("Off"));
        QVERIFY(spin->focusPolicy() & Qt::TabFocus);
        show_options_tab(window);
        set_by_keyboard(window, Qt::Key_L, QStringLiteral("15"));
        QCOMPARE(spin->text(), QStringLiteral("15 min"));
        window.wait_for_saved_settings();
        const std::optional<Settings> saved = parse_settings(directory.config_file());
        QVERIFY(saved);
        QCOMPARE(saved->lock_after_minutes, 15);
    }
    EkosProxyGUI window(quiet_facts());
    QCOMPARE(widget<OptionsPage>(window, "options_page").spin_lock_after->value(), 15);
}

// Both thresholds are in milliseconds and have values of their own, 300 and 1000, even while the
// cap is off.
void MotionOptionsPageTest::poor_link_options_set_by_keyboard_and_kept() {
    ScratchWorkingDirectory directory;
    {
        EkosProxyGUI window(quiet_facts());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        OptionsPage* page = &widget<OptionsPage>(window, "options_page");
        QVERIFY(!page->chk_cap_rate_on_poor_link->isChecked());
        QCOMPARE(page->spin_poor_link_round_trip->value(), 300);
        QCOMPARE(page->spin_poor_link_stop->value(), 1000);

        show_options_tab(window);
        // The fixed window has room for every option, these included.
        QVERIFY2(page->minimumSizeHint().height() <= page->height(),
                 qPrintable(QStringLiteral("needs %1, has %2")
                                .arg(page->minimumSizeHint().height())
                                .arg(page->height())));
        // The box may still be unchecked while the two numbers are typed, as its click lands a
        // moment later; its state is therefore polled after them.
        set_by_keyboard(window, Qt::Key_C);
        set_by_keyboard(window, Qt::Key_R, QStringLiteral("450"));
        set_by_keyboard(window, Qt::Key_O, QStringLiteral("2500"));
        QTRY_VERIFY(page->chk_cap_rate_on_poor_link->isChecked());
        QCOMPARE(page->spin_poor_link_round_trip->value(), 450);
        QCOMPARE(page->spin_poor_link_stop->value(), 2500);
        window.wait_for_saved_settings();
        const std::optional<Settings> saved = parse_settings(directory.config_file());
        QVERIFY(saved);
        QVERIFY(saved->cap_rate_on_poor_link);
        QCOMPARE(saved->poor_link_round_trip_ms, 450);
        QCOMPARE(saved->poor_link_stop_ms, 2500);
        // The other options are left as they were.
        QVERIFY(!saved->reverse_north_south);
        // Still the default of 120: typing into this group's fields must not spill into another's.
        QCOMPARE(saved->move_limit_seconds, 120);
    }
    EkosProxyGUI window(quiet_facts());
    OptionsPage* page = &widget<OptionsPage>(window, "options_page");
    QVERIFY(page->chk_cap_rate_on_poor_link->isChecked());
    QCOMPARE(page->spin_poor_link_round_trip->value(), 450);
    QCOMPARE(page->spin_poor_link_stop->value(), 2500);
}

namespace {

// Keeps the order of the box, so a comparison with a full list fails on a missing, an extra or a
// moved item. The key presses below count on that order.
QStringList items_of(const QComboBox& box) {
    QStringList items;
    for (int i = 0; i < box.count(); ++i)
        items << box.itemText(i);
    return items;
}

} // namespace

// Follows the choices along both ways to a worker: handed to one already running, and read from
// the file for one started by a new window.
void MotionOptionsPageTest::button_actions_set_kept_and_given_to_the_worker() {
    // The expected actions, outside the block and empty at first; filled in once the choices are
    // made, then compared with the running worker and again with the next window's.
    ButtonActions given;
    {
        ControlFixture fixture;
        EkosProxyGUI& window = *fixture.window;
        OptionsPage* page = &widget<OptionsPage>(window, "options_page");
        // Nothing until the user chooses; a tilt takes no lock, the double click only the mode.
        for (QComboBox* box :
             {page->cmb_button_side, page->cmb_button_extra, page->cmb_button_forward,
              page->cmb_button_back, page->cmb_wheel_tilt_left, page->cmb_wheel_tilt_right,
              page->cmb_wheel_double_click})
            QCOMPARE(box->currentText(), QStringLiteral("Nothing"));
        // A button can be held down, so its focus and lock entries are held ones; a tilt and a
        // double click offer "Focus mode" instead.
        QCOMPARE(items_of(*page->cmb_button_side),
                 (QStringList{"Nothing", "North", "South", "East", "West", "Focus (held)",
                              "Tracking", "Lock (held 2 s)"}));
        QCOMPARE(
            items_of(*page->cmb_wheel_tilt_left),
            (QStringList{"Nothing", "North", "South", "East", "West", "Focus mode", "Tracking"}));
        QCOMPARE(items_of(*page->cmb_wheel_double_click), (QStringList{"Nothing", "Focus mode"}));
        fixture.start();
        FakeCaptureThread* worker = fixture.workers.last_capture;
        // With nothing chosen, the worker has to hold the same as default-made actions.
        QVERIFY(worker->button_actions() == ButtonActions{});

        // Chosen by keyboard while control mode runs: the worker has them at once.
        show_options_tab(window);
        set_by_keyboard(window, Qt::Key_E);
        QCOMPARE(QApplication::focusWidget(), page->cmb_button_side);
        // One step down from "Nothing" is "North".
        QTest::keyClick(page->cmb_button_side, Qt::Key_Down);
        set_by_keyboard(window, Qt::Key_H);
        QCOMPARE(QApplication::focusWidget(), page->cmb_wheel_tilt_right);
        // Five steps from "Nothing": North, South, East, West, then "Focus mode".
        for (int i = 0; i < 5; ++i)
            QTest::keyClick(page->cmb_wheel_tilt_right, Qt::Key_Down);
        set_by_keyboard(window, Qt::Key_K);
        QTest::keyClick(page->cmb_wheel_double_click, Qt::Key_Down);
        given.side = ButtonAction::North;
        given.tilt_right = ButtonAction::Focus;
        // A yes or no instead of an action, as the double click has just the one choice besides
        // "Nothing".
        given.focus_on_wheel_double_click = true;
        // Compared without polling: the worker must have the actions by the time the key clicks
        // have returned.
        QVERIFY(worker->button_actions() == given);
        window.wait_for_saved_settings();
        const std::optional<Settings> saved = parse_settings(fixture.directory.config_file());
        QVERIFY(saved);
        QCOMPARE(int(saved->button_side), int(ButtonChoice::North));
        QCOMPARE(int(saved->wheel_tilt_right), int(ButtonChoice::Focus));
        QCOMPARE(int(saved->wheel_double_click), int(ButtonChoice::Focus));
        // A choice that was not touched is saved as "Nothing", not as its neighbour's value.
        QCOMPARE(int(saved->button_extra), int(ButtonChoice::Nothing));

        // The next window shows them, and its first worker has them from its start.
        const QByteArray file = fixture.directory.config_file();
        // Control mode is left, and its end waited for, before the window is destroyed.
        fixture.click_toggle();
        QTRY_VERIFY(!window.in_control_mode());
        // The old window goes before the file is put back, so nothing it writes on its way out can
        // replace the copy. From here on `window` and the old `page` refer to destroyed objects,
        // so both are reached afresh through the fixture.
        fixture.window.reset();
        fixture.directory.write_config_file(file);
        // Built on the same worker factory, so `last_capture` goes on to name the worker that this
        // window creates.
        fixture.window = std::make_unique<EkosProxyGUI>(quiet_facts(), fixture.workers.factory());
        // The new window has to be pointed at the fixture's own mount server before control mode
        // is started.
        widget<QLineEdit>(*fixture.window, "txt_port")
            .setText(QString::number(fixture.server.port()));
        fixture.window->show();
        page = &widget<OptionsPage>(*fixture.window, "options_page");
        QCOMPARE(page->cmb_button_side->currentText(), QStringLiteral("North"));
        QCOMPARE(page->cmb_wheel_tilt_right->currentText(), QStringLiteral("Focus mode"));
        QCOMPARE(page->cmb_wheel_double_click->currentText(), QStringLiteral("Focus mode"));
        fixture.start();
        // No option was touched in this window, so the worker can have these actions only from the
        // loaded settings.
        QVERIFY(fixture.workers.last_capture->button_actions() == given);
    }
}

QTEST_MAIN(MotionOptionsPageTest)
#include "test_motion_options_page.moc"
