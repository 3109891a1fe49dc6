// Which settings file Corvalen reads and writes, started from a terminal (config.ini in the
// working directory) and from the desktop entry (its Exec line: the user's configuration
// folder), as app/main.cpp finds it.

#include "app/command_line.h"
#include "settings/config_file.h"
#include "settings/settings_folder.h"
#include "tests/support/environment_variable.h"
#include "tests/ui/gui_test_support.h"

#include <QDir>
#include <QLineEdit>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>
#include <sys/stat.h>

namespace {

// The desktop entry's command, split as a launcher splits it (it has no quotes).
QStringList desktop_command() {
    // DESKTOP_ENTRY is a path set by the build. A missing file or Exec line ends the whole run,
    // since the desktop rows would have no command to test.
    QFile entry(QStringLiteral(DESKTOP_ENTRY));
    if (!entry.open(QIODevice::ReadOnly | QIODevice::Text))
        qFatal("cannot read %s", DESKTOP_ENTRY);
    for (const QByteArray& line : entry.readAll().split('\n')) {
        // Takes the first such line and drops the five characters of "Exec=": "Exec=a  b" gives
        // "a" and "b", the doubled space adding no empty argument.
        if (line.startsWith("Exec="))
            return QString::fromUtf8(line.mid(5)).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    }
    qFatal("%s has no Exec line", DESKTOP_ENTRY);
}

// The settings file that main() gives the window for this command line.
QString settings_file_for(const QStringList& command) {
    // Owns the characters that argv points into, so it has to outlive the call that reads them.
    std::vector<QByteArray> bytes;
    for (const QString& argument : command)
        bytes.push_back(argument.toLocal8Bit());
    std::vector<char*> argv;
    // By reference, because a copy's data would be gone after each turn of the loop.
    for (QByteArray& argument : bytes)
        argv.push_back(argument.data());
    CommandLine command_line;
    // Comes before settings_folder(), as this call is what hands command_line its arguments.
    command_line.answer_help_and_version(int(argv.size()), argv.data());
    return settings_file_in(command_line.settings_folder());
}

// Folds the device name and night mode into one string, such as "work/config.ini (night)", so one
// comparison covers both. A file that is missing or does not parse gives a text of its own, which
// shows in the failure message.
QString device_in(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("<no file>");
    const std::optional<Settings> settings = parse_settings(file.readAll());
    return settings ? settings->device_name + (settings->night_mode ? " (night)" : "")
                    : QStringLiteral("<unreadable>");
}

// Permission bits with setuid, setgid and sticky, without the file type; -1 when the path cannot
// be examined, which equals no mode.
int mode_of(const QString& path) {
    struct stat status {};
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_mode & 07777 : -1;
}

} // namespace

// Each row starts from a fresh scratch tree, finds the settings file as a launch would, lets a
// window load and save it, then looks at every candidate file to see that just the right one
// changed.
class SettingsLocationTest : public QObject {
    Q_OBJECT

private slots:
    void reads_and_writes_data();
    void reads_and_writes();
};

void SettingsLocationTest::reads_and_writes_data() {
    QTest::addColumn<QString>("launch"); // "terminal", "desktop" or "--config-dir"
    QTest::addColumn<QString>("xdg");    // XDG_CONFIG_HOME under the scratch folder; "": unset
    QTest::addColumn<QString>("file");   // the one read and written, under the scratch folder
    QTest::addColumn<QString>("made");   // the folder Corvalen makes; "": none

    // XDG_CONFIG_HOME is set to a usable folder here, and a terminal start must still ignore it.
    QTest::newRow("terminal: the working directory") << "terminal"
                                                     << "xdg"
                                                     << "work/config.ini"
                                                     << "";
    QTest::newRow("desktop: XDG_CONFIG_HOME/corvalen") << "desktop"
                                                       << "xdg"
                                                       << "xdg/corvalen/config.ini"
                                                       << "xdg/corvalen";
    // `made` is the topmost folder that does not exist yet, home/.config; the corvalen folder
    // inside it has to be made too and is checked through the file's own path.
    QTest::newRow("desktop without XDG_CONFIG_HOME: ~/.config/corvalen")
        << "desktop"
        << ""
        << "home/.config/corvalen/config.ini"
        << "home/.config";
    // The XDG rules ignore a relative path.
    QTest::newRow("desktop, XDG_CONFIG_HOME relative: ~/.config/corvalen")
        << "desktop"
        << "relative"
        << "home/.config/corvalen/config.ini"
        << "home/.config";
    // The folder named on the command line wins over a usable XDG_CONFIG_HOME.
    QTest::newRow("a folder named, with the folders above it") << "--config-dir"
                                                               << "xdg"
                                                               << "named/deeper/config.ini"
                                                               << "named";
}

void SettingsLocationTest::reads_and_writes() {
    QFETCH(QString, launch);
    QFETCH(QString, xdg);
    QFETCH(QString, file);
    QFETCH(QString, made);

    QTemporaryDir scratch;
    const QDir root(scratch.path());
    // The base folders exist beforehand; "named" is left out on purpose, for the --config-dir row
    // to have it made.
    QVERIFY(root.mkpath(QStringLiteral("work")) && root.mkpath(QStringLiteral("home")) &&
            root.mkpath(QStringLiteral("xdg")));
    // Points the home folder into the scratch tree, so that the user's real settings are neither
    // read nor written.
    EnvironmentVariable home("HOME", root.filePath(QStringLiteral("home")).toLocal8Bit());
    // Three cases: an empty value for unset, a relative path passed as it is, and otherwise a full
    // path. Joining the relative one to the root would make it absolute and defeat its row.
    EnvironmentVariable config_home("XDG_CONFIG_HOME", xdg.isEmpty() ? QByteArray()
                                                       : xdg == QLatin1String("relative")
                                                           ? QByteArray("relative/config")
                                                           : root.filePath(xdg).toLocal8Bit());
    // Every place one launch could wrongly use holds a file of its own name; the ones
    // Corvalen is to make do not exist yet.
    const QStringList candidates = {QStringLiteral("work/config.ini"),
                                    QStringLiteral("home/config.ini"),
                                    QStringLiteral("xdg/corvalen/config.ini"),
                                    QStringLiteral("home/.config/corvalen/config.ini"),
                                    QStringLiteral("named/deeper/config.ini")};
    for (const QString& candidate : candidates) {
        const QString folder = QFileInfo(root.filePath(candidate)).path();
        // With `made` as home/.config, this skips home/.config/corvalen/config.ini but still
        // writes home/config.ini, whose folder does not begin with that path.
        if (!made.isEmpty() && folder.startsWith(root.filePath(made)))
            continue;
        QVERIFY(root.mkpath(folder));
        QFile settings(root.filePath(candidate));
        // The file's device name is its own relative path, so whatever the window shows tells
        // which file it loaded.
        QVERIFY(settings.open(QIODevice::WriteOnly) &&
                settings.write(format_settings({candidate, QString()})) > 0);
    }
    const QString wanted = root.filePath(file);

    // The desktop rows run the installed entry's real command, so a change to its Exec line is
    // tested too.
    QStringList command =
        launch == QLatin1String("desktop") ? desktop_command() : QStringList{"corvalen"};
    if (launch == QLatin1String("--config-dir"))
        command << launch << root.filePath(QStringLiteral("named/deeper"));
    const QString previous = QDir::currentPath();
    // Must come before the path is worked out and used: "config.ini" from a terminal start means
    // the one in this folder.
    QVERIFY(QDir::setCurrent(root.filePath(QStringLiteral("work"))));
    const QString path = settings_file_for(command);
    // A terminal start keeps the bare relative name; the other launches must give the full path.
    QCOMPARE(path, launch == QLatin1String("terminal") ? QStringLiteral("config.ini") : wanted);
    if (!made.isEmpty()) {
        // Made by now, private to the user, and empty: the settings saved in it before.
        QCOMPARE(mode_of(root.filePath(made)), 0700);
        // For home/.config this checks the corvalen folder below it; for xdg/corvalen it is the
        // same folder again.
        QCOMPARE(mode_of(QFileInfo(wanted).path()), 0700);
        QFile settings(wanted);
        // Written after the folder checks, so that the window below has a file with a known name
        // to load.
        QVERIFY(settings.open(QIODevice::WriteOnly) &&
                settings.write(format_settings({file, QString()})) > 0);
    }
    {
        EkosProxyGUI window(quiet_facts(), FakeWorkers().factory(), path);
        // Shows that the right file was read; the checks after the window is gone show where it
        // was written.
        QCOMPARE(widget<QLineEdit>(window, "txt_device_name").text(), file);
        // Changes one setting, so that the saved file differs from what the test wrote.
        window.set_night_mode(true);
        // Without this wait the files could be read below before the save has reached the disk.
        window.wait_for_saved_settings();
    }
    // Leaves the scratch folder before it is deleted at the end of the function, so the next row
    // does not start in a folder that is gone.
    QVERIFY(QDir::setCurrent(previous));

    for (const QString& candidate : candidates) {
        const QString expected = candidate == file ? candidate + " (night)" : candidate;
        // Passes over places skipped above and still absent. The wanted file is not excused: if it
        // is missing, device_in() gives "<no file>" and the comparison fails.
        if (candidate != file && !QFile::exists(root.filePath(candidate)))
            continue;
        QCOMPARE(device_in(root.filePath(candidate)), expected);
    }
}

// The window needs an application object, which this main creates.
QTEST_MAIN(SettingsLocationTest)
#include "test_settings_location.moc"
