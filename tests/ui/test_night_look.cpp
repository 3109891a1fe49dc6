// The window at night: red on black in every pixel of both of its working tabs, switched
// from the options and by Ctrl+N, kept in the settings, and back to the day look; and the
// direction and the slew rate large in both looks. The two looks are saved as PNG files
// beside the test (window-day.png, window-night.png) for a look by eye.

#include "gui_test_support.h"
#include "settings/config_file.h"
#include "tests/input/support/fake_input_tree.h"

#include <QCheckBox>
#include <QImage>
#include <QMessageBox>
#include <QTabWidget>
#include <QToolTip>
#include <QtTest>
#include <linux/input-event-codes.h>

namespace {

// The most green or blue any pixel may have at night: antialiased edges of red text stay
// pure red, so only stray colour exceeds it.
constexpr int NIGHT_LIMIT = 8;

struct Colour {
    int most_green_or_blue = 0;
    int pixels_over = 0;
};

Colour colour_of(const QImage& image) {
    Colour colour;
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x) {
            const int most = std::max(qGreen(line[x]), qBlue(line[x]));
            colour.most_green_or_blue = std::max(colour.most_green_or_blue, most);
            colour.pixels_over += most > NIGHT_LIMIT ? 1 : 0;
        }
    }
    return colour;
}

QImage grab_tab(EkosProxyGUI& window, int tab) {
    auto* tabs = qobject_cast<QTabWidget*>(window.centralWidget());
    tabs->setCurrentIndex(tab);
    QTest::qWait(50);
    return window.grab().toImage();
}

int font_pixels(const QLabel* label) {
    return QFontInfo(label->font()).pixelSize();
}

} // namespace

class NightLookTest : public QObject {
    Q_OBJECT

private slots:
    void night_is_red_on_black();
    void switched_by_key_and_kept();
    void direction_and_rate_are_large_in_both_looks();
    void every_box_follows_the_night_look_data();
    void every_box_follows_the_night_look();
    void an_open_box_changes_look_with_the_window();
    void tooltips_follow_the_night_look();
    void offer_to_allow_a_mouse_data();
    void offer_to_allow_a_mouse();
};

void NightLookTest::night_is_red_on_black() {
    ScratchWorkingDirectory directory;
    directory.write_config_file(
        config_text(QStringLiteral("EQ6"), QStringLiteral("/dev/input/event5")));
    EkosProxyGUI window(quiet_facts());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    // By day the window has colour: the check below would see it.
    const QImage day = grab_tab(window, 0);
    QVERIFY(colour_of(day).pixels_over > 1000);
    day.save(QCoreApplication::applicationDirPath() + QStringLiteral("/window-day.png"));

    widget<QCheckBox>(window, "chk_night_mode").click();
    QVERIFY(window.night_mode());
    // Some of what the mount says, in the colours of the day look: red at night too.
    window.show_tracking_failed(true, QStringLiteral("parked: unpark it first"));
    window.show_move_failed(QStringLiteral("WEST / LEFT"), QStringLiteral("parked"));
    for (const int tab : {0, 1, 2}) {
        const QImage night = grab_tab(window, tab);
        night.save(QCoreApplication::applicationDirPath() +
                   QStringList{"/window-night.png", "/window-night-options.png",
                               "/window-night-about.png"}[tab]);
        const Colour colour = colour_of(night);
        QVERIFY2(colour.pixels_over == 0,
                 qPrintable(QStringLiteral("tab %1: %2 pixels over, up to %3")
                                .arg(tab)
                                .arg(colour.pixels_over)
                                .arg(colour.most_green_or_blue)));
    }
}

void NightLookTest::switched_by_key_and_kept() {
    ScratchWorkingDirectory directory;
    {
        EkosProxyGUI window(quiet_facts());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // With the focus in a field, where a plain key would be typed.
        widget<QLineEdit>(window, "txt_device_name").setFocus();
        QTest::keyClick(&window, Qt::Key_N, Qt::ControlModifier);
        QVERIFY(window.night_mode());
        QVERIFY(widget<QCheckBox>(window, "chk_night_mode").isChecked());
        QCOMPARE(widget<QLineEdit>(window, "txt_device_name").text(),
                 QStringLiteral("Skywatcher Alt-Az"));
        window.wait_for_saved_settings();
        QVERIFY(directory.config_file().contains("night_mode = yes"));
    }
    // The next start comes up at night, and the key brings the day back.
    EkosProxyGUI window(quiet_facts());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(window.night_mode());
    QCOMPARE(colour_of(grab_tab(window, 0)).pixels_over, 0);
    QTest::keyClick(&window, Qt::Key_N, Qt::ControlModifier);
    QVERIFY(!window.night_mode());
    QVERIFY(colour_of(grab_tab(window, 0)).pixels_over > 1000);
    window.wait_for_saved_settings();
    QVERIFY(directory.config_file().contains("night_mode = no"));
}

void NightLookTest::direction_and_rate_are_large_in_both_looks() {
    ScratchWorkingDirectory directory;
    EkosProxyGUI window(quiet_facts());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    for (const bool night : {false, true}) {
        window.set_night_mode(night);
        // Twice the window's ordinary text, or near it: read from a metre away.
        QVERIFY(font_pixels(&widget<QLabel>(window, "lbl_direction")) >= 24);
        QVERIFY(font_pixels(&widget<QLabel>(window, "lbl_slew_name")) >= 20);
        QVERIFY(widget<QLabel>(window, "lbl_direction").font().bold());
    }
}

void NightLookTest::every_box_follows_the_night_look_data() {
    QTest::addColumn<bool>("modal");
    QTest::newRow("a box that waits for its answer") << true;
    // Shown with open(), not exec(): the box that once kept its bright icon at night.
    QTest::newRow("the settings not saved, which does not wait") << false;
}

// No box shows a bright icon or a colour other than red at night.
void NightLookTest::every_box_follows_the_night_look() {
    QFETCH(bool, modal);
    ScratchWorkingDirectory directory;
    directory.write_config_file(
        config_text(QStringLiteral("EQ6"), QStringLiteral("/dev/input/event5")));
    QImage seen;
    QMessageBox::Icon icon = QMessageBox::Warning;
    ModalBoxCatcher catcher([&](QMessageBox& box) {
        icon = box.icon();
        seen = box.grab().toImage();
        return true;
    });
    EkosProxyGUI window(quiet_facts());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.set_night_mode(true);
    window.wait_for_saved_settings();
    if (modal) {
        widget<QLineEdit>(window, "txt_device_name").clear();
        window.toggle_control_mode(); // "Please enter a valid INDI mount name!"
    } else {
        window.show_settings_not_saved(QStringLiteral("Could not save the settings to x: why"));
    }
    QTRY_VERIFY(!seen.isNull());
    QCOMPARE(icon, QMessageBox::NoIcon);
    const Colour colour = colour_of(seen);
    QVERIFY2(colour.pixels_over == 0, qPrintable(QStringLiteral("%1 pixels over, up to %2")
                                                     .arg(colour.pixels_over)
                                                     .arg(colour.most_green_or_blue)));
}

// The settings note's box opens at start-up and may stay open while the user turns the night
// on (Ctrl+N): it loses its bright icon then, and gets it back by day.
void NightLookTest::an_open_box_changes_look_with_the_window() {
    ScratchWorkingDirectory directory;
    directory.write_config_file("device_name = EQ6\n[Settings]\n");
    EkosProxyGUI window(quiet_facts());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QMessageBox* box = nullptr;
    QTRY_VERIFY((box = window.findChild<QMessageBox*>()) && box->isVisible());
    QCOMPARE(box->windowTitle(), QStringLiteral("Settings Not Read"));
    QCOMPARE(box->icon(), QMessageBox::Warning);

    window.set_night_mode(true);
    QCOMPARE(box->icon(), QMessageBox::NoIcon);
    const Colour colour = colour_of(box->grab().toImage());
    QVERIFY2(colour.pixels_over == 0, qPrintable(QStringLiteral("%1 pixels over, up to %2")
                                                     .arg(colour.pixels_over)
                                                     .arg(colour.most_green_or_blue)));
    window.set_night_mode(false);
    QCOMPARE(box->icon(), QMessageBox::Warning);
    window.wait_for_saved_settings();
}

// A tooltip is a window of its own: at night it must not light up the observer's eye.
void NightLookTest::tooltips_follow_the_night_look() {
    ScratchWorkingDirectory directory;
    EkosProxyGUI window(quiet_facts());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto& night_box = widget<QCheckBox>(window, "chk_night_mode");
    const auto tooltip_colour = [&] {
        QToolTip::showText(night_box.mapToGlobal(QPoint(2, 2)),
                           QStringLiteral("Red on black at night"), &night_box);
        QWidget* tip = nullptr;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->inherits("QTipLabel") && top->isVisible())
                tip = top;
        const Colour colour = tip ? colour_of(tip->grab().toImage()) : Colour{};
        QToolTip::hideText();
        return tip ? colour.pixels_over : -1;
    };

    night_box.click();
    QVERIFY(window.night_mode());
    QCOMPARE(tooltip_colour(), 0);
    night_box.click();
    QVERIFY(!window.night_mode());
    QVERIFY(tooltip_colour() > 0);
}

void NightLookTest::offer_to_allow_a_mouse_data() {
    QTest::addColumn<bool>("started_at_night");
    QTest::newRow("started at night") << true;
    QTest::newRow("turned to night") << false;
}

// The chooser, its button and the note with a command to type, red at night too.
void NightLookTest::offer_to_allow_a_mouse() {
    QFETCH(bool, started_at_night);
    ScratchWorkingDirectory directory;
    Settings settings;
    settings.device_name = QStringLiteral("EQ6");
    settings.night_mode = started_at_night;
    directory.write_config_file(format_settings(settings));
    FakeInputTree tree;
    tree.add(QStringLiteral("event5"), QStringLiteral("Logitech USB Optical Mouse"),
             key_bitmap_of({BTN_LEFT, BTN_RIGHT}),
             QStringLiteral("by-id/usb-Logitech_USB_Optical_Mouse-event-mouse"));
    EkosProxyGUI window(no_mouse_readable(tree.sys(), tree.dev()));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(QFile::remove(tree.dev() + QStringLiteral("/event5")));
    widget<QPushButton>(window, "btn_allow_mouse").click(); // no pkexec: the command
    window.set_night_mode(true);
    QVERIFY(widget<QWidget>(window, "mouse_access").isVisible());

    const QImage night = grab_tab(window, 0);
    night.save(QCoreApplication::applicationDirPath() + QStringLiteral("/window-night-") +
               QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-') +
               QStringLiteral(".png"));
    const Colour colour = colour_of(night);
    QVERIFY2(colour.pixels_over == 0, qPrintable(QStringLiteral("%1 pixels over, up to %2")
                                                     .arg(colour.pixels_over)
                                                     .arg(colour.most_green_or_blue)));
}

QTEST_MAIN(NightLookTest)
#include "test_night_look.moc"
