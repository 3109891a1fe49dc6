// What the program says when its window cannot be opened: the display Qt tried, named as
// the environment names it, and the way out that fits what failed, sudo's part included.

#include "app/display_failure.h"

#include <QtTest>

// Lets QTest keep a DisplayAttempt in a table column and QFETCH read it back; it has to stand
// before both uses.
Q_DECLARE_METATYPE(DisplayAttempt)

class DisplayFailureTest : public QObject {
    Q_OBJECT

private slots:
    void advice_data();
    void advice();
};

void DisplayFailureTest::advice_data() {
    QTest::addColumn<DisplayAttempt>("attempt");
    QTest::addColumn<QString>("advice"); // its beginning

    // Fills the fields in the order DisplayAttempt declares them. The sudo flags default to false,
    // so a row that leaves them out describes a plain start by the user.
    const auto attempt = [](QString platform, bool missing, QString display, QString wayland,
                            bool sudo = false, bool sudo_user_on_wayland = false) {
        return DisplayAttempt{platform, missing, display, wayland, sudo, sudo_user_on_wayland};
    };
    QTest::newRow("nothing named") << attempt("xcb", false, "", "")
                                   << "No display is named: DISPLAY and WAYLAND_DISPLAY are unset.";
    QTest::newRow("an X display that does not answer")
        << attempt("xcb", false, ":5", "") << "The X display \":5\" (DISPLAY) could not be reached";
    QTest::newRow("a Wayland session, Qt on X11")
        << attempt("xcb", false, "", "wayland-0")
        << "Qt looked for an X display, and DISPLAY is unset; WAYLAND_DISPLAY names the Wayland "
           "display \"wayland-0\": start Corvalen with -platform wayland.";
    // Both displays are named here, yet the missing plugin decides the advice: no display could be
    // reached without it.
    QTest::newRow("Wayland asked for, its plugin not installed")
        << attempt("wayland", true, ":0", "wayland-0")
        << "Qt's Wayland platform is not installed: install the package qtwayland5";
    QTest::newRow("another plugin not installed")
        << attempt("eglfs", true, ":0", "") << "Qt has no platform plugin \"eglfs\"";
    QTest::newRow("a Wayland display that does not answer")
        << attempt("wayland", false, "", "wayland-1")
        << "The Wayland display \"wayland-1\" (WAYLAND_DISPLAY) could not be reached";
    // DISPLAY is set but does not count, because the Wayland platform was the one asked for.
    QTest::newRow("Wayland asked for, no display named")
        << attempt("wayland", false, ":0", "") << "Qt's Wayland platform found no display";
    // sudo keeps DISPLAY and drops the rest; Xwayland refuses root.
    QTest::newRow("sudo on a Wayland desktop, Xwayland refusing root")
        << attempt("xcb", false, ":0", "", true, true)
        << "Run through sudo on a Wayland desktop, it reached no display: sudo keeps DISPLAY but "
           "drops WAYLAND_DISPLAY and XDG_RUNTIME_DIR, and the desktop's X server (Xwayland) "
           "refuses root. Start it as 'sudo --preserve-env=WAYLAND_DISPLAY,XDG_RUNTIME_DIR "
           "corvalen -platform wayland'";
    // With DISPLAY gone as well, the advice must still blame sudo; the row pins just the opening
    // words it shares with the row above.
    QTest::newRow("sudo on a Wayland desktop without Xwayland")
        << attempt("xcb", false, "", "", true, true) << "Run through sudo on a Wayland desktop";
    // Both sudo flags are set, but WAYLAND_DISPLAY survived, so the expected text is the same kind
    // as for a user without sudo.
    QTest::newRow("sudo with the Wayland display kept: not sudo's fault")
        << attempt("wayland", false, "", "wayland-0", true, true)
        << "The Wayland display \"wayland-0\" (WAYLAND_DISPLAY) could not be reached";
    // The second flag is false: the user's desktop is not Wayland, so the advice names the X
    // display and suggests no change of platform.
    QTest::newRow("sudo on X11, the X display refusing root")
        << attempt("xcb", false, ":0", "", true, false)
        << "Run through sudo, it could not use the X display \":0\" (DISPLAY), which may refuse "
           "root";
    // An empty platform name must not end up as a complaint about a plugin called "".
    QTest::newRow("no plugin named at all") << attempt("", false, "", "") << "No display is named";
}

void DisplayFailureTest::advice() {
    QFETCH(DisplayAttempt, attempt);
    QFETCH(QString, advice);
    const QString said = display_failure_advice(attempt);
    // Compares the beginning, so the rest of the advice can be reworded freely; a failure prints
    // the whole text.
    QVERIFY2(said.startsWith(advice), qPrintable(said));
    // One line, after Qt's own.
    QVERIFY(!said.contains(QLatin1Char('\n')));
}

// Makes no application object, and so needs no display: the attempt is handed over as plain
// values.
QTEST_APPLESS_MAIN(DisplayFailureTest)
#include "test_display_failure.moc"
