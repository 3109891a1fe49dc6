// The window when the settings file or its directory misbehaves: huge files at start-up,
// and a working directory where nothing can be written. Start-up, control mode and the
// mouse selection go on; the mount gets its commands and its stop either way.

#include "gui_test_support.h"
#include "tests/support/indi/recording_indi_server.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QtTest>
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

enum class ServerFault { NeverAccepts, NeverReads, HangsUpMidReply };

} // namespace

Q_DECLARE_METATYPE(ServerFault)

class WindowFaultsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }
    void huge_settings_file_data();
    void huge_settings_file();
    void read_only_working_directory();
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
    const QString field = window.txt_device_name->text();
    QVERIFY(!field.isEmpty());
    QVERIFY(shown_name.startsWith(field));
    QCOMPARE(window.mouse_path, mouse);
    QVERIFY(catcher.boxes.isEmpty());

    if (mouse.isEmpty())
        return;
    // Starting control mode replaces the file with the two settings as shown.
    RecordingIndiServer server;
    server.reply_with({three_rate_definition(field)});
    window.txt_port->setText(QString::number(server.port()));
    window.toggle_proxy();
    QTRY_VERIFY(window.in_control_mode());
    window.toggle_proxy();
    QVERIFY(!window.in_control_mode());
    window.wait_for_saved_settings();
    QCOMPARE(directory.config_file(), config_text(field, mouse));
    QVERIFY(catcher.boxes.isEmpty());
}

void WindowFaultsTest::read_only_working_directory() {
    ScratchWorkingDirectory directory;
    const QByteArray saved = config_text(QStringLiteral("Saved Mount"), MOUSE);
    directory.write_config_file(saved);
    const QString here = QDir::currentPath();
    RecordingIndiServer server;
    server.reply_with({three_rate_definition(QStringLiteral("Typed Mount"))});
    FakeWorkers workers;
    ModalBoxCatcher catcher;
    EkosProxyGUI window(quiet_facts(), workers.factory());
    window.txt_port->setText(QString::number(server.port()));
    window.txt_device_name->setText(QStringLiteral("Typed Mount"));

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
        window.toggle_proxy();
        QTRY_VERIFY(window.in_control_mode());
        QCOMPARE(window.mount_device_name(), QStringLiteral("Typed Mount"));
        workers.last_capture->perform(
            [](FakeCaptureThread&, MountRequests& mount) { mount.move(Motion::West); });
        QVERIFY(server.wait_for_messages(2, 5000));
        window.toggle_proxy();
        QVERIFY(!window.in_control_mode());

        // A newly chosen mouse is taken for this run.
        window.start_mouse_detection();
        workers.last_detect->answer(
            [](FakeDetectThread& worker) { emit worker.detected(NEW_MOUSE); });
        QTRY_COMPARE(window.mouse_path, NEW_MOUSE);
        QTRY_VERIFY(window.btn_detect_mouse->isEnabled());
        window.wait_for_saved_settings(); // tried, and failed, while the directory refuses
    }
    QVERIFY(make_writable(here));

    QCOMPARE(summarize(server.messages()).mid(0, 2), (QStringList{SLEW_RATE_QUERY, MOVE_WEST}));
    QVERIFY(server.wait_for_messages(5, 5000));
    QCOMPARE(summarize(server.messages()).mid(2), (QStringList{STOP_NS, STOP_WE, MOTION_QUERY}));
    QCOMPARE(directory.config_file(), saved);
    QCOMPARE(QDir(here).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("config.ini")});
    // Only the selection's own box, no complaint about the settings.
    QCOMPARE(catcher.boxes.size(), 1);
    QCOMPARE(catcher.boxes.first().title, QStringLiteral("Success"));
}

void WindowFaultsTest::misbehaving_indi_server_data() {
    QTest::addColumn<ServerFault>("fault");
    QTest::addColumn<QString>("after_move");
    QTest::addColumn<QString>("after_leaving");
    QTest::addColumn<QStringList>("received");

    const QString failed =
        QStringLiteral("Direction: WEST / LEFT FAILED\nThe mount did not get the command.");
    const QString unconfirmed = QStringLiteral(
        "Direction: STOP NOT CONFIRMED\nThe mount may still be moving. Still trying...");
    // Nothing gets through: the window says the move failed and that the stop is not
    // confirmed, and keeps trying.
    QTest::newRow("never accepts")
        << ServerFault::NeverAccepts << failed << unconfirmed << QStringList{};
    QTest::newRow("accepts, never reads")
        << ServerFault::NeverReads << failed << unconfirmed << QStringList{};
    // It closes every connection after its piece of reply: each command counts as read.
    QTest::newRow("hangs up in the middle of the rates")
        << ServerFault::HangsUpMidReply << "Direction: WEST / LEFT"
        << "Direction: STOPPED"
        << QStringList{SLEW_RATE_QUERY, MOVE_WEST, STOP_NS, STOP_WE, MOTION_QUERY};
}

// Control mode against a server that misbehaves: it starts with the default rates, and
// the window shows what the mount really got, without a box.
void WindowFaultsTest::misbehaving_indi_server() {
    QFETCH(ServerFault, fault);
    QFETCH(QString, after_move);
    QFETCH(QString, after_leaving);
    QFETCH(QStringList, received);

    ScratchWorkingDirectory directory;
    directory.write_config_file(config_text(QStringLiteral("Mount One"), MOUSE));
    using Mode = RecordingIndiServer::Mode;
    RecordingIndiServer server(fault == ServerFault::NeverAccepts ? Mode::NeverAccept
                               : fault == ServerFault::NeverReads ? Mode::AcceptNeverRead
                                                                  : Mode::Record);
    if (fault == ServerFault::HangsUpMidReply) {
        server.reply_with({three_rate_definition(QStringLiteral("Mount One")).left(120)});
        server.close_after_reply(true);
    }
    FakeWorkers workers;
    ModalBoxCatcher catcher;
    EkosProxyGUI window(quiet_facts(), workers.factory());
    window.exit_stop_limit = std::chrono::milliseconds(100);
    window.txt_port->setText(QString::number(server.port()));

    window.toggle_proxy();
    QTRY_VERIFY_WITH_TIMEOUT(window.in_control_mode(), 10000);
    QCOMPARE(window.lbl_slew_name->text(), QStringLiteral("2x (Centering)"));
    workers.last_capture->perform(
        [](FakeCaptureThread&, MountRequests& mount) { mount.move(Motion::West); });
    QTRY_COMPARE_WITH_TIMEOUT(window.lbl_direction->text(), after_move, 10000);
    window.toggle_proxy();

    QVERIFY(!window.in_control_mode());
    QTRY_COMPARE_WITH_TIMEOUT(window.lbl_direction->text(), after_leaving, 10000);
    QVERIFY(catcher.boxes.isEmpty());
    if (!received.isEmpty()) {
        QVERIFY(server.wait_for_messages(received.size(), 5000));
        QCOMPARE(summarize(server.messages()), received);
    }
}

QTEST_MAIN(WindowFaultsTest)
#include "test_window_faults.moc"
