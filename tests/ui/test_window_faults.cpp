// The window when the settings file or its directory misbehaves: huge files at start-up,
// a working directory where nothing can be written, and a config.ini that leads into
// root's files under sudo. Start-up, control mode and the mouse selection go on; the mount
// gets its commands and its stop either way, and a save that failed is shown. And the
// window when the mount's server misbehaves during control mode: it shows what the mount
// really did.

#include "control_fixture.h"
#include "gui_test_support.h"
#include "tests/support/environment_variable.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QtTest>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString MOUSE = QStringLiteral("/dev/input/event5");
const QString NEW_MOUSE = QStringLiteral("/dev/input/event9");
constexpr int TEN_MB = 10 << 20;

// File access of the whole process as an ordinary user while it lives, so that directory
// permissions hold for root too, also on the thread the window saves its settings on.
class FileAccessAsNobody {
public:
    FileAccessAsNobody()
        : switched_(::geteuid() == 0) {
        if (switched_) {
            [[maybe_unused]] const int switched = ::seteuid(NOBODY);
        }
    }
    ~FileAccessAsNobody() {
        if (switched_) {
            [[maybe_unused]] const int back = ::seteuid(0);
        }
    }
    FileAccessAsNobody(const FileAccessAsNobody&) = delete;
    FileAccessAsNobody& operator=(const FileAccessAsNobody&) = delete;

private:
    static constexpr uid_t NOBODY = 65534;
    bool switched_;
};

bool make_read_only(const QString& directory) {
    return QFile::setPermissions(directory, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther |
                                                QFile::ExeOther);
}

bool make_writable(const QString& directory) {
    return QFile::setPermissions(directory, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

const QString NOT_SAVED_TITLE = QStringLiteral("Settings Not Saved");

QStringList sorted_titles(const QList<SeenBox>& boxes) {
    QStringList titles;
    for (const SeenBox& box : boxes)
        titles << box.title;
    titles.sort();
    return titles;
}

QStringList entries(const QString& directory) {
    return QDir(directory).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                     QDir::NoDotAndDotDot);
}

// "uid:gid mode" of a file, links followed.
QString ownership(const QString& path) {
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return QStringLiteral("missing");
    return QStringLiteral("%1:%2 %3")
        .arg(status.st_uid)
        .arg(status.st_gid)
        .arg(status.st_mode & 07777, 4, 8, QLatin1Char('0'));
}

QByteArray bytes_of(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

enum class ServerFault { Stalls, SendsMalformedXml, Restarts, GoneForGood };

} // namespace

Q_DECLARE_METATYPE(ServerFault)

class WindowFaultsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }
    void huge_settings_file_data();
    void huge_settings_file();
    void read_only_working_directory();
    void saves_under_sudo_data();
    void saves_under_sudo();
    void misbehaving_indi_server_data();
    void misbehaving_indi_server();
};

void WindowFaultsTest::huge_settings_file_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("shown_name");
    QTest::addColumn<QString>("mouse");

    const auto file_with = [](const QByteArray& name) {
        return "[Settings]\ndevice_name = " + name + "\nexternal_mouse_path = " + MOUSE.toUtf8() +
               "\n";
    };
    // A file this big is no settings file of ours: it is passed over like an unreadable one,
    // so that start-up neither waits for it nor holds it in memory.
    QTest::newRow("a 10 MB mount name") << file_with(QByteArray(TEN_MB, 'N')) << "Skywatcher Alt-Az"
                                        << "";
    QByteArray comments = "[Settings]\n";
    while (comments.size() < TEN_MB)
        comments += "; a note the user left, over and over again\n";
    QTest::newRow("10 MB of comments, the settings last")
        << comments + "device_name = EQ6\nexternal_mouse_path = " + MOUSE.toUtf8() + "\n"
        << "Skywatcher Alt-Az"
        << "";
    QByteArray garbage(TEN_MB, '\0');
    for (int i = 0; i < garbage.size(); ++i)
        garbage[i] = char((i * 2654435761u) >> 13);
    QTest::newRow("10 MB of binary garbage") << garbage << "Skywatcher Alt-Az"
                                             << "";

    // Still read: far longer than any name the window can save.
    const QByteArray long_name(1000 * 1000, 'N');
    QTest::newRow("a mount name of a million characters")
        << file_with(long_name) << QString::fromLatin1(long_name) << MOUSE;
}

void WindowFaultsTest::huge_settings_file() {
    QFETCH(QByteArray, file);
    QFETCH(QString, shown_name);
    QFETCH(QString, mouse);

    ScratchWorkingDirectory directory;
    directory.write_config_file(file);
    FakeWorkers workers;
    ModalBoxCatcher catcher;
    EkosProxyGUI window(quiet_facts(), workers.factory());

    // The field may cut a name longer than it can hold; what it shows is the name's start.
    const QString field = widget<QLineEdit>(window, "txt_device_name").text();
    QVERIFY(!field.isEmpty());
    QVERIFY(shown_name.startsWith(field));
    QCOMPARE(window.mouse_path(), mouse);
    QVERIFY(catcher.boxes.isEmpty());

    if (mouse.isEmpty())
        return;
    // Starting control mode replaces the file with the two settings as shown, also when
    // the server has no mount of that name; the box names it shortened.
    FakeMountServer server;
    widget<QLineEdit>(window, "txt_port").setText(QString::number(server.port()));
    window.toggle_control_mode();
    QTRY_COMPARE_WITH_TIMEOUT(catcher.boxes.size(), 1, ControlFixture::START_LIMIT_MS);
    const SeenBox& box = catcher.boxes.first();
    QCOMPARE(box.title, QStringLiteral("Unknown Mount"));
    const QString named =
        QStringLiteral("The INDI server at 127.0.0.1:%1 has no device named \"%2\".")
            .arg(server.port())
            .arg(field.left(39) + QChar(0x2026));
    QVERIFY2(box.text.startsWith(named), qPrintable(box.text.left(200)));
    QVERIFY(!window.in_control_mode());
    QCOMPARE(workers.captures_created, 0);
    window.wait_for_saved_settings();
    QCOMPARE(directory.config_file(), config_text(field, mouse));
}

void WindowFaultsTest::read_only_working_directory() {
    ScratchWorkingDirectory directory;
    const QByteArray saved = config_text(QStringLiteral("Saved Mount"), MOUSE);
    directory.write_config_file(saved);
    const QString here = QDir::currentPath();
    FakeMountServer server(QStringLiteral("Typed Mount"));
    FakeWorkers workers;
    ModalBoxCatcher catcher;
    EkosProxyGUI window(quiet_facts(), workers.factory());
    widget<QLineEdit>(window, "txt_port").setText(QString::number(server.port()));
    widget<QLineEdit>(window, "txt_device_name").setText(QStringLiteral("Typed Mount"));

    QVERIFY(make_read_only(here));
    {
        FileAccessAsNobody nobody;
        QFile probe(QStringLiteral("probe"));
        if (probe.open(QIODevice::WriteOnly)) {
            make_writable(here);
            if (qEnvironmentVariableIntValue("CORVALEN_REQUIRE_ALL") == 1)
                QFAIL("cannot make the working directory read-only here");
            QSKIP("cannot make the working directory read-only here");
        }

        // Control mode starts, drives the mount and ends with the stop, unsaved.
        window.toggle_control_mode();
        QTRY_VERIFY_WITH_TIMEOUT(window.in_control_mode(), ControlFixture::START_LIMIT_MS);
        window.wait_for_saved_settings(); // before the selection's save can take its place
        QCOMPARE(window.mount_device_name(), QStringLiteral("Typed Mount"));
        workers.last_capture->perform(
            [](FakeCaptureThread&, MountRequests& mount) { mount.move(Motion::West); });
        QVERIFY(server.wait_for([&] { return server.moving(); }, ControlFixture::RECEIVE_LIMIT_MS));
        window.toggle_control_mode();
        QVERIFY(!window.in_control_mode());

        // A newly chosen mouse is taken for this run.
        window.start_mouse_detection();
        workers.last_detect->answer(
            [](FakeDetectThread& worker) { emit worker.detected(NEW_MOUSE); });
        QTRY_COMPARE(window.mouse_path(), NEW_MOUSE);
        QTRY_VERIFY(widget<QPushButton>(window, "btn_detect_mouse").isEnabled());
        window.wait_for_saved_settings(); // tried, and failed, while the directory refuses
    }
    QVERIFY(make_writable(here));

    QVERIFY(server.wait_for([&] { return !server.moving(); }, ControlFixture::RECEIVE_LIMIT_MS));
    QCOMPARE(commands_of(server.received()), (QStringList{MOVE_WEST, STOP_NS, STOP_WE}));
    QCOMPARE(directory.config_file(), saved);
    QCOMPARE(QDir(here).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("config.ini")});
    // The selection's own box, and one for each save that failed, with its reason: the
    // selection's, and the start's two (the typed name, then the rig once its mount was
    // found), or one where the writer, still busy, took the second in place of the first.
    const QStringList start_saved_twice{NOT_SAVED_TITLE, NOT_SAVED_TITLE, NOT_SAVED_TITLE,
                                        QStringLiteral("Success")};
    QTRY_VERIFY2(sorted_titles(catcher.boxes) == start_saved_twice ||
                     sorted_titles(catcher.boxes) == start_saved_twice.mid(1),
                 qPrintable(sorted_titles(catcher.boxes).join(QLatin1String(", "))));
    for (const SeenBox& box : catcher.boxes) {
        if (box.title == NOT_SAVED_TITLE)
            QCOMPARE(box.text, QStringLiteral("Could not save the settings to %1: %2")
                                   .arg(QDir(here).filePath(QStringLiteral("config.ini")),
                                        QStringLiteral("Permission denied")));
    }
}

void WindowFaultsTest::saves_under_sudo_data() {
    QTest::addColumn<QString>("config"); // what config.ini is in the user's folder
    QTest::addColumn<bool>("saved");

    QTest::newRow("link to root's private file") << "link to root's file" << false;
    QTest::newRow("link to a missing file in root's folder") << "link into root's folder" << false;
    QTest::newRow("no file yet in the user's own folder") << "none" << true;
}

// Started with sudo from a folder of the user's, whose config.ini the user may have made a
// link to any file: the window reads and saves it with the user's rights, so root's files
// are neither shown nor touched, and the failed save is shown as such.
void WindowFaultsTest::saves_under_sudo() {
    QFETCH(QString, config);
    QFETCH(bool, saved);
    if (::getuid() != 0 || ::geteuid() != 0) {
        if (qEnvironmentVariableIntValue("CORVALEN_REQUIRE_ALL") == 1)
            QFAIL("acting as under sudo needs root");
        QSKIP("acting as under sudo needs root");
    }
    constexpr uid_t USER = 65534;
    constexpr gid_t GROUP = 65534;
    ScratchWorkingDirectory directory;
    const QString here = QDir::currentPath();
    QCOMPARE(::chown(QFile::encodeName(here).constData(), USER, GROUP), 0);
    QTemporaryDir root_folder;
    QCOMPARE(::chmod(QFile::encodeName(root_folder.path()).constData(), 0755), 0);
    const QString root_file = root_folder.filePath(QStringLiteral("private.ini"));
    const QByteArray root_text = config_text(QStringLiteral("Root Secret"), MOUSE);
    QFile root_writer(root_file);
    QVERIFY(root_writer.open(QIODevice::WriteOnly) && root_writer.write(root_text) > 0);
    root_writer.close();
    QCOMPARE(::chmod(QFile::encodeName(root_file).constData(), 0600), 0);
    if (config == QLatin1String("link to root's file"))
        QVERIFY(QFile::link(root_file, QStringLiteral("config.ini")));
    if (config == QLatin1String("link into root's folder"))
        QVERIFY(QFile::link(root_folder.filePath(QStringLiteral("new.ini")),
                            QStringLiteral("config.ini")));
    const QStringList here_before = entries(here);
    const QStringList root_before = entries(root_folder.path());

    EnvironmentVariable sudo_uid("SUDO_UID", QByteArray::number(USER));
    EnvironmentVariable sudo_gid("SUDO_GID", QByteArray::number(GROUP));
    FakeWorkers workers;
    QHash<QString, Qt::TextFormat> formats;
    ModalBoxCatcher catcher([&formats](QMessageBox& box) {
        formats.insert(box.windowTitle(), box.textFormat());
        return true;
    });
    EkosProxyGUI window(quiet_facts(), workers.factory());
    // Root's file is no settings file the user may read.
    QCOMPARE(widget<QLineEdit>(window, "txt_device_name").text(),
             QStringLiteral("Skywatcher Alt-Az"));
    QCOMPARE(window.mouse_path(), QString());

    window.start_mouse_detection();
    workers.last_detect->answer([](FakeDetectThread& worker) { emit worker.detected(NEW_MOUSE); });
    QTRY_COMPARE(window.mouse_path(), NEW_MOUSE);
    window.wait_for_saved_settings();

    QCOMPARE(bytes_of(root_file), root_text);
    QCOMPARE(ownership(root_file), QStringLiteral("0:0 0600"));
    QCOMPARE(entries(root_folder.path()), root_before);
    const QString path = QDir(here).filePath(QStringLiteral("config.ini"));
    if (saved) {
        QTRY_COMPARE(sorted_titles(catcher.boxes), QStringList{QStringLiteral("Success")});
        QCOMPARE(directory.config_file(),
                 config_text(QStringLiteral("Skywatcher Alt-Az"), NEW_MOUSE));
        QCOMPARE(ownership(path).section(QLatin1Char(' '), 0, 0),
                 QStringLiteral("%1:%2").arg(USER).arg(GROUP));
        return;
    }
    if (config == QLatin1String("link to root's file")) {
        // A file the user may not read cannot be kept, so nothing is saved over it; the
        // note at the top of the window and its box at start-up say so.
        QTRY_COMPARE(sorted_titles(catcher.boxes),
                     (QStringList{QStringLiteral("Settings Not Read"), QStringLiteral("Success")}));
        for (const SeenBox& box : catcher.boxes) {
            if (box.title != QLatin1String("Success"))
                QVERIFY2(box.text.contains(QLatin1String("saves nothing over that file")),
                         qPrintable(box.text));
        }
        QVERIFY(QFileInfo(path).isSymLink());
        QCOMPARE(entries(here), here_before);
        return;
    }
    QTRY_COMPARE(sorted_titles(catcher.boxes),
                 (QStringList{NOT_SAVED_TITLE, QStringLiteral("Success")}));
    for (const SeenBox& box : catcher.boxes) {
        if (box.title != NOT_SAVED_TITLE)
            continue;
        QVERIFY2(
            box.text.startsWith(QStringLiteral("Could not save the settings to %1: ").arg(path)),
            qPrintable(box.text));
        QCOMPARE(box.icon, QMessageBox::Warning);
        QCOMPARE(box.parent, &window);
    }
    QCOMPARE(formats.value(NOT_SAVED_TITLE), Qt::PlainText);
    QVERIFY(QFileInfo(path).isSymLink());
    QCOMPARE(entries(here), here_before);
}

void WindowFaultsTest::misbehaving_indi_server_data() {
    QTest::addColumn<ServerFault>("fault");
    QTest::addColumn<QString>("after_move");
    QTest::addColumn<QString>("after_leaving");
    QTest::addColumn<QString>("mount_line"); // how lbl_mount begins at the end

    const QString moved = QStringLiteral("Direction: WEST / LEFT");
    const QString stopped = QStringLiteral("Direction: STOPPED");
    const QString ready = QStringLiteral("Mount: ready (");
    // The link starts the session afresh and control goes on.
    QTest::newRow("stalls: reads nothing, answers nothing")
        << ServerFault::Stalls << moved << stopped << ready;
    QTest::newRow("sends malformed XML")
        << ServerFault::SendsMalformedXml << moved << stopped << ready;
    QTest::newRow("restarts, refusing connections for a while")
        << ServerFault::Restarts << moved << stopped << ready;
    // Nothing gets through: the window says the move failed and that the stop is not
    // confirmed, and keeps trying.
    QTest::newRow("gone for good")
        << ServerFault::GoneForGood
        << "Direction: WEST / LEFT FAILED\nThe mount did not get the command."
        << "Direction: STOP NOT CONFIRMED\nThe mount may still be moving. Still trying..."
        << "Link lost (";
}

// The mount's server misbehaves once control mode runs: the window shows what the mount
// really did, without a box, and the mount ends still wherever it can be reached.
void WindowFaultsTest::misbehaving_indi_server() {
    QFETCH(ServerFault, fault);
    QFETCH(QString, after_move);
    QFETCH(QString, after_leaving);
    QFETCH(QString, mount_line);

    ScratchWorkingDirectory directory;
    directory.write_config_file(config_text(QStringLiteral("Mount One"), MOUSE));
    auto server = std::make_unique<FakeMountServer>(QStringLiteral("Mount One"));
    FakeWorkers workers;
    ModalBoxCatcher catcher;
    EkosProxyGUI window(quiet_facts(), workers.factory());
    window.exit_stop_limit = std::chrono::milliseconds(100);
    widget<QLineEdit>(window, "txt_port").setText(QString::number(server->port()));
    window.toggle_control_mode();
    QTRY_VERIFY_WITH_TIMEOUT(window.in_control_mode(), ControlFixture::START_LIMIT_MS);

    // The session that the start opened sees the fault; a working server is connected to
    // again at once.
    const auto session_again = [&server] {
        return server->wait_for([&server] { return server->open_sessions() == 1; },
                                ControlFixture::RECEIVE_LIMIT_MS);
    };
    switch (fault) {
    case ServerFault::Stalls:
        server->stall_existing_connections();
        break;
    case ServerFault::SendsMalformedXml:
        server->push_raw("<defSwitchVector device=\"Mount One\" name=<<<");
        QVERIFY(server->wait_for([&server] { return server->accepted_count() == 2; },
                                 ControlFixture::RECEIVE_LIMIT_MS));
        QVERIFY(session_again());
        break;
    case ServerFault::Restarts:
        server->close_all_and_refuse_for(300);
        QVERIFY(session_again());
        break;
    case ServerFault::GoneForGood:
        server.reset();
        break;
    }
    workers.last_capture->perform(
        [](FakeCaptureThread&, MountRequests& mount) { mount.move(Motion::West); });
    QTRY_COMPARE_WITH_TIMEOUT(widget<QLabel>(window, "lbl_direction").text(), after_move, 10000);
    if (server)
        QVERIFY(server->moving());
    window.toggle_control_mode();

    QVERIFY(!window.in_control_mode());
    QTRY_COMPARE_WITH_TIMEOUT(widget<QLabel>(window, "lbl_direction").text(), after_leaving, 10000);
    QVERIFY2(widget<QLabel>(window, "lbl_mount").text().startsWith(mount_line),
             qPrintable(widget<QLabel>(window, "lbl_mount").text()));
    QVERIFY(catcher.boxes.isEmpty());
    if (server) {
        QVERIFY(!server->moving());
        // A move lost on a stalled session was never read: the mount got each command once.
        QCOMPARE(commands_of(server->received()), (QStringList{MOVE_WEST, STOP_NS, STOP_WE}));
    }
}

QTEST_MAIN(WindowFaultsTest)
#include "test_window_faults.moc"
