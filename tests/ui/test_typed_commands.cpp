// The commands the window asks the user to type: pasted into a shell as they are, each
// word reaches the program whole, whatever a path holds.

#include "tests/support/process/test_process.h"
#include "ui/typed_commands.h"

#include <QProcess>
#include <QtTest>

namespace {

// The words a POSIX shell makes of `command`, as a program run by it receives them.
QStringList words_of(const QString& command) {
    TestProcess shell;
    shell.start(QStringLiteral("/bin/sh"),
                {QStringLiteral("-c"),
                 QStringLiteral("set -- %1; for w in \"$@\"; do printf '%s\\n' \"$w\"; done")
                     .arg(command)});
    if (!shell.waitForFinished(10000))
        return {QStringLiteral("(the shell did not end)")};
    return QString::fromUtf8(shell.readAllStandardOutput())
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace

class TypedCommandsTest : public QObject {
    Q_OBJECT

private slots:
    void each_word_arrives_whole_data();
    void each_word_arrives_whole();
    void start_command_on_each_session();
};

void TypedCommandsTest::each_word_arrives_whole_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("quoted");
    QTest::newRow("a by-id link") << "/dev/input/by-id/usb-Logitech_USB_Optical_Mouse-event-mouse"
                                  << false;
    QTest::newRow("a by-path link, colons and all")
        << "/dev/input/by-path/pci-0000:00:14.0-usb-0:2:1.0-event-mouse" << false;
    // udev writes what a name may not hold as "\x20" and the like.
    QTest::newRow("udev's escapes") << "/dev/input/by-id/usb-Acme\\x20Mouse-event-mouse" << true;
    QTest::newRow("a space") << "/home/ann/corvalen build/sbin/corvalen-allow-mouse" << true;
    QTest::newRow("a quote of its own")
        << "/home/o'neil/corvalen/sbin/corvalen-allow-mouse" << true;
    QTest::newRow("what a shell would expand or run") << "/opt/$HOME/`id`/$(id);*?[a]" << true;
    QTest::newRow("a leading tilde") << "~/corvalen" << true;
}

void TypedCommandsTest::each_word_arrives_whole() {
    QFETCH(QString, path);
    QFETCH(bool, quoted);
    QCOMPARE(shell_word(path) != path, quoted);
    QCOMPARE(words_of(sudo_allow_mouse_command(path, path)),
             (QStringList{QStringLiteral("sudo"), path, path}));
}

void TypedCommandsTest::start_command_on_each_session() {
    QCOMPARE(sudo_start_command(QStringLiteral("/usr/bin/corvalen"), false),
             QStringLiteral("sudo /usr/bin/corvalen"));
    QCOMPARE(sudo_start_command(QStringLiteral("/usr/bin/corvalen"), true),
             QStringLiteral("sudo --preserve-env=WAYLAND_DISPLAY,XDG_RUNTIME_DIR /usr/bin/corvalen "
                            "-platform wayland"));
    QCOMPARE(words_of(sudo_start_command(QStringLiteral("/opt/my corvalen/corvalen"), true)),
             (QStringList{"sudo", "--preserve-env=WAYLAND_DISPLAY,XDG_RUNTIME_DIR",
                          "/opt/my corvalen/corvalen", "-platform", "wayland"}));
}

QTEST_GUILESS_MAIN(TypedCommandsTest)
#include "test_typed_commands.moc"
#include "tests/support/process/test_process.h"
