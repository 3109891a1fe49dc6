// scripts/allow-mouse.sh against the real udev daemon inside the test guest, run as sudo
// and as pkexec run it: its rule lets the user read the chosen mouse and no other device,
// follows the mouse to a new event node, and goes again with --remove; unsafe or wrong
// input, and a device with keyboard keys unless the user says so through sudo, is refused
// before anything is written; through pkexec only a by-id or by-path link is taken; a rule
// that udev did not apply is taken back.

#include "tests/input/support/as_other_user.h"
#include "tests/kernel/udev_links.h"
#include "tests/support/process/test_process.h"
#include "tests/support/uinput/uinput_device.h"

#include <QDir>
#include <QProcess>
#include <QtTest>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The guest's one unprivileged user, as whom run_as_other_user() runs.
const QString USER = QStringLiteral("nobody");
constexpr uid_t USER_ID = 65534;
const QString RULE_FILE = QStringLiteral("/etc/udev/rules.d/70-corvalen-mouse-65534.rules");
const QString UDEVD = QStringLiteral("/lib/systemd/systemd-udevd");
const QString RULES_DIR = QStringLiteral("/etc/udev/rules.d");
// A rule of the system's that comes after the script's and keeps every input device root's.
const QString ROOT_OWNER_RULE = QStringLiteral("/etc/udev/rules.d/99-test-input-stays-root.rules");

struct ScriptRun {
    int exit_code;
    QString output; // standard output and standard error
};

ScriptRun run_script(const QStringList& arguments, const QProcessEnvironment& environment) {
    TestProcess script;
    script.setProcessEnvironment(environment);
    script.setProcessChannelMode(QProcess::MergedChannels);
    script.start("/bin/bash", QStringList{ALLOW_MOUSE_SCRIPT} + arguments);
    if (!script.waitForFinished(30000))
        return {-1, "the script did not end: " + script.readAll()};
    return {script.exitStatus() == QProcess::NormalExit ? script.exitCode() : -1,
            QString::fromUtf8(script.readAll())};
}

// The script as `sudo` runs it for USER (or for whoever `sudo_user` names; empty: not set).
ScriptRun allow_mouse(const QStringList& arguments, const QString& sudo_user = USER) {
    QProcessEnvironment environment;
    environment.insert("PATH", "/bin:/usr/bin");
    if (!sudo_user.isEmpty())
        environment.insert("SUDO_USER", sudo_user);
    return run_script(arguments, environment);
}

// The script as pkexec runs it for the user with the id `pkexec_uid`: with pkexec's own
// PATH and nothing of the caller's environment.
ScriptRun allow_mouse_through_pkexec(const QStringList& arguments,
                                     const QString& pkexec_uid = QString::number(USER_ID)) {
    QProcessEnvironment environment;
    environment.insert("PATH", "/usr/sbin:/usr/bin:/sbin:/bin");
    environment.insert("PKEXEC_UID", pkexec_uid);
    return run_script(arguments, environment);
}

bool run(const QString& program, const QStringList& arguments) {
    return QProcess::execute(program, arguments) == 0;
}

// How long udev may take over a new device (or to exit when told): the tests wait for what it
// does, since `udevadm settle` can return before udev has even seen the device's event. An
// emulated guest on a busy host is slow at it; each wait ends as soon as udev has done it.
constexpr int UDEV_WAIT_MS = 30000;

// "owner mode" of a node, such as "65534 0460".
QString access_of(const QString& node) {
    struct stat status {};
    if (::stat(QFile::encodeName(node).constData(), &status) != 0)
        return QStringLiteral("missing");
    return QStringLiteral("%1 %2")
        .arg(status.st_uid)
        .arg(status.st_mode & 07777, 4, 8, QLatin1Char('0'));
}

QString granted() {
    return QStringLiteral("%1 0460").arg(USER_ID);
}

// udev's default for input devices: root's, read and written by group input.
QString system_default() {
    return QStringLiteral("0 0660");
}

// The event nodes USER may open, as USER finds out by opening every one.
QStringList readable_as_user() {
    const QString answer = run_as_other_user([] {
        QStringList readable;
        for (const QString& name : QDir("/dev/input").entryList({"event*"}, QDir::System)) {
            const QString node = "/dev/input/" + name;
            const int fd = ::open(QFile::encodeName(node).constData(), O_RDONLY | O_NONBLOCK);
            if (fd >= 0) {
                readable << node;
                ::close(fd);
            }
        }
        return readable.join(' ');
    });
    return answer.split(' ', Qt::SkipEmptyParts);
}

QByteArray rule_file_text() {
    QFile file(RULE_FILE);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TestDeviceDescription mouse_named(const std::string& name) {
    TestDeviceDescription description = WHEEL_MOUSE;
    description.name = name;
    return description;
}

// Devices with a left button that the script must look at twice.
TestDeviceDescription pointing_device(const QString& kind) {
    if (kind == QLatin1String("keyboard with a left button"))
        return KEYBOARD_WITH_LEFT_BUTTON;
    TestDeviceDescription device{"",
                                 {{EV_KEY, BTN_LEFT},
                                  {EV_KEY, BTN_RIGHT},
                                  {EV_REL, REL_X},
                                  {EV_REL, REL_Y},
                                  {EV_MSC, MSC_SCAN}}};
    if (kind == QLatin1String("keyboard-touchpad combo")) {
        // A wireless keyboard with a touchpad, as such a combo describes itself: every key
        // of the main block beside the pad's buttons and motion.
        device.name = "Logitech Wireless Touch Keyboard K400";
        for (unsigned int code = KEY_ESC; code <= KEY_KPDOT; ++code)
            device.codes.push_back({EV_KEY, code});
        device.codes.push_back({EV_REL, REL_WHEEL});
    } else if (kind == QLatin1String("presenter")) {
        device.name = "Acme Wireless Presenter";
        device.codes.push_back({EV_KEY, KEY_ENTER});
    } else { // a mouse with media keys and side buttons
        device.name = "Acme Gaming Mouse";
        for (unsigned int code : {KEY_ESC, KEY_VOLUMEUP, KEY_VOLUMEDOWN, BTN_SIDE, BTN_EXTRA})
            device.codes.push_back({EV_KEY, code});
    }
    return device;
}

bool udevd_answers() {
    return run("udevadm", {"control", "--ping"});
}

// The guest's udev daemon, started by this test; true once it answers.
bool start_udevd() {
    if (!run(UDEVD, {"--daemon"}))
        return false;
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (udevd_answers())
            return true;
        QTest::qWait(50);
    }
    return false;
}

QStringList rule_files() {
    return QDir(RULES_DIR).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

} // namespace

class TestAllowMouseKernel : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void grants_the_chosen_mouse_alone_data();
    void grants_the_chosen_mouse_alone();
    void another_mouse_replaces_the_first();
    void identical_mice_are_all_granted_and_named();
    void refuses_data();
    void refuses();
    void keyboard_keys_need_the_explicit_option_data();
    void keyboard_keys_need_the_explicit_option();
    void rule_that_udev_did_not_apply_is_taken_back_data();
    void rule_that_udev_did_not_apply_is_taken_back();

private:
    std::unique_ptr<UinputDevice> desk_mouse_;
    std::unique_ptr<UinputDevice> keyboard_;
    std::unique_ptr<UinputDevice> plain_keyboard_;
    QString desk_node_;
    QString keyboard_node_;
    QString plain_keyboard_node_;
};

void TestAllowMouseKernel::initTestCase() {
    REQUIRE_UINPUT();
    QVERIFY2(QFileInfo::exists(UDEVD), "the guest needs systemd-udevd");
    QVERIFY(QDir().mkpath("/run/udev")); // the guest has no /run
    QVERIFY2(start_udevd(), "systemd-udevd does not answer");
}

// Devices that are not the chosen mouse: another mouse, a keyboard with a left button and
// one without.
void TestAllowMouseKernel::init() {
    desk_mouse_ = std::make_unique<UinputDevice>(WHEEL_MOUSE);
    keyboard_ = std::make_unique<UinputDevice>(KEYBOARD_WITH_LEFT_BUTTON);
    plain_keyboard_ = std::make_unique<UinputDevice>(PLAIN_KEYBOARD);
    desk_node_ = desk_mouse_->wait_for_node();
    keyboard_node_ = keyboard_->wait_for_node();
    plain_keyboard_node_ = plain_keyboard_->wait_for_node();
    QVERIFY(!desk_node_.isEmpty() && !keyboard_node_.isEmpty() && !plain_keyboard_node_.isEmpty());
    for (const QString& node : {desk_node_, keyboard_node_, plain_keyboard_node_})
        QTRY_COMPARE_WITH_TIMEOUT(access_of(node), system_default(), UDEV_WAIT_MS);
}

void TestAllowMouseKernel::cleanup() {
    QFile::remove(RULE_FILE);
    QFile::remove(ROOT_OWNER_RULE);
    if (!udevd_answers())
        QVERIFY2(start_udevd(), "systemd-udevd does not answer again");
    run("udevadm", {"control", "--reload"});
    desk_mouse_.reset();
    keyboard_.reset();
    plain_keyboard_.reset();
}

void TestAllowMouseKernel::grants_the_chosen_mouse_alone_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("by_link"); // given as its by-id link, as Corvalen saves it
    QTest::addColumn<bool>("through_pkexec");

    QTest::newRow("by its event node") << "Acme Scope Mouse" << false << false;
    QTest::newRow("by its by-id link") << "Acme Scope Mouse" << true << false;
    // As the window's "Allow this mouse" runs it.
    QTest::newRow("through pkexec, by its by-id link") << "Acme Scope Mouse" << true << true;
    // A device names itself: its name must neither end the rule nor widen the match.
    QTest::newRow("name with quotes, patterns and a line break")
        << "Acme \"Scope\" *|[Mouse]\nOWNER=\"0\"" << false << false;
}

void TestAllowMouseKernel::grants_the_chosen_mouse_alone() {
    QFETCH(QString, name);
    QFETCH(bool, by_link);
    QFETCH(bool, through_pkexec);

    auto scope = std::make_unique<UinputDevice>(mouse_named(name.toStdString()));
    const QString scope_node = scope->wait_for_node();
    QVERIFY(!scope_node.isEmpty());
    UdevLinks links;
    const QString path =
        by_link ? links.add_usb_mouse("Acme", "Scope Mouse", scope_node) : scope_node;
    QVERIFY(!path.isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(access_of(scope_node), system_default(), UDEV_WAIT_MS);

    const ScriptRun allowed =
        through_pkexec ? allow_mouse_through_pkexec({path}) : allow_mouse({path});
    QVERIFY2(allowed.exit_code == 0, qPrintable(allowed.output));
    QVERIFY2(allowed.output.contains(RULE_FILE), qPrintable(allowed.output));
    QCOMPARE(rule_file_text().count('\n'), 3); // two comment lines and the rule
    QCOMPARE(access_of(scope_node), granted());
    for (const QString& other : {desk_node_, keyboard_node_, plain_keyboard_node_})
        QCOMPARE(access_of(other), system_default());
    QCOMPARE(readable_as_user(), QStringList{scope_node});

    // Plugged in again after another device took its node: the rule follows the mouse.
    scope.reset();
    UinputDevice newcomer(mouse_named("Acme Newcomer Mouse"));
    QCOMPARE(newcomer.wait_for_node(), scope_node);
    scope = std::make_unique<UinputDevice>(mouse_named(name.toStdString()));
    const QString replugged_node = scope->wait_for_node();
    QVERIFY(!replugged_node.isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(access_of(replugged_node), granted(), UDEV_WAIT_MS);
    QTRY_COMPARE_WITH_TIMEOUT(access_of(scope_node), system_default(), UDEV_WAIT_MS);
    QCOMPARE(readable_as_user(), QStringList{replugged_node});

    const ScriptRun removed = allow_mouse({"--remove"});
    QVERIFY2(removed.exit_code == 0, qPrintable(removed.output));
    QVERIFY(!QFileInfo::exists(RULE_FILE));
    QCOMPARE(access_of(replugged_node), system_default());
    QCOMPARE(readable_as_user(), QStringList{});
}

// One mouse per user: the first goes back to the system's default.
void TestAllowMouseKernel::another_mouse_replaces_the_first() {
    UinputDevice scope(mouse_named("Acme Scope Mouse"));
    const QString scope_node = scope.wait_for_node();
    QTRY_COMPARE_WITH_TIMEOUT(access_of(scope_node), system_default(), UDEV_WAIT_MS);

    QCOMPARE(allow_mouse({desk_node_}).exit_code, 0);
    QCOMPARE(access_of(desk_node_), granted());
    const ScriptRun replaced = allow_mouse({scope_node});
    QVERIFY2(replaced.exit_code == 0, qPrintable(replaced.output));
    QVERIFY2(replaced.output.contains("Replaced"), qPrintable(replaced.output));
    QCOMPARE(readable_as_user(), QStringList{scope_node});
    QCOMPARE(access_of(desk_node_), system_default());
}

// Two mice of one model without serial numbers cannot be told apart by what they are: the
// script says so instead of pretending to choose one.
void TestAllowMouseKernel::identical_mice_are_all_granted_and_named() {
    UinputDevice twin(WHEEL_MOUSE);
    const QString twin_node = twin.wait_for_node();
    QTRY_COMPARE_WITH_TIMEOUT(access_of(twin_node), system_default(), UDEV_WAIT_MS);

    const ScriptRun allowed = allow_mouse({desk_node_});
    QVERIFY2(allowed.exit_code == 0, qPrintable(allowed.output));
    QVERIFY2(allowed.output.contains("2 connected devices are this same model"),
             qPrintable(allowed.output));
    QStringList both{desk_node_, twin_node};
    both.sort();
    QCOMPARE(readable_as_user(), both);
}

void TestAllowMouseKernel::refuses_data() {
    // The script's arguments: MOUSE and KEYBOARD stand for the desk mouse's and the plain
    // keyboard's event nodes, MOUSE_LINK for a by-id link to the mouse, OTHER_LINK for a link
    // to it outside by-id and by-path.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("sudo_user");
    QTest::addColumn<QString>("pkexec_uid"); // empty: run through sudo
    QTest::addColumn<int>("exit_code");
    QTest::addColumn<QString>("message");

    const QStringList mouse{"MOUSE"};
    QTest::newRow("no path") << QStringList{} << USER << "" << 2 << "allow-mouse.sh PATH";
    QTest::newRow("not run through sudo") << mouse << ""
                                          << "" << 1 << "SUDO_USER is not set";
    QTest::newRow("sudo from root") << mouse << "root"
                                    << "" << 1 << "not as root";
    QTest::newRow("unknown user") << mouse << "nosuchuser"
                                  << "" << 1 << "no such user";
    QTest::newRow("user name with a quote and a line break") << mouse << "nobody\"\nOWNER=0"
                                                             << "" << 1 << "unexpected user name";
    QTest::newRow("a keyboard") << QStringList{"KEYBOARD"} << USER << "" << 1
                                << "has no left button";
    QTest::newRow("not an input device")
        << QStringList{"/dev/null"} << USER << "" << 1 << "not an input event device";
    QTest::newRow("the mice multiplexer")
        << QStringList{"/dev/input/mice"} << USER << "" << 1 << "not an input event device";
    QTest::newRow("no such path") << QStringList{"/dev/input/event99"} << USER << "" << 1
                                  << "no such device";
    QTest::newRow("shell words in the path")
        << QStringList{"/dev/input/event1; touch /tmp/ran"} << USER << "" << 1 << "no such device";
    // Through pkexec the caller's environment is gone; PKEXEC_UID says who asked.
    const QString no_link = "no link under /dev/input/by-id or /dev/input/by-path";
    QTest::newRow("through pkexec: an event node") << mouse << ""
                                                   << "65534" << 1 << no_link;
    QTest::newRow("through pkexec: a link elsewhere") << QStringList{"OTHER_LINK"} << ""
                                                      << "65534" << 1 << no_link;
    QTest::newRow("through pkexec: a by-id link climbing out")
        << QStringList{"/dev/input/by-id/.."} << ""
        << "65534" << 1 << no_link;
    QTest::newRow("through pkexec: reading keyboards asked for")
        << QStringList{"--allow-keyboard-reading", "MOUSE_LINK"} << ""
        << "65534" << 1 << "--allow-keyboard-reading is for sudo alone";
    QTest::newRow("through pkexec, by root") << QStringList{"MOUSE_LINK"} << ""
                                             << "0" << 1 << "not as root";
    QTest::newRow("through pkexec: an id that is no number")
        << QStringList{"MOUSE_LINK"} << ""
        << "65534; touch /tmp/ran" << 1 << "unexpected PKEXEC_UID";
    QTest::newRow("through pkexec: nobody has the id")
        << QStringList{"MOUSE_LINK"} << ""
        << "4000000" << 1 << "no user has the id 4000000";
}

void TestAllowMouseKernel::refuses() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, sudo_user);
    QFETCH(QString, pkexec_uid);
    QFETCH(int, exit_code);
    QFETCH(QString, message);

    UdevLinks links;
    const QString other_link = QStringLiteral("/tmp/scope-mouse");
    QVERIFY(QFile::link(desk_node_, other_link));
    for (QString& argument : arguments) {
        if (argument == "MOUSE")
            argument = desk_node_;
        else if (argument == "KEYBOARD")
            argument = plain_keyboard_node_;
        else if (argument == "MOUSE_LINK")
            argument = links.add_usb_mouse(TEST_MOUSE_MAKER, DESK_MODEL, desk_node_);
        else if (argument == "OTHER_LINK")
            argument = other_link;
    }
    const ScriptRun refused = pkexec_uid.isEmpty()
                                  ? allow_mouse(arguments, sudo_user)
                                  : allow_mouse_through_pkexec(arguments, pkexec_uid);
    QFile::remove(other_link);

    QVERIFY2(refused.exit_code == exit_code, qPrintable(refused.output));
    QVERIFY2(refused.output.contains(message), qPrintable(refused.output));
    QVERIFY(!QFileInfo::exists(RULE_FILE));
    QVERIFY(!QFileInfo::exists("/tmp/ran"));
    QCOMPARE(rule_files(), QStringList{});
}

void TestAllowMouseKernel::keyboard_keys_need_the_explicit_option_data() {
    QTest::addColumn<QString>("device");
    QTest::addColumn<bool>("allow_keyboard_reading");
    QTest::addColumn<bool>("through_pkexec"); // by its by-id link, as the window gives it
    QTest::addColumn<QString>("keys");        // what the script says it found; empty: none

    QTest::newRow("keyboard-touchpad combo: refused")
        << "keyboard-touchpad combo" << false << false << "letters, digits, Enter";
    QTest::newRow("keyboard-touchpad combo: allowed when asked")
        << "keyboard-touchpad combo" << true << false << "letters, digits, Enter";
    QTest::newRow("keyboard-touchpad combo through pkexec: refused")
        << "keyboard-touchpad combo" << false << true << "letters, digits, Enter";
    QTest::newRow("keyboard with a left button: refused")
        << "keyboard with a left button" << false << false << "letters, Enter";
    QTest::newRow("presenter with Enter: refused") << "presenter" << false << false << "Enter";
    QTest::newRow("presenter with Enter through pkexec: refused")
        << "presenter" << false << true << "Enter";
    // Keys that type nothing are no reason to refuse a mouse.
    QTest::newRow("mouse with media keys and side buttons")
        << "gaming mouse" << false << false << "";
    QTest::newRow("mouse with media keys and side buttons through pkexec")
        << "gaming mouse" << false << true << "";
}

// Whoever may read a device with keyboard keys reads everything typed on it: the script
// says what it found and writes no rule, unless asked in so many words.
void TestAllowMouseKernel::keyboard_keys_need_the_explicit_option() {
    QFETCH(QString, device);
    QFETCH(bool, allow_keyboard_reading);
    QFETCH(bool, through_pkexec);
    QFETCH(QString, keys);

    UinputDevice pointer(pointing_device(device));
    const QString node = pointer.wait_for_node();
    QVERIFY2(!node.isEmpty(), qPrintable(pointer.error()));
    QTRY_COMPARE_WITH_TIMEOUT(access_of(node), system_default(), UDEV_WAIT_MS);
    UdevLinks links;
    const QString path =
        through_pkexec ? links.add_usb_mouse(TEST_MOUSE_MAKER, QStringLiteral("Pointer"), node)
                       : node;
    QVERIFY(!path.isEmpty());

    const QStringList arguments =
        allow_keyboard_reading ? QStringList{"--allow-keyboard-reading", path} : QStringList{path};
    const ScriptRun result =
        through_pkexec ? allow_mouse_through_pkexec(arguments) : allow_mouse(arguments);

    const QString found = QStringLiteral("has keyboard keys (%1)").arg(keys);
    if (!keys.isEmpty() && !allow_keyboard_reading) {
        QVERIFY2(result.exit_code == 1, qPrintable(result.output));
        QVERIFY2(result.output.contains(path + " (\"" +
                                        QString::fromStdString(pointer.described().name) + "\") " +
                                        found),
                 qPrintable(result.output));
        QVERIFY2(result.output.contains("--allow-keyboard-reading"), qPrintable(result.output));
        QCOMPARE(rule_files(), QStringList{});
        QCOMPARE(access_of(node), system_default());
        QCOMPARE(readable_as_user(), QStringList{});
        return;
    }
    QVERIFY2(result.exit_code == 0, qPrintable(result.output));
    QCOMPARE(result.output.contains(found + ": nobody reads everything typed on it"),
             !keys.isEmpty());
    QCOMPARE(access_of(node), granted());
    QCOMPARE(readable_as_user(), QStringList{node});
}

void TestAllowMouseKernel::rule_that_udev_did_not_apply_is_taken_back_data() {
    QTest::addColumn<QString>("failure");
    QTest::addColumn<bool>("earlier_rule"); // the desk mouse was allowed before
    QTest::addColumn<QString>("message");

    QTest::newRow("udevd not running") << "no udevd" << false << "udev did not reload its rules";
    QTest::newRow("udevd not running, an earlier rule replaced")
        << "no udevd" << true << "udev did not reload its rules";
    QTest::newRow("a later rule keeps the mouse root's")
        << "later rule" << false << "udev did not give";
}

void TestAllowMouseKernel::rule_that_udev_did_not_apply_is_taken_back() {
    QFETCH(QString, failure);
    QFETCH(bool, earlier_rule);
    QFETCH(QString, message);

    UinputDevice scope(mouse_named("Acme Scope Mouse"));
    const QString scope_node = scope.wait_for_node();
    QTRY_COMPARE_WITH_TIMEOUT(access_of(scope_node), system_default(), UDEV_WAIT_MS);
    if (earlier_rule) {
        const ScriptRun earlier = allow_mouse({desk_node_});
        QVERIFY2(earlier.exit_code == 0, qPrintable(earlier.output));
        QCOMPARE(access_of(desk_node_), granted());
    }
    if (failure == "no udevd") {
        QVERIFY(run("udevadm", {"control", "--exit"}));
        QTRY_VERIFY_WITH_TIMEOUT(!udevd_answers(), UDEV_WAIT_MS);
    } else {
        QFile rule(ROOT_OWNER_RULE);
        QVERIFY(rule.open(QIODevice::WriteOnly));
        rule.write("SUBSYSTEM==\"input\", KERNEL==\"event*\", OWNER=\"0\"\n");
    }

    const ScriptRun result = allow_mouse({scope_node});

    QVERIFY2(result.exit_code == 1, qPrintable(result.output));
    QVERIFY2(!QFileInfo::exists(RULE_FILE), qPrintable(result.output));
    QVERIFY2(result.output.contains(message), qPrintable(result.output));
    QVERIFY2(result.output.contains("took the rule back: " + RULE_FILE + " is removed"),
             qPrintable(result.output));
    QCOMPARE(rule_files(), failure == "later rule"
                               ? QStringList{QFileInfo(ROOT_OWNER_RULE).fileName()}
                               : QStringList{});
    QCOMPARE(readable_as_user(), QStringList{});
    QCOMPARE(access_of(scope_node), system_default());
    QCOMPARE(access_of(desk_node_), system_default());
}

QTEST_GUILESS_MAIN(TestAllowMouseKernel)
#include "test_allow_mouse_kernel.moc"
