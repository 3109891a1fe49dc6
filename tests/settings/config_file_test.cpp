/*
 * Runs the settings reader and writer against temporary files, and against plain bytes, and
 * compares the outcome with table rows. A slot whose name ends in _data fills the table for the
 * slot named without it, which then runs once per row. The usual path is bytes to Settings and
 * back to bytes, followed by checks of content, owner, mode and folder listing, so that a stray or
 * lost file shows too. Some tests change state of the whole process (umask, environment, groups,
 * size limit, current folder) and must put it back before the next test runs.
 */
#include "settings/config_file.h"
#include "settings/ini_text.h"
#include "settings/settings_folder.h"
#include "tests/settings/rig_sections.h"
#include "tests/settings/unreadable_files.h"
#include "tests/support/environment_variable.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>
#include <grp.h>
#include <sys/fsuid.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

// This is a macro because QFAIL and QSKIP return from the function they stand in; inside a helper
// function only the helper would end and the test would run on. With CORVALEN_REQUIRE_ALL at 1 a
// case that cannot be set up counts as failed, while an unset variable or one that is no number
// reads as 0 and gives a skip. The do-while makes it a single statement, which an if without
// braces can hold.
#define SKIP_OR_FAIL(reason)                                                                       \
    do {                                                                                           \
        if (qEnvironmentVariableIntValue("CORVALEN_REQUIRE_ALL") == 1)                             \
            QFAIL(reason);                                                                         \
        QSKIP(reason);                                                                             \
    } while (false)

namespace {

// Expected wherever no device_name key applies. A key that is there with an empty value is another
// matter: it gives an empty name, not this one.
const QString DEFAULT_DEVICE = QStringLiteral("Skywatcher Alt-Az");
// It holds the two oldest keys alone, so it serves both as a file from before the options and as
// the content that a failed save must leave byte for byte.
const QByteArray OLD_FILE =
    "[Settings]\ndevice_name = EQ6\nexternal_mouse_path = /dev/input/event4\n\n";

// What format_settings writes after the mouse path for the default options.
#define DEFAULT_OPTIONS_TEXT                                                                       \
    "night_mode = no\nsounds = on\nsound_volume = 70\nreverse_north_south = no\n"                  \
    "reverse_west_east = no\nreverse_north_south_pier_east = no\n"                                 \
    "reverse_north_south_pier_west = no\nmove_limit_seconds = 120\nguide_pulse_ms = 1000\n"        \
    "accelerate_after_seconds = 0\naccelerate_top_rate = 0\nlock_after_minutes = 0\n"              \
    "cap_rate_on_poor_link = no\npoor_link_round_trip_ms = 300\npoor_link_stop_ms = 1000\n"        \
    "button_side = nothing\nbutton_extra = nothing\nbutton_forward = nothing\n"                    \
    "button_back = nothing\nwheel_tilt_left = nothing\nwheel_tilt_right = nothing\n"               \
    "wheel_double_click = nothing\nfocuser_name = \nfocuser_server = \nfocus_step = 10\n"          \
    "focus_step_limit = 100\n\n"

// Expected lists must name the device first and the mouse path second. With both in one list, a
// single QCOMPARE checks the pair and reports which place differs.
QStringList fields(const Settings& settings) {
    return {settings.device_name, settings.mouse_path};
}

// A rig as a row of a table shows it: "host|port|mount|focuser".
QStringList rig_rows(const QVector<Rig>& rigs) {
    QStringList rows;
    // Mount and focuser go in through one arg call, which fills both places in a single pass; with
    // two calls, a mount called "%4" would be overwritten by the focuser. An empty focuser leaves
    // the closing bar: pi.local, 7624 and EQ6 give "pi.local|7624|EQ6|".
    for (const Rig& rig : rigs)
        rows << QStringLiteral("%1|%2|%3|%4")
                    .arg(rig.host)
                    .arg(rig.port)
                    .arg(rig.mount, rig.focuser);
    return rows;
}

QStringList numbered_rig_rows(int first, int last) {
    QStringList rows;
    for (int place = first; place <= last; ++place)
        rows << QStringLiteral("10.0.0.%1|%2|Mount %1|").arg(place).arg(7600 + place);
    return rows;
}

// A file that cannot be opened gives a marker text and not empty bytes, so that a comparison tells
// a missing file from an empty one.
QByteArray read_bytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Opening for writing creates the file or cuts an existing one to nothing, in place: an existing
// file keeps its owner, its mode and its other hard links. The file is closed when the function
// returns, so the caller can read it at once.
bool write_bytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Empty when saved, else the sentence save_config gives: for QCOMPARE to show it.
QString failure(const std::optional<QString>& error) {
    return error.value_or(QString());
}

// Gives the start of the sentence alone. The reason that follows the colon differs from case to
// case, so the tests compare with startsWith.
QString save_failure(const QString& path) {
    return QStringLiteral("Could not save the settings to %1: ").arg(path);
}

// Hidden and System bring in dot files, FIFOs and links that lead nowhere, so a temporary file
// left behind by a save cannot go unseen. The list comes sorted by name, which lets it be compared
// as a whole, and it does not go down into subfolders.
QStringList entries(const QString& dir) {
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                               QDir::NoDotAndDotDot);
}

// The three things about a file that a save has to carry over. Tests build the expected value in
// braces, in the order user, group, mode.
struct Ownership {
    uid_t uid;
    gid_t gid;
    mode_t mode;
};

// stat follows links, so for a link this tells of the file behind it. A file that cannot be looked
// up gives the ids -1 and mode 0, which do not match the owner and mode a test expects.
Ownership ownership(const QString& path) {
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return {uid_t(-1), gid_t(-1), 0};
    // The mask drops the file type and keeps the permission bits with set-user-id, set-group-id
    // and sticky: a regular file's 0100644 becomes 0644.
    return {status.st_uid, status.st_gid, status.st_mode & 07777};
}

// Comparing texts makes a failed check show the numbers. The mode is written in octal and filled
// up to four digits, as in "65534:65534 0640".
QString describe(const Ownership& owned) {
    return QStringLiteral("%1:%2 %3")
        .arg(owned.uid)
        .arg(owned.gid)
        .arg(owned.mode, 4, 8, QLatin1Char('0'));
}

// Files cannot grow beyond `bytes` while this lives, as on a full disk.
class FileSizeLimit {
public:
    // Lowers the soft limit alone. The hard limit stays, so the destructor can raise the soft one
    // again without any privilege.
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &previous_);
        rlimit limit = previous_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
        // The write then fails with EFBIG instead of ending the process.
        previous_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    }
    // The limit goes back before the signal's handling does. The other way round, a write in
    // between could meet the small limit with the default action in force, which ends the process.
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, previous_handler_);
    }
    // A copy's destructor would lift the limit while the first object still lives, hence no
    // copies.
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    // Limit and handler belong to the whole process, so two of these objects must be nested, the
    // later one ending first; otherwise the outer one's values would be restored too early.
    rlimit previous_{};
    void (*previous_handler_)(int) = nullptr;
};

// As started with sudo by user nobody (SUDO_UID, SUDO_GID) while this lives, with a
// folder of theirs and two folders of root's: one that everybody may read, holding a
// private file of root's, and one that root's group may write. The process has root's
// groups, as sudo gives them, whatever it had before.
class SudoScene {
public:
    static constexpr uid_t USER = 65534;
    static constexpr gid_t GROUP = 65534;
    // This is valid settings text on purpose: if a load did reach it through a link, the device
    // name would come out as "Root Secret" instead of the default, and the test would notice.
    static inline const QByteArray ROOT_FILE =
        "[Settings]\ndevice_name = Root Secret\nexternal_mouse_path = /dev/input/event1\n\n";

    // Works for a process with root's rights alone, so each test checks for root before making
    // one. Members are built in the order of their declaration: when the body runs, the variables
    // are set and the three folders exist. Here getgroups with size 0 only counts, which gives the
    // vector its length.
    SudoScene()
        : sudo_uid_("SUDO_UID", QByteArray::number(USER))
        , sudo_gid_("SUDO_GID", QByteArray::number(GROUP))
        , own_groups_(::getgroups(0, nullptr)) {
        // The second call fills the vector and returns how many groups it wrote. The list has to
        // be taken before setgroups below replaces it, since the destructor restores from it.
        own_groups_.resize(::getgroups(own_groups_.size(), own_groups_.data()));
        const gid_t root_group = 0;
        // The first step that fails ends the chain and leaves ok_ false. QTemporaryDir makes
        // folders that the owner alone may enter; 0755 lets the user into root's folder, so that
        // it is the private file's 0600 which stops them and not the folder. The 0770 gives the
        // third folder to root's group and shuts out everybody else, so reaching it shows that a
        // group of the process was still in use.
        ok_ = ::setgroups(1, &root_group) == 0 &&
              ::chown(QFile::encodeName(user_folder_.path()).constData(), USER, GROUP) == 0 &&
              ::chmod(QFile::encodeName(root_folder_.path()).constData(), 0755) == 0 &&
              ::chmod(QFile::encodeName(group_folder_.path()).constData(), 0770) == 0 &&
              write_bytes(root_file(), ROOT_FILE) &&
              ::chmod(QFile::encodeName(root_file()).constData(), 0600) == 0;
    }

    // The body runs while the members still live, so own_groups_ can be read here. After it the
    // members go in reverse order: the folders are removed first, and the two variables are put
    // back last.
    ~SudoScene() { ::setgroups(own_groups_.size(), own_groups_.data()); }
    SudoScene(const SudoScene&) = delete;
    SudoScene& operator=(const SudoScene&) = delete;

    // To be checked before the scene is used: a half-made scene could let a case pass for the
    // wrong reason, for instance when the private file was never written.
    bool ok() const { return ok_; }
    // Only a path: the folder starts out empty, and each test decides whether a file, a link or
    // nothing stands there.
    QString config() const { return user_folder_.filePath(QStringLiteral("config.ini")); }
    QString user_file(const QString& name) const { return user_folder_.filePath(name); }
    QString root_file() const { return root_folder_.filePath(QStringLiteral("private.ini")); }
    QString in_root_folder(const QString& name) const { return root_folder_.filePath(name); }
    QString group_folder() const { return group_folder_.path(); }
    QString in_group_folder(const QString& name) const { return group_folder_.filePath(name); }
    // Every name in the three folders, as "user/config.ini" or "root/private.ini".
    QStringList all_entries() const {
        // The tag keeps equal names in different folders apart. Only the top level of each folder
        // is listed, so user/.config appears but not what lies in it.
        QStringList all;
        // The pairs hold pointers because a QTemporaryDir cannot be copied.
        for (const auto& [folder, tag] :
             {std::pair{&user_folder_, "user/"}, std::pair{&root_folder_, "root/"},
              std::pair{&group_folder_, "group/"}}) {
            for (const QString& name : entries(folder->path()))
                all << QLatin1String(tag) + name;
        }
        // A sorted list can be compared with an earlier one, or with an earlier one to which a
        // test added a name and which it sorted again.
        all.sort();
        return all;
    }

private:
    EnvironmentVariable sudo_uid_;
    EnvironmentVariable sudo_gid_;
    QTemporaryDir user_folder_;
    QTemporaryDir root_folder_;
    QTemporaryDir group_folder_;
    std::vector<gid_t> own_groups_;
    bool ok_ = false;
};

// The calling thread's file-system ids and groups.
QString file_identity() {
    QStringList groups;
    gid_t list[256];
    // The groups are read back in the order the system gives. In a SudoScene there is one, so a
    // process running as root gives "fsuid 0 fsgid 0 groups 0".
    const int count = ::getgroups(256, list);
    for (int i = 0; i < count; ++i)
        groups << QString::number(list[i]);
    // There is no plain getter for the file-system ids. setfsuid and setfsgid return the id in
    // force before the call, and -1 is no valid id, so the call changes nothing and merely
    // reports.
    return QStringLiteral("fsuid %1 fsgid %2 groups %3")
        .arg(::setfsuid(uid_t(-1)))
        .arg(::setfsgid(gid_t(-1)))
        .arg(groups.join(QLatin1Char(',')));
}

} // namespace

// Qt Test finds the tests by their being private slots and runs them in the order of declaration.
// A new table-driven test needs both its slots declared here, the table under exactly the test's
// name with _data added. The class has no fields: what a test needs it makes itself, so no test
// builds on the files of another.
class ConfigFileTest : public QObject {
    Q_OBJECT

private slots:
    void reads_settings_data();
    void reads_settings();
    void unparsable_file_gives_defaults_data();
    void unparsable_file_gives_defaults();
    void no_readable_file_gives_defaults_data();
    void no_readable_file_gives_defaults();
    void unreadable_file_is_kept_data();
    void unreadable_file_is_kept();
    void unreadable_file_behind_a_link_to_another_file_system_is_copied();
    void unreadable_file_without_room_for_a_copy_is_not_saved_over();

    void writes_exact_bytes_data();
    void writes_exact_bytes();
    void round_trips_data();
    void round_trips();
    void save_drops_other_sections();
    void uses_config_ini_in_working_directory();
    void window_options_data();
    void window_options();
    void motion_options_data();
    void motion_options();
    void acceleration_options_data();
    void acceleration_options();
    void poor_link_options_data();
    void poor_link_options();
    void button_choices_data();
    void button_choices();
    void earlier_version_reads_the_new_file();
    void remembered_rigs_data();
    void remembered_rigs();
    void lock_after_minutes_data();
    void lock_after_minutes();

    void save_into_read_only_directory_keeps_old_file();
    void save_on_full_disk_keeps_old_file();
    void save_onto_directory_changes_nothing();
    void save_keeps_owner_and_mode_data();
    void save_keeps_owner_and_mode();
    void new_file_owner_data();
    void new_file_owner();
    void user_takes_over_a_file_left_by_root();
    void save_under_sudo_data();
    void save_under_sudo();
    void load_under_sudo_data();
    void load_under_sudo();
    void settings_folder_under_sudo();
};

// The rows fix the accepted grammar. A missing device name becomes the default while a missing
// mouse path becomes empty, so the expected pair also tells which of the two keys was found.
void ConfigFileTest::reads_settings_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("device_name");
    QTest::addColumn<QString>("mouse_path");

    const QString long_name(5000, QLatin1Char('x'));

    QTest::newRow("as written") << OLD_FILE << "EQ6"
                                << "/dev/input/event4";
    QTest::newRow("no mouse path key") << QByteArray("[Settings]\ndevice_name = EQ6\n") << "EQ6"
                                       << "";
    QTest::newRow("empty section") << QByteArray("[Settings]\n") << DEFAULT_DEVICE << "";
    QTest::newRow("empty file") << QByteArray() << DEFAULT_DEVICE << "";
    // Key names are matched without regard to letter case, and a colon separates as well as an
    // equals sign.
    QTest::newRow("key in other case, colon")
        << QByteArray("[Settings]\nDevice_Name: AZ-GTi\n") << "AZ-GTi"
        << "";
    QTest::newRow("blanks around key and value")
        << QByteArray("[Settings]\n  device_name \t=\t  EQ6  \n"
                      "\texternal_mouse_path:/dev/input/event2\n")
        << "EQ6"
        << "/dev/input/event2";
    // The split is at whichever of the two signs comes first. In the first line that is the equals
    // sign, so "a:b=c" stays whole; in the second it is the colon, so "d = e" does.
    QTest::newRow("first delimiter splits")
        << QByteArray("[Settings]\ndevice_name = a:b=c\nexternal_mouse_path : d = e\n") << "a:b=c"
        << "d = e";
    QTest::newRow("empty value") << QByteArray("[Settings]\ndevice_name =\n") << ""
                                 << "";
    QTest::newRow("comments and empty lines")
        << QByteArray("# mount\n\n[Settings]\n; chosen mouse\n   # indented\n\n"
                      "device_name = EQ6\n\n\n")
        << "EQ6"
        << "";
    // A comment mark counts only at the start of a line, after blanks at most. Cutting at a later
    // one would damage names that contain # or ;.
    QTest::newRow("comment mark inside a value")
        << QByteArray("[Settings]\ndevice_name = EQ6 # main ; pier\n") << "EQ6 # main ; pier"
        << "";
    // A line indented deeper than its key belongs to the value. Its own indentation is stripped
    // and the parts are joined with line breaks, whether the indent was blanks or a tab.
    QTest::newRow("continuation keeps the line break")
        << QByteArray("[Settings]\ndevice_name = Sky\n  watcher\n\tAlt-Az\n")
        << "Sky\nwatcher\nAlt-Az"
        << "";
    // Whether an empty line belongs to the value is known only from what follows. The first one
    // has "b" after it and is kept, giving "a", "", "b"; the last two have nothing after them and
    // are dropped.
    QTest::newRow("empty line inside a value kept, trailing ones dropped")
        << QByteArray("[Settings]\ndevice_name = a\n\n  b\n\n\n") << "a\n\nb"
        << "";
    // Unlike an empty line, a comment line leaves no gap: the value is "a\nb" with one line break,
    // not two.
    QTest::newRow("comment inside a value dropped")
        << QByteArray("[Settings]\ndevice_name = a\n  # note\n  b\n") << "a\nb"
        << "";
    // Indentation is judged before brackets are: the line is deeper than its key, so it is value
    // text and opens no section.
    QTest::newRow("indented header continues a value")
        << QByteArray("[Settings]\ndevice_name = a\n  [Other]\n") << "a\n[Other]"
        << "";
    // Depth is measured against the key's own indent, not against the left edge. Both lines stand
    // at two blanks, so the second is not deeper and begins a new key.
    QTest::newRow("same indent as the key is a new key")
        << QByteArray("[Settings]\n  device_name = a\n  external_mouse_path = /p\n") << "a"
        << "/p";
    // A value in the section itself wins over the one in DEFAULT, key by key: the name is S from
    // Settings, the path /d from DEFAULT.
    QTest::newRow("DEFAULT fills in") << QByteArray("[DEFAULT]\ndevice_name = D\n"
                                                    "external_mouse_path = /d\n"
                                                    "[Settings]\ndevice_name = S\n")
                                      << "S"
                                      << "/d";
    // DEFAULT may come after the section it fills, so its values can be applied only once the
    // whole text has been read.
    QTest::newRow("DEFAULT after Settings")
        << QByteArray("[Settings]\n[DEFAULT]\nexternal_mouse_path = /d\n") << DEFAULT_DEVICE
        << "/d";
    // DEFAULT fills in sections that exist but does not stand in for a missing one: without a
    // [Settings] line its name D is not used.
    QTest::newRow("only DEFAULT") << QByteArray("[DEFAULT]\ndevice_name = D\n") << DEFAULT_DEVICE
                                  << "";
    // Section names, unlike keys, are compared letter by letter, blanks included, so neither of
    // these is Settings.
    QTest::newRow("section names are exact")
        << QByteArray("[settings]\ndevice_name = a\n[ Settings ]\ndevice_name = b\n")
        << DEFAULT_DEVICE << "";
    QTest::newRow("keys of other sections ignored")
        << QByteArray("[Other]\ndevice_name = O\n[Settings]\nexternal_mouse_path = /p\n")
        << DEFAULT_DEVICE << "/p";
    // What follows the closing bracket is ignored, although the same words after a value would be
    // part of the value.
    QTest::newRow("text after the header")
        << QByteArray("[Settings] ; mount\ndevice_name = a\n") << "a"
        << "";
    // No placeholder is filled in and no doubled percent sign is halved, so a name with a percent
    // sign needs no escaping when it is saved either.
    QTest::newRow("percent taken literally")
        << QByteArray("[Settings]\ndevice_name = 100% %(here)s %%\n") << "100% %(here)s %%"
        << "";
    QTest::newRow("CR LF line ends")
        << QByteArray("[Settings]\r\ndevice_name = EQ6\r\nexternal_mouse_path = /p\r\n") << "EQ6"
        << "/p";
    // A lone CR ends a line as well. If it did not, the whole text would be one header line with
    // the key ignored behind it.
    QTest::newRow("CR line ends") << QByteArray("[Settings]\rdevice_name = EQ6\r") << "EQ6"
                                  << "";
    QTest::newRow("UTF-8") << QByteArray("[Settings]\ndevice_name = Teleskop Gro\xc3\x9f\n")
                           << QString::fromUtf8("Teleskop Gro\xc3\x9f") << "";
    // U+3000 stands before the name and U+00A0 after it, and both have to go as an ordinary blank
    // would. The literal is split before EQ6 because a hex escape takes in every hex digit that
    // follows: E is one, and would be read as part of \x80.
    QTest::newRow("Unicode blanks around the value")
        << QByteArray("[Settings]\ndevice_name =\xe3\x80\x80"
                      "EQ6\xc2\xa0\n")
        << "EQ6"
        << "";
    // The three bytes at the start have to be dropped, or the first line would not begin with a
    // bracket and the section would not be recognised.
    QTest::newRow("byte order mark")
        << QByteArray("\xef\xbb\xbf[Settings]\ndevice_name = EQ6\n") << "EQ6"
        << "";
    // The line is 5014 characters long, 14 for the key and its sign and 5000 for the name, so a
    // reader taking lines in pieces of 4096 would cut the name.
    QTest::newRow("line over 4096 characters")
        << "[Settings]\ndevice_name = " + long_name.toUtf8() + "\n"
        << long_name << "";
}

// Goes through a real file and load_config, so opening and decoding are tested along with the
// grammar.
void ConfigFileTest::reads_settings() {
    QFETCH(QByteArray, text);
    QFETCH(QString, device_name);
    QFETCH(QString, mouse_path);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("config.ini"));
    QVERIFY(write_bytes(path, text));
    QCOMPARE(fields(load_config(path).settings), (QStringList{device_name, mouse_path}));
}

// Each row breaks a rule that makes the whole text invalid, unlike a bad value of a single option,
// which leaves the others readable. Lines are counted from 1.
void ConfigFileTest::unparsable_file_gives_defaults_data() {
    QTest::addColumn<QByteArray>("text");
    // Where and why, as the window says it.
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("reason");

    const QString before_section = QStringLiteral("a setting before the first [section] line");
    const QString not_a_key_line =
        QStringLiteral("neither a [section] line nor a \"key = value\" line");
    const QString not_utf8 = QStringLiteral("not UTF-8 text");
    QTest::newRow("key line before any section")
        << QByteArray("device_name = EQ6\n[Settings]\nexternal_mouse_path = /p\n") << 1
        << before_section;
    // Comment and empty lines count, so the number is the one an editor shows: two comments and an
    // empty line take 1 to 3, the key stands on 4.
    QTest::newRow("key line after comments, before any section")
        << QByteArray("# mine\n\n; too\ndevice_name = EQ6\n[Settings]\n") << 4 << before_section;
    QTest::newRow("section given twice")
        << QByteArray("[Settings]\ndevice_name = EQ6\n[Settings]\nexternal_mouse_path = /p\n") << 3
        << "the section [Settings] is given twice";
    QTest::newRow("other section given twice")
        << QByteArray("[Other]\n[Settings]\ndevice_name = EQ6\n[Other]\n") << 4
        << "the section [Other] is given twice";
    // Keys are compared in lower case, and the reason names the key in that form rather than as
    // the second line spells it.
    QTest::newRow("key given twice in other case")
        << QByteArray("[Settings]\ndevice_name = EQ6\nDEVICE_NAME = AZ\n") << 3
        << "the key \"device_name\" is given twice in [Settings]";
    QTest::newRow("DEFAULT key given twice")
        << QByteArray("[DEFAULT]\na = 1\n[Settings]\ndevice_name = EQ6\n[DEFAULT]\na = 2\n") << 6
        << "the key \"a\" is given twice in [DEFAULT]";
    // Of the 60 letters 39 are shown, followed by the single character U+2026, which makes 40 in
    // all and keeps a hostile length out of the window's sentence.
    QTest::newRow("a long key given twice is cut short in the reason")
        << "[Settings]\n" + QByteArray(60, 'k') + " = 1\n" + QByteArray(60, 'k') + " = 2\n"
        << 3
        << "the key \"" + QString(39, QLatin1Char('k')) + QChar(0x2026) +
               "\" is given twice in [Settings]";
    QTest::newRow("key without delimiter")
        << QByteArray("[Settings]\ndevice_name EQ6\n") << 2 << not_a_key_line;
    QTest::newRow("value without key")
        << QByteArray("[Settings]\ndevice_name = EQ6\n= AZ\n") << 3 << "a value without a key";
    // Brackets with nothing between them name no section, and the line has no delimiter either, so
    // it gets the same reason as a key without a delimiter.
    QTest::newRow("empty brackets")
        << QByteArray("[Settings]\ndevice_name = EQ6\n[]\n") << 3 << not_a_key_line;
    QTest::newRow("invalid UTF-8") << QByteArray("[Settings]\ndevice_name = EQ\xff"
                                                 "6\n")
                                   << 2 << not_utf8;
    // Lines counted as Python reads them: CR LF is one line end, a lone CR another.
    QTest::newRow("invalid UTF-8 after CR LF and CR line ends")
        << QByteArray("[Settings]\r\n# a\r\rdevice_name = \xe9\n") << 4 << not_utf8;
    // The byte c3 opens a sequence of two and the text ends before the second, so the end of the
    // input has to be checked as well as wrong bytes within it.
    QTest::newRow("UTF-8 cut short")
        << QByteArray("[Settings]\ndevice_name = Gro\xc3") << 2 << not_utf8;
    // The two bytes would spell the value 2f, which UTF-8 allows in its one-byte form alone; a
    // decoder that just added up the bits would accept them.
    QTest::newRow("overlong UTF-8")
        << QByteArray("[Settings]\ndevice_name = \xc0\xaf\n") << 2 << not_utf8;
    QTest::newRow("binary garbage")
        << QByteArray::fromHex("7f454c4602010100000000000000000003003e0001000000c0a2000000000000"
                               "4000000000000000e8f3ffffffff0000ff00")
        << 1 << not_utf8;
}

// The same fault is checked at both levels: parse_settings reports it through the pointer, and
// load_config has to pass line and reason on unchanged. No value is kept from a broken text:
// several rows give EQ6 ahead of the fault, and the default name is still expected.
void ConfigFileTest::unparsable_file_gives_defaults() {
    QFETCH(QByteArray, text);
    QFETCH(int, line);
    QFETCH(QString, reason);

    SettingsFault fault;
    QVERIFY(!parse_settings(text, &fault));
    QCOMPARE(fault.line, line);
    QCOMPARE(fault.reason, reason);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("config.ini"));
    QVERIFY(write_bytes(path, text));
    const LoadedSettings loaded = load_config(path);
    QCOMPARE(fields(loaded.settings), (QStringList{DEFAULT_DEVICE, QString()}));
    // QVERIFY leaves the function when it fails, so the lines below never look into an empty
    // optional.
    QVERIFY(loaded.unreadable);
    QCOMPARE(loaded.unreadable->line, line);
    QCOMPARE(loaded.unreadable->reason, reason);
}

void ConfigFileTest::no_readable_file_gives_defaults_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("no file") << "missing";
    QTest::newRow("directory") << "directory";
    // Opening a FIFO would wait for a writer and hang start-up.
    QTest::newRow("FIFO") << "fifo";
    QTest::newRow("unreadable file") << "unreadable";
}

void ConfigFileTest::no_readable_file_gives_defaults() {
    QFETCH(QString, kind);

    QTemporaryDir dir;
    // Open to the group too: the unprivileged identity below keeps root's group.
    QVERIFY(QFile::setPermissions(
        dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                        QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther));
    const QString path = dir.filePath(QStringLiteral("config.ini"));
    // Each kind is set up by its own if, so "missing" matches none of them and leaves the folder
    // empty.
    if (kind == QLatin1String("directory"))
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("config.ini")));
    if (kind == QLatin1String("fifo"))
        QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0644), 0);
    // The file gets mode 0200, write for the owner and nothing else. Its content is valid, so
    // reading it in spite of that would give EQ6 and not the default.
    if (kind == QLatin1String("unreadable")) {
        QVERIFY(write_bytes(path, OLD_FILE));
        QVERIFY(QFile::setPermissions(path, QFile::WriteOwner));
    }

    // Made after the setup, which needs the rights of the process, and kept to the end of the
    // function, so load_config runs under it. As it is declared after dir it ends before dir does,
    // and the folder is removed with the former rights.
    AsUnprivilegedUser unprivileged;
    // If the file opens after all, mode bits do not bind this process and the case would prove
    // nothing.
    if (kind == QLatin1String("unreadable") && QFile(path).open(QIODevice::ReadOnly))
        SKIP_OR_FAIL("cannot make a file unreadable here");
    const LoadedSettings loaded = load_config(path);
    QCOMPARE(fields(loaded.settings), (QStringList{DEFAULT_DEVICE, QString()}));
    // A missing file is no fault: it is what a first start finds, so there is nothing to report
    // and the test ends there for that kind.
    QCOMPARE(bool(loaded.unreadable), kind != QLatin1String("missing"));
    if (!loaded.unreadable)
        return;
    // A folder or a FIFO holds nothing a save could lose; a file that cannot be read
    // cannot be copied either, and is not saved over.
    QCOMPARE(loaded.unreadable->may_save_over(), kind != QLatin1String("unreadable"));
    // With no bytes to read no copy is made for any of the three kinds that remain, so the two
    // answers above differ for another reason than a copy.
    QCOMPARE(loaded.unreadable->copy, QString());
    QVERIFY2(loaded.unreadable->note().startsWith(
                 QStringLiteral("Could not read the settings file %1 (").arg(path)),
             qPrintable(loaded.unreadable->note()));
}

// The table of the issue: for each, the bytes are kept beside the file before a save, the
// note says where, a save then writes a valid file, and a second start with the same bytes
// makes no second copy.
void ConfigFileTest::unreadable_file_is_kept_data() {
    add_unreadable_file_rows();
}

void ConfigFileTest::unreadable_file_is_kept() {
    QFETCH(QByteArray, text);
    QFETCH(qint64, padding);
    QFETCH(QString, where);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("config.ini"));
    const QString copy = path + QStringLiteral(".unreadable");
    // config.ini is saved over and replaced further down, so the bytes to compare with are kept in
    // a file the code under test is never told about.
    const QString original = dir.filePath(QStringLiteral("original"));
    QVERIFY(write_padded(path, text, padding));
    QVERIFY(write_padded(original, text, padding));
    // Giving the file to another user shows that the copy takes the file's owner and not that of
    // the process. Without root that cannot be done, and the comparison further down then tests
    // the mode alone.
    if (geteuid() == 0)
        QCOMPARE(::chown(QFile::encodeName(path).constData(), 65534, 65534), 0);
    // A new file under the common umask 022 would get 0644, so 0640 on the copy shows that the
    // mode was carried over.
    QCOMPARE(::chmod(QFile::encodeName(path).constData(), 0640), 0);

    const LoadedSettings loaded = load_config(path);
    QVERIFY(loaded.unreadable);
    QCOMPARE(loaded.unreadable->copy, copy);
    QVERIFY(loaded.unreadable->may_save_over());
    QVERIFY(same_bytes(copy, original));
    QCOMPARE(describe(ownership(copy)), describe(ownership(path)));
    const QString note = loaded.unreadable->note();
    // The row's text has to come straight after the opening bracket. The bracket is not closed in
    // the pattern, because more may follow the place.
    QVERIFY2(
        note.startsWith(QStringLiteral("Could not read the settings file %1 (%2").arg(path, where)),
        qPrintable(note));
    QVERIFY2(note.endsWith(QStringLiteral("; your file is kept as %1.").arg(copy)),
             qPrintable(note));

    // Started again before anything was saved: the copy there is the copy.
    QCOMPARE(load_config(path).unreadable->copy, copy);
    // The list includes the test's own file. A second copy would add config.ini.unreadable.1 and
    // break the comparison.
    const QStringList two_files = {QStringLiteral("config.ini"),
                                   QStringLiteral("config.ini.unreadable"),
                                   QStringLiteral("original")};
    QCOMPARE(entries(dir.path()), two_files);

    // The braces set just name and mouse path. An empty failure text means saved; otherwise the
    // comparison prints the sentence.
    QCOMPARE(failure(save_config({QStringLiteral("AZ-GTi"), QStringLiteral("/p")}, path)),
             QString());
    QCOMPARE(fields(load_config(path).settings), (QStringList{"AZ-GTi", "/p"}));
    // A copy can be a second name for the very same file. A save that wrote into config.ini in
    // place would then have changed the copy too; it has to put a new file under the name.
    QVERIFY(same_bytes(copy, original));

    // The same bytes back (an old backup restored): still one copy of them.
    QVERIFY(write_padded(path, text, padding));
    QCOMPARE(load_config(path).unreadable->copy, copy);
    QCOMPARE(entries(dir.path()), two_files);
    // Other unreadable bytes are kept under the next free name.
    QVERIFY(write_bytes(path, "not a settings file\n"));
    // The first name is taken by other bytes, so a number is added: config.ini.unreadable.1.
    QCOMPARE(load_config(path).unreadable->copy, copy + QStringLiteral(".1"));
    QCOMPARE(read_bytes(copy + QStringLiteral(".1")), QByteArray("not a settings file\n"));
    // write_bytes cuts config.ini in place, so the first copy stays whole only if the two names no
    // longer share one file.
    QVERIFY(same_bytes(copy, original));
}

// A hard link cannot reach another file system: the bytes are written beside the link,
// whole, with the file's owner and mode.
void ConfigFileTest::unreadable_file_behind_a_link_to_another_file_system_is_copied() {
    QTemporaryDir dir;
    // The template's X's are replaced with a name of its own. Where /dev/shm is missing or closed,
    // the object is invalid and the check below skips the test.
    QTemporaryDir elsewhere(QStringLiteral("/dev/shm/corvalen-test-XXXXXX"));
    struct stat here {};
    struct stat there {};
    // Equal device numbers mean one file system, where a hard link would do and the copying would
    // not be reached. The tests stand in this order so that no device number is compared unless
    // both lookups worked.
    if (!elsewhere.isValid() || ::stat(QFile::encodeName(dir.path()).constData(), &here) != 0 ||
        ::stat(QFile::encodeName(elsewhere.path()).constData(), &there) != 0 ||
        here.st_dev == there.st_dev)
        SKIP_OR_FAIL("needs /dev/shm on a file system of its own");
    const QString real = elsewhere.filePath(QStringLiteral("real.ini"));
    // Good UTF-8 with a key given twice, so the file can be read as bytes but not as settings,
    // which is when a copy is called for.
    const QByteArray text = "[Settings]\ndevice_name = a\ndevice_name = b\n";
    QVERIFY(write_bytes(real, text));
    // An unusual mode: a new file under umask 022 has 0644, so 0604 on the copy must have come
    // from the original.
    QCOMPARE(::chmod(QFile::encodeName(real).constData(), 0604), 0);
    if (geteuid() == 0)
        QCOMPARE(::chown(QFile::encodeName(real).constData(), 65534, 65534), 0);
    const QString path = dir.filePath(QStringLiteral("config.ini"));
    // The copy is expected next to this link, in the folder where the user looks for the settings,
    // and not next to the file in the other folder.
    QVERIFY(QFile::link(real, path));

    const LoadedSettings loaded = load_config(path);
    QVERIFY(loaded.unreadable);
    const QString copy = path + QStringLiteral(".unreadable");
    QCOMPARE(loaded.unreadable->copy, copy);
    QCOMPARE(read_bytes(copy), text);
    // A link to the same file would be no copy: a save through config.ini would change what it
    // leads to.
    QVERIFY(!QFileInfo(copy).isSymLink());
    // The owner is compared with the real file's. The test has to name that file here because the
    // copy is a file of its own with its own ids.
    QCOMPARE(describe(ownership(copy)), describe(ownership(real)));
    // Nothing half-written is left beside it.
    QCOMPARE(entries(dir.path()),
             (QStringList{QStringLiteral("config.ini"), QStringLiteral("config.ini.unreadable")}));
}

// Where no copy can be made, the file is what the user has: nothing may be saved over it,
// and the note says so.
void ConfigFileTest::unreadable_file_without_room_for_a_copy_is_not_saved_over() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("config.ini"));
    QVERIFY(write_bytes(path, "device_name = before any section\n"));
    // Mode 0555: the file can be reached and read, but no name can be added to the folder, so no
    // copy can be placed there.
    QVERIFY(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner |
                                                  QFile::ReadGroup | QFile::ExeGroup |
                                                  QFile::ReadOther | QFile::ExeOther));
    // Declared outside the block so that the result outlives the changed identity. The checks wait
    // until the folder may be written again, since a failing check returns at once and would leave
    // it closed.
    std::optional<UnreadableSettings> unreadable;
    {
        AsUnprivilegedUser unprivileged;
        // Tries the very thing that should be impossible, with the same identity as the load. If
        // it works, the setup does not hold here and the case is skipped.
        QFile probe(dir.filePath(QStringLiteral("probe")));
        if (probe.open(QIODevice::WriteOnly))
            SKIP_OR_FAIL("cannot make a directory read-only here");
        unreadable = load_config(path).unreadable;
    }
    QVERIFY(
        QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

    QVERIFY(unreadable);
    QVERIFY(!unreadable->may_save_over());
    QCOMPARE(unreadable->copy, QString());
    // The text stops at the colon after the copy's name: the system's reason follows there, and
    // its words are not fixed.
    QVERIFY2(unreadable->note().contains(
                 QStringLiteral("saves nothing over that file, since no copy of it could be "
                                "kept (%1.unreadable: ")
                     .arg(path)),
             qPrintable(unreadable->note()));
    // The failed attempt may not leave a partial copy, which could later pass for the whole one.
    QCOMPARE(entries(dir.path()), QStringList{QStringLiteral("config.ini")});
}

void ConfigFileTest::writes_exact_bytes_data() {
    QTest::addColumn<QString>("device_name");
    QTest::addColumn<QString>("mouse_path");
    QTest::addColumn<QByteArray>("bytes");

    // DEFAULT_OPTIONS_TEXT is a macro so that the compiler joins it to the literal before it. An
    // option added to format_settings has to be added there in the same place, or each row here
    // fails, as does save_drops_other_sections.
    QTest::newRow("name and mouse")
        << "EQ6"
        << "/dev/input/event4"
        << QByteArray("[Settings]\ndevice_name = EQ6\nexternal_mouse_path = "
                      "/dev/input/event4\n" DEFAULT_OPTIONS_TEXT);
    // The key is written even when its value is empty, with the blank after the equals sign. A
    // reader then finds an empty value and takes none from elsewhere.
    QTest::newRow("no mouse: line ends with a space")
        << "Skywatcher Alt-Az"
        << ""
        << QByteArray("[Settings]\ndevice_name = Skywatcher Alt-Az\nexternal_mouse_path = "
                      "\n" DEFAULT_OPTIONS_TEXT);
    // Nothing is quoted or escaped. That is enough because the reader splits at the first
    // delimiter and knows no comment marks or placeholders inside a value.
    QTest::newRow("values unchanged")
        << "100% %(x)s [a] = b : #c ;d"
        << "/dev/input/by-id/usb-Logitech_USB-event-mouse"
        << QByteArray("[Settings]\ndevice_name = 100% %(x)s [a] = b : #c ;d\n"
                      "external_mouse_path = "
                      "/dev/input/by-id/usb-Logitech_USB-event-mouse\n" DEFAULT_OPTIONS_TEXT);
    QTest::newRow("UTF-8") << QString::fromUtf8("Teleskop Gro\xc3\x9f") << ""
                           << QByteArray("[Settings]\ndevice_name = Teleskop Gro\xc3\x9f\n"
                                         "external_mouse_path = \n" DEFAULT_OPTIONS_TEXT);
    // A bare line break would start a line that is no key line and spoil the whole file.
    QTest::newRow("line break continues the value")
        << "Sky\nwatcher"
        << ""
        << QByteArray("[Settings]\ndevice_name = Sky\n\twatcher\n"
                      "external_mouse_path = \n" DEFAULT_OPTIONS_TEXT);
}

// Only name and mouse path are given, so the other members keep their defaults, which is why the
// expected bytes end in the default options.
void ConfigFileTest::writes_exact_bytes() {
    QFETCH(QString, device_name);
    QFETCH(QString, mouse_path);
    QFETCH(QByteArray, bytes);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("config.ini"));
    QCOMPARE(failure(save_config({device_name, mouse_path}, path)), QString());
    QCOMPARE(read_bytes(path), bytes);
}

// Values that would come back changed if writer and reader disagreed about delimiters, comment
// marks or line ends. The form on disk is left to writes_exact_bytes.
void ConfigFileTest::round_trips_data() {
    QTest::addColumn<QString>("device_name");
    QTest::addColumn<QString>("mouse_path");

    QTest::newRow("percent sign") << "EQ6 100% %(name)s %%"
                                  << "/dev/input/event4";
    QTest::newRow("delimiters and comment marks") << "a = b : c # d ; e [f]"
                                                  << "/p";
    QTest::newRow("UTF-8") << QString::fromUtf8("\xce\xb1 Centauri \xe2\x98\x85") << "";
    QTest::newRow("empty device name") << ""
                                       << "/dev/input/event4";
    // The empty line in the middle is the hard part: it has to reach the file in a form the reader
    // still counts as part of the value, since a continuation follows.
    QTest::newRow("line breaks") << "Sky\nwatcher\n\nAlt-Az"
                                 << "/p";
    // Both values are 5000 characters or more, so neither writing nor reading may work with lines
    // of a fixed length.
    QTest::newRow("line over 4096 characters")
        << QString(5000, QLatin1Char('n')) << "/dev/input/" + QString(5000, QLatin1Char('p'));
}

void ConfigFileTest::round_trips() {
    QFETCH(QString, device_name);
    QFETCH(QString, mouse_path);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("config.ini"));
    QCOMPARE(failure(save_config({device_name, mouse_path}, path)), QString());
    QCOMPARE(fields(load_config(path).settings), (QStringList{device_name, mouse_path}));
}

// An option that is missing or not understood falls back on its own default and leaves the rest of
// the file valid, so each row expects all three values.
void ConfigFileTest::window_options_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("night_mode");
    QTest::addColumn<bool>("sounds_on");
    QTest::addColumn<int>("volume");

    QTest::newRow("a file from before the options: their defaults")
        << QByteArray("[Settings]\ndevice_name = EQ6\nexternal_mouse_path = /d\n") << false << true
        << 70;
    QTest::newRow("as written") << QByteArray("[Settings]\nnight_mode = yes\nsounds = off\n"
                                              "sound_volume = 25\n")
                                << true << false << 25;
    // TRUE and 0 are accepted beside yes and off. The volume is not in the text and stays at 70,
    // so reading the switches does not disturb it.
    QTest::newRow("configparser's other words, any case")
        << QByteArray("[Settings]\nNight_Mode: TRUE\nsounds = 0\n") << true << false << 70;
    QTest::newRow("words it does not know leave the default")
        << QByteArray("[Settings]\nnight_mode = maybe\nsounds = loud\nsound_volume = much\n")
        << false << true << 70;
    // A number that is understood but too large goes to the nearest bound, 250 to 100, whereas a
    // word gives the default 70.
    QTest::newRow("a volume past either end is cut to it")
        << QByteArray("[Settings]\nsound_volume = 250\n") << false << true << 100;
    QTest::newRow("from DEFAULT") << QByteArray("[DEFAULT]\nnight_mode = on\n[Settings]\n") << true
                                  << true << 70;
}

// Works on bytes alone, with no file. The second pass through format_settings shows that a
// corrected value, such as 250 cut to 100, is stable once saved.
void ConfigFileTest::window_options() {
    QFETCH(QByteArray, text);
    QFETCH(bool, night_mode);
    QFETCH(bool, sounds_on);
    QFETCH(int, volume);

    const std::optional<Settings> read = parse_settings(text);
    QVERIFY(read);
    QCOMPARE(read->night_mode, night_mode);
    QCOMPARE(read->sounds_on, sounds_on);
    QCOMPARE(read->sound_volume, volume);
    // What is read is saved and read back the same.
    const std::optional<Settings> again = parse_settings(format_settings(*read));
    QVERIFY(again);
    QCOMPARE(again->night_mode, night_mode);
    QCOMPARE(again->sounds_on, sounds_on);
    QCOMPARE(again->sound_volume, volume);
    QCOMPARE(fields(*again), fields(*read));
}

void ConfigFileTest::motion_options_data() {
    QTest::addColumn<QByteArray>("text");
    // Reversed: north-south, west-east, north-south once more on pier side East, on West.
    QTest::addColumn<QString>("reversed");
    QTest::addColumn<int>("move_limit_seconds");
    QTest::addColumn<int>("guide_pulse_ms");

    QTest::newRow("a file from before the motion options: their defaults")
        << OLD_FILE << "----" << 120 << 1000;
    // The four places of "N--W" are fixed, so the W in the last place means pier side West; the W
    // for west-east would stand in the second.
    QTest::newRow("as written")
        << QByteArray("[Settings]\nreverse_north_south = yes\nreverse_west_east = no\n"
                      "reverse_north_south_pier_east = no\nreverse_north_south_pier_west = yes\n"
                      "move_limit_seconds = 30\nguide_pulse_ms = 500\n")
        << "N--W" << 30 << 500;
    QTest::newRow("configparser's other words, any case")
        << QByteArray("[Settings]\nreverse_west_east = ON\nreverse_north_south_pier_east: 1\n")
        << "-WE-" << 120 << 1000;
    QTest::newRow("zero turns the limit off")
        << QByteArray("[Settings]\nmove_limit_seconds = 0\n") << "----" << 0 << 1000;
    // "1.5" is no whole number and leaves 1000. Reading as far as the point would give 1, which
    // would then be cut to the shortest pulse.
    QTest::newRow("words it does not know leave the default")
        << QByteArray("[Settings]\nreverse_north_south = upside down\nmove_limit_seconds = long\n"
                      "guide_pulse_ms = 1.5\n")
        << "----" << 120 << 1000;
    // Zero means no limit, so cutting -5 to the nearest bound would switch the limit off. A value
    // that makes no sense must not do that, so 120 stays.
    QTest::newRow("a negative limit leaves the default, not none")
        << QByteArray("[Settings]\nmove_limit_seconds = -5\n") << "----" << 120 << 1000;
    // One day of seconds becomes 3600 and ten minutes of milliseconds become 60000; neither goes
    // back to its default.
    QTest::newRow("numbers past the longest are cut to it")
        << QByteArray("[Settings]\nmove_limit_seconds = 86400\nguide_pulse_ms = 600000\n") << "----"
        << 3600 << 60000;
    // For the pulse zero has no meaning of its own, unlike for the move limit, so it is raised to
    // the shortest, 100.
    QTest::newRow("a pulse below the shortest is cut to it")
        << QByteArray("[Settings]\nguide_pulse_ms = 0\n") << "----" << 120 << 100;
}

void ConfigFileTest::motion_options() {
    QFETCH(QByteArray, text);
    QFETCH(QString, reversed);
    QFETCH(int, move_limit_seconds);
    QFETCH(int, guide_pulse_ms);

    // Puts the four switches into one text with a fixed place for each, so a failure shows at a
    // glance which was wrong and whether two were swapped.
    const auto reversals = [](const Settings& settings) {
        return QString(settings.reverse_north_south ? 'N' : '-') +
               (settings.reverse_west_east ? 'W' : '-') +
               (settings.reverse_north_south_pier_east ? 'E' : '-') +
               (settings.reverse_north_south_pier_west ? 'W' : '-');
    };
    const std::optional<Settings> read = parse_settings(text);
    QVERIFY(read);
    QCOMPARE(reversals(*read), reversed);
    QCOMPARE(read->move_limit_seconds, move_limit_seconds);
    QCOMPARE(read->guide_pulse_ms, guide_pulse_ms);
    // What is read is saved and read back the same.
    const std::optional<Settings> again = parse_settings(format_settings(*read));
    QVERIFY(again);
    QCOMPARE(reversals(*again), reversed);
    QCOMPARE(again->move_limit_seconds, move_limit_seconds);
    QCOMPARE(again->guide_pulse_ms, guide_pulse_ms);
    QCOMPARE(fields(*again), fields(*read));
}

void ConfigFileTest::acceleration_options_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("after_seconds");
    QTest::addColumn<int>("top_rate");

    QTest::newRow("a file from before them: off, up to the fastest") << OLD_FILE << 0 << 0;
    QTest::newRow("as written")
        << QByteArray("[Settings]\naccelerate_after_seconds = 3\naccelerate_top_rate = 2\n") << 3
        << 2;
    // Each is cut to its own bound, 600 to 60 and 99 to 20, so a swap of the two bounds would
    // show.
    QTest::newRow("past the longest interval and the most rates: cut to them")
        << QByteArray("[Settings]\naccelerate_after_seconds = 600\naccelerate_top_rate = 99\n")
        << 60 << 20;
    // Zero is both the least value and the default for these two, so cutting and falling back come
    // to the same result.
    QTest::newRow("below zero: off, the fastest")
        << QByteArray("[Settings]\naccelerate_after_seconds = -2\naccelerate_top_rate = -1\n") << 0
        << 0;
    QTest::newRow("words it does not know leave the defaults")
        << QByteArray("[Settings]\naccelerate_after_seconds = soon\naccelerate_top_rate = max\n")
        << 0 << 0;
}

// The values are compared again after a save and a second read, which would expose a key that is
// written under one name and read under another.
void ConfigFileTest::acceleration_options() {
    QFETCH(QByteArray, text);
    QFETCH(int, after_seconds);
    QFETCH(int, top_rate);

    const std::optional<Settings> read = parse_settings(text);
    QVERIFY(read);
    QCOMPARE(read->accelerate_after_seconds, after_seconds);
    QCOMPARE(read->accelerate_top_rate, top_rate);
    const std::optional<Settings> again = parse_settings(format_settings(*read));
    QVERIFY(again);
    QCOMPARE(again->accelerate_after_seconds, after_seconds);
    QCOMPARE(again->accelerate_top_rate, top_rate);
}

void ConfigFileTest::poor_link_options_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("cap");
    QTest::addColumn<int>("round_trip_ms");
    QTest::addColumn<int>("stop_ms");

    QTest::newRow("a file from before them: their defaults") << OLD_FILE << false << 300 << 1000;
    QTest::newRow("as written")
        << QByteArray("[Settings]\ncap_rate_on_poor_link = yes\npoor_link_round_trip_ms = 150\n"
                      "poor_link_stop_ms = 2500\n")
        << true << 150 << 2500;
    QTest::newRow("words it does not know leave the default")
        << QByteArray("[Settings]\ncap_rate_on_poor_link = maybe\npoor_link_round_trip_ms = slow\n"
                      "poor_link_stop_ms = 1e3\n")
        << false << 300 << 1000;
    // A limit of nothing would make every link poor; one of minutes no link.
    QTest::newRow("numbers outside the bounds are cut to them")
        << QByteArray("[Settings]\npoor_link_round_trip_ms = 0\npoor_link_stop_ms = 600000\n")
        << false << MIN_POOR_LINK_ROUND_TRIP_MS << MAX_POOR_LINK_STOP_MS;
    // Here a negative number goes to the least value and not to the default of 300. The move limit
    // treats it differently because zero switches that one off.
    QTest::newRow("negative numbers are cut to the least")
        << QByteArray("[Settings]\npoor_link_round_trip_ms = -1\npoor_link_stop_ms = -1\n") << false
        << MIN_POOR_LINK_ROUND_TRIP_MS << MIN_POOR_LINK_STOP_MS;
}

void ConfigFileTest::poor_link_options() {
    QFETCH(QByteArray, text);
    QFETCH(bool, cap);
    QFETCH(int, round_trip_ms);
    QFETCH(int, stop_ms);

    const std::optional<Settings> read = parse_settings(text);
    QVERIFY(read);
    // What is read is saved and read back the same.
    const std::optional<Settings> again = parse_settings(format_settings(*read));
    QVERIFY(again);
    // The loop runs over copies of both results, so what was read first and what came back from a
    // save meet the same checks.
    for (const Settings& settings : {*read, *again}) {
        QCOMPARE(settings.cap_rate_on_poor_link, cap);
        QCOMPARE(settings.poor_link_round_trip_ms, round_trip_ms);
        QCOMPARE(settings.poor_link_stop_ms, stop_ms);
    }
}

namespace {

using Choices = QVector<ButtonChoice>;
// side, extra, forward, back, tilt left, tilt right, double click
const Choices NO_CHOICES(7, ButtonChoice::Nothing);

} // namespace

// Makes the enum known to Qt's meta-type system, and QVector of it along with that, which
// addColumn and QFETCH need for the Choices column. It has to stand at global scope, hence between
// the closed namespace and the first use.
Q_DECLARE_METATYPE(ButtonChoice)

void ConfigFileTest::button_choices_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<Choices>("choices");

    // Empty text is valid text with no section in it: it gives the defaults and no fault.
    QTest::newRow("no file's worth: nothing for any") << QByteArray() << NO_CHOICES;
    QTest::newRow("a file from before them: nothing for any") << OLD_FILE << NO_CHOICES;
    // Values are trimmed and compared without letter case, so "  East " is East. The expected list
    // follows the order noted at NO_CHOICES and not the order of the enum.
    QTest::newRow("each action, in any letter case and with blanks")
        << QByteArray("[Settings]\nbutton_side = north\nbutton_extra = SOUTH\n"
                      "button_forward =  East \nbutton_back = west\nwheel_tilt_left = focus\n"
                      "wheel_tilt_right = Tracking\nwheel_double_click = focus\n")
        << Choices{ButtonChoice::North, ButtonChoice::South, ButtonChoice::East,
                   ButtonChoice::West,  ButtonChoice::Focus, ButtonChoice::Tracking,
                   ButtonChoice::Focus};
    // button_back says nothing in so many words and the wheel keys are absent; both ways lead to
    // the same value.
    QTest::newRow("the rest of the actions on the side buttons")
        << QByteArray("[Settings]\nbutton_side = focus\nbutton_extra = tracking\n"
                      "button_forward = lock\nbutton_back = nothing\n")
        << Choices{ButtonChoice::Focus,   ButtonChoice::Tracking, ButtonChoice::Lock,
                   ButtonChoice::Nothing, ButtonChoice::Nothing,  ButtonChoice::Nothing,
                   ButtonChoice::Nothing};
    QTest::newRow("from the DEFAULT section, as every key")
        << QByteArray("[DEFAULT]\nbutton_back = west\n[Settings]\ndevice_name = EQ6\n")
        << Choices{ButtonChoice::Nothing, ButtonChoice::Nothing, ButtonChoice::Nothing,
                   ButtonChoice::West,    ButtonChoice::Nothing, ButtonChoice::Nothing,
                   ButtonChoice::Nothing};
    // The lock's gesture is a hold a tilt cannot give, the double click takes the focus mode
    // alone; a word it does not know, a number or two words are no action.
    QTest::newRow("broken values: nothing, the rest read")
        << QByteArray("[Settings]\nbutton_side = up\nbutton_extra = 2\n"
                      "button_forward = north south\nbutton_back = east\n"
                      "wheel_tilt_left = lock\nwheel_tilt_right = \nwheel_double_click = west\n")
        << Choices{ButtonChoice::Nothing, ButtonChoice::Nothing, ButtonChoice::Nothing,
                   ButtonChoice::East,    ButtonChoice::Nothing, ButtonChoice::Nothing,
                   ButtonChoice::Nothing};
}

// The buttons' actions read, then saved and read back the same.
void ConfigFileTest::button_choices() {
    QFETCH(QByteArray, text);
    QFETCH(Choices, choices);

    const std::optional<Settings> read = parse_settings(text);
    QVERIFY(read);
    const std::optional<Settings> again = parse_settings(format_settings(*read));
    QVERIFY(again);
    // The members are listed in the order of the table's lists. An entry moved here has to be
    // moved in every row too.
    for (const Settings& settings : {*read, *again}) {
        QCOMPARE((Choices{settings.button_side, settings.button_extra, settings.button_forward,
                          settings.button_back, settings.wheel_tilt_left, settings.wheel_tilt_right,
                          settings.wheel_double_click}),
                 choices);
    }
}

void ConfigFileTest::earlier_version_reads_the_new_file() {
    // An earlier version read the two keys it knew from the Settings section and let
    // others be: from a file with the options it still gets its two values, as INI text.
    Settings settings{QStringLiteral("EQ6"), QStringLiteral("/dev/input/event4")};
    // The options are set to values other than their defaults, so the text is not the default one
    // and the two old keys are shown to be unaffected by what stands beside them.
    settings.night_mode = true;
    settings.sounds_on = false;
    settings.sound_volume = 5;
    settings.reverse_north_south = true;
    settings.reverse_north_south_pier_west = true;
    settings.move_limit_seconds = 0;
    settings.guide_pulse_ms = 250;
    settings.cap_rate_on_poor_link = true;
    settings.poor_link_round_trip_ms = 500;
    settings.button_side = ButtonChoice::North;
    settings.wheel_tilt_left = ButtonChoice::Focus;
    const QByteArray without_rigs = format_settings(settings);
    // parse_ini yields the bare sections and texts, with no defaults filled in and no bounds
    // applied, which is the view an INI reader has that knows nothing of the new options.
    const std::optional<IniSections> sections = parse_ini(QString::fromUtf8(without_rigs));
    QVERIFY(sections);
    // With no rigs there is no rig section at all, so this one name is the whole list.
    QCOMPARE(sections->keys(), QStringList{QStringLiteral("Settings")});
    const QHash<QString, QString> values = sections->value(QStringLiteral("Settings"));
    QCOMPARE(values.value(QStringLiteral("device_name")), settings.device_name);
    QCOMPARE(values.value(QStringLiteral("external_mouse_path")), settings.mouse_path);

    // The rigs come after, each in a section of its own that an earlier version passes
    // over: its Settings section is the same, key for key, and nothing is given twice.
    settings.rigs = {{QStringLiteral("pi.local"), 7624, QStringLiteral("EQMod Mount"), QString()},
                     {QStringLiteral("127.0.0.1"), 7625, QStringLiteral("Telescope Simulator"),
                      QStringLiteral("Focuser Simulator")}};
    // The text with rigs must begin with exactly the bytes of the text without them. Numbers start
    // at 1 in list order, and an empty focuser is still written as a key.
    const QByteArray with_rigs = format_settings(settings);
    QCOMPARE(with_rigs, without_rigs + "[Rig 1]\nhost = pi.local\nport = 7624\n"
                                       "mount = EQMod Mount\nfocuser = \n\n"
                                       "[Rig 2]\nhost = 127.0.0.1\nport = 7625\n"
                                       "mount = Telescope Simulator\n"
                                       "focuser = Focuser Simulator\n\n");
    const std::optional<IniSections> with_rig_sections = parse_ini(QString::fromUtf8(with_rigs));
    QVERIFY(with_rig_sections);
    QCOMPARE(with_rig_sections->value(QStringLiteral("Settings")), values);
}

void ConfigFileTest::remembered_rigs_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QStringList>("rigs"); // newest first

    // The bounds come from the constants, so the rows that hit a bound exactly and those one
    // character over it follow when a bound is changed.
    const QByteArray longest_host = QByteArray(MAX_RIG_HOST_CHARS, 'h');
    const QByteArray longest_name = QByteArray(MAX_RIG_DEVICE_CHARS, 'm');

    QTest::newRow("no file's worth: nothing") << QByteArray() << QStringList();
    QTest::newRow("a file from before the rigs: none") << OLD_FILE << QStringList();
    QTest::newRow("one") << OLD_FILE + rig_section(1, "192.168.1.20", "7624", "EQMod Mount")
                         << QStringList{"192.168.1.20|7624|EQMod Mount|"};
    QTest::newRow("ten, in the order of their places")
        << OLD_FILE + numbered_rigs(1, 10) << numbered_rig_rows(1, 10);
    // Ten places are looked at, so number 11 is left out although it is well formed, and its
    // presence is no fault.
    QTest::newRow("an eleventh is not read")
        << OLD_FILE + numbered_rigs(1, 11) << numbered_rig_rows(1, 10);
    // The number in the header decides the order: place 2 stands first in the file, but place 1
    // comes first in the list.
    QTest::newRow("by place, not by their order in the file")
        << OLD_FILE + numbered_rigs(2, 2) + numbered_rigs(1, 1) << numbered_rig_rows(1, 2);
    QTest::newRow("without a Settings section") << numbered_rigs(1, 1) << numbered_rig_rows(1, 1);
    // Reading goes on past the gap at 2. Stopping at the first missing number would lose place 3.
    QTest::newRow("a missing place leaves the others")
        << OLD_FILE + numbered_rigs(1, 1) + numbered_rigs(3, 3)
        << numbered_rig_rows(1, 1) + numbered_rig_rows(3, 3);
    // Nine ways to be broken: a port that is a word, zero, one above 65535 or negative; no host;
    // an empty mount; host and mount each one character too long; and a mount of two lines. Each
    // drops its own rig alone, so place 10 survives. None makes the file unreadable.
    QTest::newRow("broken rigs are passed over, the rest read")
        << OLD_FILE + rig_section(1, "10.0.0.1", "seventy", "No Port") +
               rig_section(2, "10.0.0.2", "0", "Port Zero") +
               rig_section(3, "10.0.0.3", "65536", "Port Too High") +
               rig_section(4, "10.0.0.4", "-7624", "Port Below Zero") +
               "[Rig 5]\nport = 7624\nmount = No Host\n\n" +
               rig_section(6, "10.0.0.6", "7624", "") +
               rig_section(7, longest_host + "h", "7624", "Host Too Long") +
               rig_section(8, "10.0.0.8", "7624", longest_name + "m") +
               rig_section(9, "10.0.0.9", "7624", "Line\n\tBreak") +
               rig_section(10, "10.0.0.10", "7624", "Good")
        << QStringList{"10.0.0.10|7624|Good|"};
    // A bell, U+202E, which turns the direction of the text after it, and U+200B, which has no
    // width, could each make a name show as something else. U+2605 and U+1F52D are plain symbols
    // and stay; the second takes two UTF-16 units, so a check of single units would get it wrong.
    QTest::newRow("control and format characters make a rig broken")
        << OLD_FILE + rig_section(1, "10.0.0.1", "7624", "Bell\x07") +
               rig_section(2, "10.0.0.2", "7624", "Right\xe2\x80\xaeLeft") +
               rig_section(3, "10.0.0.3", "7624", "Zero\xe2\x80\x8bWidth") +
               rig_section(4, "10.0.0.4", "7624", "Good \xe2\x98\x85 \xf0\x9f\x94\xad")
        << QStringList{QString::fromUtf8("10.0.0.4|7624|Good \xe2\x98\x85 \xf0\x9f\x94\xad|")};
    // The bounds themselves are allowed: with one more letter, as in the row of broken rigs, the
    // rig is dropped.
    QTest::newRow("names at their longest")
        << OLD_FILE + rig_section(1, longest_host, "7624", longest_name)
        << QStringList{QString(MAX_RIG_HOST_CHARS, 'h') + "|7624|" +
                       QString(MAX_RIG_DEVICE_CHARS, 'm') + "|"};
    // Places 1 and 3 count as one rig: hosts are compared without letter case, and the blank
    // before the port is trimmed. The lower place is the newer one, so its spelling pi.local stays
    // and place 3 goes, leaving two rows.
    QTest::newRow("the same rig twice: once, at its newest place")
        << OLD_FILE + rig_section(1, "pi.local", "7624", "EQMod Mount") + numbered_rigs(2, 2) +
               rig_section(3, "PI.local", " 7624", "EQMod Mount")
        << QStringList{"pi.local|7624|EQMod Mount|"} + numbered_rig_rows(2, 2);
    // Letter case does not matter in a host but does in a mount's name, so these are two rigs.
    QTest::newRow("the same server with another mount is another rig")
        << OLD_FILE + rig_section(1, "pi.local", "7624", "EQMod Mount") +
               rig_section(2, "pi.local", "7624", "eqmod mount")
        << QStringList{"pi.local|7624|EQMod Mount|", "pi.local|7624|eqmod mount|"};
    QTest::newRow("with a focuser")
        << OLD_FILE + "[Rig 1]\nhost = pi.local\nport = 7624\nmount = EQMod Mount\n"
                      "focuser = Focuser Simulator\n"
        << QStringList{"pi.local|7624|EQMod Mount|Focuser Simulator"};
    // As configparser reads each section: DEFAULT fills in what a rig's section lacks.
    QTest::newRow("DEFAULT fills in a rig's port")
        << QByteArray("[DEFAULT]\nport = 7625\n[Rig 1]\nhost = pi.local\nmount = EQ6\n")
        << QStringList{"pi.local|7625|EQ6|"};
}

// The comparison is of order and content, not of the numbers in the file, so rigs read from places
// 1 and 3 may be written back without the gap.
void ConfigFileTest::remembered_rigs() {
    QFETCH(QByteArray, text);
    QFETCH(QStringList, rigs);

    const std::optional<Settings> read = parse_settings(text);
    QVERIFY(read);
    QCOMPARE(rig_rows(read->rigs), rigs);
    // What is read is saved and read back the same, the other settings with it.
    const std::optional<Settings> again = parse_settings(format_settings(*read));
    QVERIFY(again);
    QCOMPARE(rig_rows(again->rigs), rigs);
    QCOMPARE(fields(*again), fields(*read));
}

void ConfigFileTest::lock_after_minutes_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("minutes");

    QTest::newRow("a file from before the lock: off") << OLD_FILE << 0;
    QTest::newRow("as written") << QByteArray("[Settings]\nlock_after_minutes = 15\n") << 15;
    QTest::newRow("a word leaves it off")
        << QByteArray("[Settings]\nlock_after_minutes = soon\n") << 0;
    // Zero means off and is the least value, so a negative number and a word end at the same
    // result.
    QTest::newRow("below zero is off") << QByteArray("[Settings]\nlock_after_minutes = -3\n") << 0;
    QTest::newRow("past the longest, cut to it")
        << QByteArray("[Settings]\nlock_after_minutes = 100000\n") << MAX_LOCK_AFTER_MINUTES;
}

void ConfigFileTest::lock_after_minutes() {
    QFETCH(QByteArray, text);
    QFETCH(int, minutes);

    const std::optional<Settings> read = parse_settings(text);
    QVERIFY(read);
    QCOMPARE(read->lock_after_minutes, minutes);
    const std::optional<Settings> again = parse_settings(format_settings(*read));
    QVERIFY(again);
    QCOMPARE(again->lock_after_minutes, minutes);
    QCOMPARE(fields(*again), fields(*read));
}

void ConfigFileTest::save_drops_other_sections() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("config.ini"));
    // Everything here but the two known keys is to be lost: the comment, the DEFAULT section,
    // Observatory and the unknown port in Settings. The path /d is there to show that DEFAULT's
    // value is not carried into the new file.
    QVERIFY(write_bytes(path, "# my mount\n[DEFAULT]\nexternal_mouse_path = /d\n"
                              "[Observatory]\nlatitude = 52.1\n"
                              "[Settings]\ndevice_name = EQ6\nport = 7625\n"));

    QCOMPARE(failure(save_config({QStringLiteral("AZ-GTi"), QString()}, path)), QString());
    QCOMPARE(
        read_bytes(path),
        QByteArray(
            "[Settings]\ndevice_name = AZ-GTi\nexternal_mouse_path = \n" DEFAULT_OPTIONS_TEXT));
    QCOMPARE(entries(dir.path()), QStringList{QStringLiteral("config.ini")});
}

void ConfigFileTest::uses_config_ini_in_working_directory() {
    QTemporaryDir dir;
    // The current folder belongs to the whole process, so it is noted before it is changed and set
    // back before the comparisons, which return at once when they fail. It also must not still be
    // the temporary folder when that is removed.
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir.path()));
    // The path is left out here and in the load below, so both use their default, and the listing
    // shows that this is config.ini in the current folder.
    const std::optional<QString> error =
        save_config({QStringLiteral("EQ6"), QStringLiteral("/dev/input/event4")});
    const Settings loaded = load_config().settings;
    QVERIFY(QDir::setCurrent(previous));

    QCOMPARE(failure(error), QString());
    QCOMPARE(entries(dir.path()), QStringList{QStringLiteral("config.ini")});
    QCOMPARE(fields(loaded), (QStringList{"EQ6", "/dev/input/event4"}));
}

void ConfigFileTest::save_into_read_only_directory_keeps_old_file() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("config.ini"));
    QVERIFY(write_bytes(path, OLD_FILE));
    QVERIFY(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner |
                                                  QFile::ReadOther | QFile::ExeOther));
    // Kept outside the block so that it can be checked once the identity and the folder's mode are
    // back.
    std::optional<QString> error;
    {
        // The probe and the save run under one identity, so a probe that fails shows that the
        // folder is closed to the save as well.
        AsUnprivilegedUser unprivileged;
        QFile probe(dir.filePath(QStringLiteral("probe")));
        if (probe.open(QIODevice::WriteOnly))
            SKIP_OR_FAIL("cannot make a directory read-only here");
        error = save_config({QStringLiteral("AZ-GTi"), QStringLiteral("/dev/input/event9")}, path);
    }
    QVERIFY(
        QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

    QVERIFY2(failure(error).startsWith(save_failure(path)), qPrintable(failure(error)));
    // The old content must be complete, which it would not be if the save had opened the file for
    // writing before it knew it could finish.
    QCOMPARE(read_bytes(path), OLD_FILE);
    QCOMPARE(entries(dir.path()), QStringList{QStringLiteral("config.ini")});
}

void ConfigFileTest::save_on_full_disk_keeps_old_file() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("config.ini"));
    QVERIFY(write_bytes(path, OLD_FILE));
    // The block ends the size limit before the checks run. While it is in force it holds for every
    // file the process writes, a test log included.
    std::optional<QString> error;
    {
        // Room for the start of the new file only.
        FileSizeLimit full_disk(16);
        error = save_config({QStringLiteral("AZ-GTi"), QStringLiteral("/dev/input/event9")}, path);
    }

    QVERIFY2(failure(error).startsWith(save_failure(path)), qPrintable(failure(error)));
    // The new text is far longer than 16 bytes, so the write breaks off in the middle. The old
    // file is whole only if those bytes went somewhere else first.
    QCOMPARE(read_bytes(path), OLD_FILE);
    // The file that received the first bytes has to be removed again after the failure.
    QCOMPARE(entries(dir.path()), QStringList{QStringLiteral("config.ini")});
}

void ConfigFileTest::save_onto_directory_changes_nothing() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("config.ini"));
    // The folder within shows that nothing was emptied or removed to make room for the file.
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("config.ini/inside")));

    const std::optional<QString> error = save_config({QStringLiteral("AZ-GTi"), QString()}, path);

    QVERIFY2(failure(error).startsWith(save_failure(path)), qPrintable(failure(error)));
    QVERIFY(QFileInfo(path).isDir());
    QCOMPARE(entries(path), QStringList{QStringLiteral("inside")});
    QCOMPARE(entries(dir.path()), QStringList{QStringLiteral("config.ini")});
}

// Saved by root itself (not through sudo): the file goes on belonging to whoever it
// belonged to, with its mode, so that its owner can still save it later.
void ConfigFileTest::save_keeps_owner_and_mode_data() {
    // User, group and mode vary from row to row, so a save that carried over just one or two of
    // them would fail in at least one row.
    QTest::addColumn<uint>("uid");
    QTest::addColumn<uint>("gid");
    QTest::addColumn<uint>("mode");
    QTest::addColumn<bool>("through_link"); // config.ini links to the real file

    QTest::newRow("another user's file") << 65534u << 65534u << 0644u << false;
    QTest::newRow("another user's, root's group, private") << 65534u << 0u << 0600u << false;
    QTest::newRow("root's, another group, group-writable") << 0u << 65534u << 0664u << false;
    QTest::newRow("another user's, through a link") << 65534u << 65534u << 0640u << true;
}

void ConfigFileTest::save_keeps_owner_and_mode() {
    QFETCH(uint, uid);
    QFETCH(uint, gid);
    QFETCH(uint, mode);
    QFETCH(bool, through_link);
    if (geteuid() != 0)
        SKIP_OR_FAIL("giving a file to another user needs root");

    QTemporaryDir dir;
    // With a link the content lies under another name in the same folder, and config.ini is made
    // as a link further down.
    const QString real = dir.filePath(through_link ? "settings-real.ini" : "config.ini");
    const QString path = dir.filePath(QStringLiteral("config.ini"));
    QVERIFY(write_bytes(real, OLD_FILE));
    // Owner first and mode second, because a change of owner can clear some mode bits.
    QCOMPARE(::chown(QFile::encodeName(real).constData(), uid, gid), 0);
    QCOMPARE(::chmod(QFile::encodeName(real).constData(), mode), 0);
    // The link's target is a bare name, which is resolved from the link's own folder and not from
    // the current one.
    if (through_link)
        QVERIFY(QFile::link(QStringLiteral("settings-real.ini"), path));
    const QStringList before = entries(dir.path());

    QCOMPARE(
        failure(save_config({QStringLiteral("AZ-GTi"), QStringLiteral("/dev/input/event9")}, path)),
        QString());

    QCOMPARE(fields(load_config(path).settings), (QStringList{"AZ-GTi", "/dev/input/event9"}));
    // Looked up by the real name, so with a link this shows that the file behind it was replaced
    // and kept its owner.
    QCOMPARE(describe(ownership(real)), describe({uid, gid, mode}));
    // A save that put its new file under the link's own name would leave a plain file here and the
    // real one unchanged.
    QCOMPARE(QFileInfo(path).isSymLink(), through_link);
    QCOMPARE(entries(dir.path()), before);
}

void ConfigFileTest::new_file_owner_data() {
    QTest::addColumn<QByteArray>("sudo_uid"); // null: not set
    QTest::addColumn<QByteArray>("sudo_gid");
    QTest::addColumn<uint>("uid");
    QTest::addColumn<uint>("gid");

    // The group is 100 while the folder's is 65534, so the result shows that it came from SUDO_GID
    // and not from the folder.
    QTest::newRow("under sudo: the user who ran it")
        << QByteArray("65534") << QByteArray("100") << 65534u << 100u;
    QTest::newRow("root without sudo: root's") << QByteArray() << QByteArray() << 0u << 0u;
    // The two variables count only together; with one missing neither is used, and the file is not
    // split between the user and root's group.
    QTest::newRow("only SUDO_UID: root's") << QByteArray("65534") << QByteArray() << 0u << 0u;
    // The text as a whole must be a number. A conversion that stopped at the first other character
    // would accept 65534.
    QTest::newRow("SUDO_UID not a number: root's")
        << QByteArray("65534; rm") << QByteArray("100") << 0u << 0u;
    QTest::newRow("SUDO_UID negative: root's") << QByteArray("-1") << QByteArray("100") << 0u << 0u;
    // 4294967295 is 2^32 - 1, the same bits as gid_t(-1), which chown takes as "leave as it is"
    // and which is therefore no id to give.
    QTest::newRow("SUDO_GID beyond ids: root's")
        << QByteArray("65534") << QByteArray("4294967295") << 0u << 0u;
}

void ConfigFileTest::new_file_owner() {
    QFETCH(QByteArray, sudo_uid);
    QFETCH(QByteArray, sudo_gid);
    QFETCH(uint, uid);
    QFETCH(uint, gid);
    // Both ids are asked for: sudo sets the real and the effective one to root, and the case is
    // meant to look like that.
    if (geteuid() != 0 || getuid() != 0)
        SKIP_OR_FAIL("saving as under sudo needs root");

    // A folder of the user's, as their home is: under sudo the save is theirs.
    QTemporaryDir dir;
    QCOMPARE(::chown(QFile::encodeName(dir.path()).constData(), 65534, 65534), 0);
    const QString path = dir.filePath(QStringLiteral("config.ini"));
    {
        // The variables last for the save alone; a null value stands for a variable that is not
        // set.
        EnvironmentVariable sudo_user_id("SUDO_UID", sudo_uid);
        EnvironmentVariable sudo_group_id("SUDO_GID", sudo_gid);
        QCOMPARE(failure(save_config({QStringLiteral("AZ-GTi"), QString()}, path)), QString());
    }

    // The umask can be read only by setting another, so it is set to 0 and put back at once. With
    // 022 the expected mode is 0666 without those bits, 0644.
    const mode_t umask_bits = ::umask(0);
    ::umask(umask_bits);
    QCOMPARE(describe(ownership(path)), describe({uid, gid, mode_t(0666 & ~umask_bits)}));
    QCOMPARE(entries(dir.path()), QStringList{QStringLiteral("config.ini")});
}

// A config.ini that root left in the user's folder (an older version saved it under sudo):
// the user cannot give the new file to root, and saves all the same.
void ConfigFileTest::user_takes_over_a_file_left_by_root() {
    if (geteuid() != 0)
        SKIP_OR_FAIL("making a file of root's in another user's folder needs root");
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("config.ini"));
    // Written by root and not given away, while the folder is handed to the user on the next line:
    // that is the mixture the case needs.
    QVERIFY(write_bytes(path, OLD_FILE));
    QCOMPARE(::chown(QFile::encodeName(dir.path()).constData(), 65534, 65534), 0);
    std::optional<QString> error;
    {
        // Replacing a name needs the right to write in the folder, which the user has; the rights
        // on root's file itself do not matter for that.
        AsUnprivilegedUser unprivileged;
        error = save_config({QStringLiteral("AZ-GTi"), QStringLiteral("/dev/input/event9")}, path);
    }

    QCOMPARE(failure(error), QString());
    QCOMPARE(fields(load_config(path).settings), (QStringList{"AZ-GTi", "/dev/input/event9"}));
    // The new file belongs to the user who made it, which is what lets later saves keep the owner
    // without trouble.
    QCOMPARE(ownership(path).uid, uid_t(65534));
    QCOMPARE(entries(dir.path()), QStringList{QStringLiteral("config.ini")});
}

// Under sudo, a save acts with the rights of the user who ran it: a link they placed leads
// only where they may write, and a file they may save becomes theirs.
void ConfigFileTest::save_under_sudo_data() {
    // The words in this column are matched by the ifs in the test. "none" matches none of them, so
    // no config.ini exists before that save.
    QTest::addColumn<QString>("config"); // what config.ini is in the user's folder
    QTest::addColumn<QString>("target"); // the file that a save writes: "" where it fails
    QTest::addColumn<uint>("mode");      // the target's mode once saved

    QTest::newRow("link to root's private file") << "link to root's file"
                                                 << "" << 0u;
    QTest::newRow("link to a missing file in root's folder") << "link into root's folder"
                                                             << "" << 0u;
    // Root's group is among the process's groups, not among the user's.
    QTest::newRow("link into a folder root's group may write") << "link into the group's folder"
                                                               << "" << 0u;
    // The mode of a new file is 0666 less the umask that the test sets to 0022, so 0644.
    QTest::newRow("new file in the user's folder") << "none"
                                                   << "config.ini" << 0644u;
    // Two rules meet here: the mode 0640 is kept from the old file, but the owner changes from
    // root to the user.
    QTest::newRow("root's old file in the user's folder") << "root's file in the user's folder"
                                                          << "config.ini" << 0640u;
    // The link stays and the file it leads to is written, with its own mode 0600.
    QTest::newRow("link to the user's own file") << "link to the user's file"
                                                 << "real.ini" << 0600u;
}

void ConfigFileTest::save_under_sudo() {
    QFETCH(QString, config);
    QFETCH(QString, target);
    QFETCH(uint, mode);
    if (geteuid() != 0 || getuid() != 0)
        SKIP_OR_FAIL("saving as under sudo needs root");

    // A fixed umask makes the mode of new files the same on every machine. The former value is put
    // back right after the save, before any check can return.
    const mode_t umask_bits = ::umask(0022);
    SudoScene scene;
    QVERIFY(scene.ok());
    const QString path = scene.config();
    if (config == QLatin1String("link to root's file"))
        QVERIFY(QFile::link(scene.root_file(), path));
    // The target does not exist. A save that followed the link with root's rights would create it,
    // and the listing would then show root/new.ini.
    if (config == QLatin1String("link into root's folder"))
        QVERIFY(QFile::link(scene.in_root_folder(QStringLiteral("new.ini")), path));
    if (config == QLatin1String("link into the group's folder"))
        QVERIFY(QFile::link(scene.in_group_folder(QStringLiteral("new.ini")), path));
    // Written by root and left in root's name. The mode is set after writing, since a new file
    // would get 0644 under this umask.
    if (config == QLatin1String("root's file in the user's folder")) {
        QVERIFY(write_bytes(path, OLD_FILE));
        QCOMPARE(::chmod(QFile::encodeName(path).constData(), 0640), 0);
    }
    if (config == QLatin1String("link to the user's file")) {
        const QString real = scene.user_file(QStringLiteral("real.ini"));
        QVERIFY(write_bytes(real, OLD_FILE));
        QCOMPARE(::chown(QFile::encodeName(real).constData(), SudoScene::USER, SudoScene::GROUP),
                 0);
        QCOMPARE(::chmod(QFile::encodeName(real).constData(), 0600), 0);
        QVERIFY(QFile::link(QStringLiteral("real.ini"), path));
    }
    // Taken after the row's setup and before the save, so any difference later is the save's
    // doing.
    const QStringList before = scene.all_entries();
    // Taken inside the scene, whose groups are already root's alone. An identity noted earlier
    // could differ by the groups the process had before.
    const QString own_identity = file_identity();

    const std::optional<QString> error =
        save_config({QStringLiteral("AZ-GTi"), QStringLiteral("/dev/input/event9")}, path);
    ::umask(umask_bits);

    // The thread has root's rights again.
    QCOMPARE(file_identity(), own_identity);
    // A practical proof beside the ids: root's folder has mode 0755, so only its owner, root, may
    // write there. The file is removed again so that the listings below still match.
    QVERIFY(write_bytes(scene.in_root_folder(QStringLiteral("after")), "root may write"));
    QVERIFY(QFile::remove(scene.in_root_folder(QStringLiteral("after"))));

    // Checked for each row, the failing and the successful ones: root's file keeps content, owner
    // and mode whatever config.ini was.
    QCOMPARE(read_bytes(scene.root_file()), SudoScene::ROOT_FILE);
    QCOMPARE(describe(ownership(scene.root_file())), describe({0, 0, 0600}));
    // An empty target marks the rows where the save must fail. The unchanged listing covers all
    // three folders, so neither a new file nor a temporary one was left in any of them.
    if (target.isEmpty()) {
        QVERIFY2(failure(error).startsWith(save_failure(path)), qPrintable(failure(error)));
        QCOMPARE(scene.all_entries(), before);
        return;
    }
    QCOMPARE(failure(error), QString());
    // The expected listing is the earlier one plus the target if it was not there yet: "none" adds
    // user/config.ini, while real.ini is there already and adds nothing.
    QStringList saved = before;
    if (!saved.contains(QStringLiteral("user/") + target))
        saved << QStringLiteral("user/") + target;
    saved.sort();
    QCOMPARE(scene.all_entries(), saved);
    // Read by the target's own name and not through config.ini, so the bytes are shown to be in
    // the file the row names.
    QCOMPARE(read_bytes(scene.user_file(target)),
             format_settings({QStringLiteral("AZ-GTi"), QStringLiteral("/dev/input/event9")}));
    QCOMPARE(describe(ownership(scene.user_file(target))),
             describe({SudoScene::USER, SudoScene::GROUP, mode}));
}

// Under sudo the file is read with the user's rights too: a link must not bring root's
// files into the window.
void ConfigFileTest::load_under_sudo_data() {
    QTest::addColumn<QString>("config");
    QTest::addColumn<QString>("device_name");

    // The default name is what a refused load gives. "Root Secret" would mean that the file was
    // read with root's rights.
    QTest::newRow("link to root's private file") << "link to root's file" << DEFAULT_DEVICE;
    QTest::newRow("link to a file root's group may read")
        << "link to the group's file" << DEFAULT_DEVICE;
    QTest::newRow("the user's own file") << "the user's file"
                                         << "EQ6";
}

void ConfigFileTest::load_under_sudo() {
    QFETCH(QString, config);
    QFETCH(QString, device_name);
    if (geteuid() != 0 || getuid() != 0)
        SKIP_OR_FAIL("reading as under sudo needs root");

    SudoScene scene;
    QVERIFY(scene.ok());
    const QString path = scene.config();
    if (config == QLatin1String("link to root's file"))
        QVERIFY(QFile::link(scene.root_file(), path));
    // The file is readable by root's group alone, besides root, and the folder is changed from
    // 0770 to 0750 so that the group may enter but not write. Reading it through the link
    // therefore needs nothing but a group the user does not have.
    if (config == QLatin1String("link to the group's file")) {
        const QString group_file = scene.in_group_folder(QStringLiteral("group.ini"));
        QVERIFY(write_bytes(group_file, SudoScene::ROOT_FILE));
        QCOMPARE(::chmod(QFile::encodeName(group_file).constData(), 0640), 0);
        QCOMPARE(::chmod(QFile::encodeName(scene.group_folder()).constData(), 0750), 0);
        QVERIFY(QFile::link(group_file, path));
    }
    // The counterpart to the two refusals: at 0600 only the user (and root) may read it, so the
    // load must act as the user and not as some identity without any rights.
    if (config == QLatin1String("the user's file")) {
        QVERIFY(write_bytes(path, OLD_FILE));
        QCOMPARE(::chown(QFile::encodeName(path).constData(), SudoScene::USER, SudoScene::GROUP),
                 0);
        QCOMPARE(::chmod(QFile::encodeName(path).constData(), 0600), 0);
    }

    const QStringList before = scene.all_entries();

    QCOMPARE(load_config(path).settings.device_name, device_name);
    // Root's file is not kept beside the link either, where the user could reach it.
    QCOMPARE(scene.all_entries(), before);
}

// The settings folder is made as the user would make it: theirs and private, and only where
// they may make folders.
void ConfigFileTest::settings_folder_under_sudo() {
    if (geteuid() != 0 || getuid() != 0)
        SKIP_OR_FAIL("acting as under sudo needs root");
    SudoScene scene;
    QVERIFY(scene.ok());
    // Neither .config nor corvalen exists yet, so both levels have to be made in one call.
    const QString folder = scene.user_file(QStringLiteral(".config/corvalen"));

    QCOMPARE(make_settings_folder(folder).value_or(QString()), QString());
    // The folder in between has to be the user's and private as well. If it were left to root, the
    // user could not reach or change what lies in it.
    QCOMPARE(describe(ownership(scene.user_file(QStringLiteral(".config")))),
             describe({SudoScene::USER, SudoScene::GROUP, 0700}));
    QCOMPARE(describe(ownership(folder)), describe({SudoScene::USER, SudoScene::GROUP, 0700}));
    // There already: nothing to do, nothing changed.
    QCOMPARE(make_settings_folder(folder).value_or(QString()), QString());

    // Noted after .config was made, so that the comparison at the end concerns the second call's
    // folder alone.
    const QStringList before = scene.all_entries();
    const QString in_root_folder = scene.in_root_folder(QStringLiteral("corvalen"));
    // Root's folder has mode 0755: root could make a folder there and the user cannot, so an error
    // shows whose rights were used.
    const std::optional<QString> error = make_settings_folder(in_root_folder);
    QVERIFY(error);
    QVERIFY2(error->startsWith(
                 QStringLiteral("Could not make the settings folder %1: ").arg(in_root_folder)),
             qPrintable(*error));
    QCOMPARE(scene.all_entries(), before);
}

// Gives a main with a QCoreApplication, so no display is needed. The moc file is included because
// the class with Q_OBJECT is declared in a source file and its meta-object code has to be compiled
// together with it.
QTEST_GUILESS_MAIN(ConfigFileTest)
#include "config_file_test.moc"
