#include "settings/config_file.h"

#include "settings/file_owner.h"
#include "settings/ini_text.h"
#include "settings/sudo_user_rights.h"
#include "settings/unreadable_copy.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTextCodec>
#include <algorithm>
#include <cstdio>
#include <sys/stat.h>

namespace {

const QString SETTINGS_SECTION = QStringLiteral("Settings");
const QString DEVICE_NAME_KEY = QStringLiteral("device_name");
const QString MOUSE_PATH_KEY = QStringLiteral("external_mouse_path");
const QString NIGHT_MODE_KEY = QStringLiteral("night_mode");
const QString SOUNDS_KEY = QStringLiteral("sounds");
const QString SOUND_VOLUME_KEY = QStringLiteral("sound_volume");
const QString REVERSE_NORTH_SOUTH_KEY = QStringLiteral("reverse_north_south");
const QString REVERSE_WEST_EAST_KEY = QStringLiteral("reverse_west_east");
const QString REVERSE_PIER_EAST_KEY = QStringLiteral("reverse_north_south_pier_east");
const QString REVERSE_PIER_WEST_KEY = QStringLiteral("reverse_north_south_pier_west");
const QString MOVE_LIMIT_KEY = QStringLiteral("move_limit_seconds");
const QString GUIDE_PULSE_KEY = QStringLiteral("guide_pulse_ms");
const QString ACCELERATE_AFTER_KEY = QStringLiteral("accelerate_after_seconds");
const QString ACCELERATE_TOP_KEY = QStringLiteral("accelerate_top_rate");
const QString LOCK_AFTER_KEY = QStringLiteral("lock_after_minutes");
const QString CAP_RATE_ON_POOR_LINK_KEY = QStringLiteral("cap_rate_on_poor_link");
const QString POOR_LINK_ROUND_TRIP_KEY = QStringLiteral("poor_link_round_trip_ms");
const QString POOR_LINK_STOP_KEY = QStringLiteral("poor_link_stop_ms");
const QString BUTTON_SIDE_KEY = QStringLiteral("button_side");
const QString BUTTON_EXTRA_KEY = QStringLiteral("button_extra");
const QString BUTTON_FORWARD_KEY = QStringLiteral("button_forward");
const QString BUTTON_BACK_KEY = QStringLiteral("button_back");
const QString WHEEL_TILT_LEFT_KEY = QStringLiteral("wheel_tilt_left");
const QString WHEEL_TILT_RIGHT_KEY = QStringLiteral("wheel_tilt_right");
const QString WHEEL_DOUBLE_CLICK_KEY = QStringLiteral("wheel_double_click");
const QString FOCUSER_NAME_KEY = QStringLiteral("focuser_name");
const QString FOCUSER_SERVER_KEY = QStringLiteral("focuser_server");
const QString FOCUS_STEP_KEY = QStringLiteral("focus_step");
const QString FOCUS_STEP_LIMIT_KEY = QStringLiteral("focus_step_limit");
// Each choice's one word in the file.
const std::pair<ButtonChoice, const char*> CHOICE_WORDS[] = {
    {ButtonChoice::Nothing, "nothing"},   {ButtonChoice::North, "north"},
    {ButtonChoice::South, "south"},       {ButtonChoice::East, "east"},
    {ButtonChoice::West, "west"},         {ButtonChoice::Focus, "focus"},
    {ButtonChoice::Tracking, "tracking"}, {ButtonChoice::Lock, "lock"},
};
// The remembered rigs: one section each, "Rig 1" the newest. Their own sections, not keys
// of Settings: what an older version reads stays exactly as it was.
const QString RIG_SECTION = QStringLiteral("Rig %1");
const QString RIG_HOST_KEY = QStringLiteral("host");
const QString RIG_PORT_KEY = QStringLiteral("port");
const QString RIG_MOUNT_KEY = QStringLiteral("mount");
const QString RIG_FOCUSER_KEY = QStringLiteral("focuser");
// Far more than a save ever writes (a few values, the longest a line edit's 32767
// characters, and ten rigs' short names). A bigger file is not one of ours, and reading it
// would hold up start-up.
constexpr qint64 MAX_CONFIG_BYTES = 1 << 20;

// Beside the window's note, for a start from a terminal.
void report(const QString& line) {
    const QByteArray bytes = (line + QLatin1Char('\n')).toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
}

bool is_utf8(const QByteArray& bytes, QString* text = nullptr) {
    QTextCodec::ConverterState state;
    const QString decoded =
        QTextCodec::codecForName("UTF-8")->toUnicode(bytes.constData(), bytes.size(), &state);
    if (text)
        *text = decoded;
    return state.invalidChars == 0 && state.remainingChars == 0;
}

// The line (from 1) that holds the first bytes that are not UTF-8. No character's bytes
// hold a line break, so each line can be judged alone.
int first_line_not_utf8(const QByteArray& bytes) {
    int line = 1;
    int start = 0;
    for (int i = 0; i <= bytes.size(); ++i) {
        const bool end = i == bytes.size();
        if (!end && bytes[i] != '\n' && bytes[i] != '\r')
            continue;
        if (!is_utf8(bytes.mid(start, i - start)))
            return line;
        // "\r\n" ends one line, as Python's universal newlines read it.
        if (!end && bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
            ++i;
        ++line;
        start = i + 1;
    }
    return 0;
}

// Strict UTF-8, as Python reads it; a byte order mark at the start is skipped.
std::optional<QString> decode_utf8(const QByteArray& bytes, SettingsFault* fault) {
    QString text;
    if (is_utf8(bytes, &text))
        return text;
    if (fault)
        *fault = {first_line_not_utf8(bytes), QStringLiteral("not UTF-8 text")};
    return std::nullopt;
}

// A yes or no as INI files say it (configparser's words); anything else leaves `otherwise`.
bool read_flag(const QString& text, bool otherwise) {
    static const QStringList YES = {"1", "yes", "true", "on"};
    static const QStringList NO = {"0", "no", "false", "off"};
    const QString word = text.trimmed().toLower();
    if (YES.contains(word))
        return true;
    if (NO.contains(word))
        return false;
    return otherwise;
}

// A whole number, brought within its bounds; anything else leaves `otherwise`.
int read_number(const QString& text, int lowest, int highest, int otherwise) {
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? std::clamp(value, lowest, highest) : otherwise;
}

// Zero or more seconds, cut to the longest limit; a negative number is no limit of ours and
// leaves `otherwise`, as a word would.
int read_move_limit(const QString& text, int otherwise) {
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok && value >= 0 ? std::min(value, MAX_MOVE_LIMIT_SECONDS) : otherwise;
}

QString choice_word(ButtonChoice choice) {
    for (const auto& [known, word] : CHOICE_WORDS) {
        if (known == choice)
            return QLatin1String(word);
    }
    return QLatin1String(CHOICE_WORDS[0].second);
}

// A choice's word, in any letter case, that the key may take; anything else leaves
// `otherwise`.
ButtonChoice read_choice(const QString& text, bool (*may_take)(ButtonChoice),
                         ButtonChoice otherwise) {
    const QString word = text.trimmed().toLower();
    for (const auto& [choice, known] : CHOICE_WORDS) {
        if (word == QLatin1String(known))
            return may_take(choice) ? choice : otherwise;
    }
    return otherwise;
}

QString flag_text(bool on) {
    return on ? QStringLiteral("yes") : QStringLiteral("no");
}

// A section's values, with DEFAULT's for the keys it lacks, as configparser reads it;
// nothing when the file has no such section.
std::optional<QHash<QString, QString>> section_values(const IniSections& sections,
                                                      const QString& name) {
    const auto found = sections.constFind(name);
    if (found == sections.cend())
        return std::nullopt;
    QHash<QString, QString> values = sections.value(QLatin1String(INI_DEFAULT_SECTION));
    values.insert(*found);
    return values;
}

// The rigs in the file, the newest first. Only the sections of the places kept are looked
// at, and one that is broken (a port that is no port, a name that is missing or too long,
// a rig given twice) is passed over: the others are read all the same.
QVector<Rig> read_rigs(const IniSections& sections) {
    QVector<Rig> rigs;
    for (int place = 1; place <= MAX_REMEMBERED_RIGS; ++place) {
        const std::optional<QHash<QString, QString>> values =
            section_values(sections, RIG_SECTION.arg(place));
        if (!values)
            continue;
        bool is_number = false;
        const int port = values->value(RIG_PORT_KEY).trimmed().toInt(&is_number);
        rigs.append({values->value(RIG_HOST_KEY), is_number ? port : 0,
                     values->value(RIG_MOUNT_KEY), values->value(RIG_FOCUSER_KEY)});
    }
    return rigs_to_keep(rigs);
}

} // namespace

bool button_may_take(ButtonChoice) {
    return true;
}

bool tilt_may_take(ButtonChoice choice) {
    return choice != ButtonChoice::Lock;
}

bool double_click_may_take(ButtonChoice choice) {
    return choice == ButtonChoice::Nothing || choice == ButtonChoice::Focus;
}

std::optional<Settings> parse_settings(const QByteArray& bytes, SettingsFault* fault) {
    const std::optional<QString> text = decode_utf8(bytes, fault);
    if (!text)
        return std::nullopt;
    IniError error;
    const std::optional<IniSections> sections = parse_ini(*text, &error);
    if (!sections) {
        if (fault)
            *fault = {error.line, error.reason};
        return std::nullopt;
    }

    Settings settings;
    settings.rigs = read_rigs(*sections);
    // DEFAULT fills in what Settings lacks, but only when there is a Settings section.
    const std::optional<QHash<QString, QString>> found =
        section_values(*sections, SETTINGS_SECTION);
    if (!found)
        return settings;
    const QHash<QString, QString>& values = *found;
    settings.device_name = values.value(DEVICE_NAME_KEY, settings.device_name);
    settings.mouse_path = values.value(MOUSE_PATH_KEY, settings.mouse_path);
    settings.night_mode = read_flag(values.value(NIGHT_MODE_KEY), settings.night_mode);
    settings.sounds_on = read_flag(values.value(SOUNDS_KEY), settings.sounds_on);
    settings.sound_volume =
        read_number(values.value(SOUND_VOLUME_KEY), 0, MAX_SOUND_VOLUME, settings.sound_volume);
    settings.reverse_north_south =
        read_flag(values.value(REVERSE_NORTH_SOUTH_KEY), settings.reverse_north_south);
    settings.reverse_west_east =
        read_flag(values.value(REVERSE_WEST_EAST_KEY), settings.reverse_west_east);
    settings.reverse_north_south_pier_east =
        read_flag(values.value(REVERSE_PIER_EAST_KEY), settings.reverse_north_south_pier_east);
    settings.reverse_north_south_pier_west =
        read_flag(values.value(REVERSE_PIER_WEST_KEY), settings.reverse_north_south_pier_west);
    settings.move_limit_seconds =
        read_move_limit(values.value(MOVE_LIMIT_KEY), settings.move_limit_seconds);
    settings.guide_pulse_ms = read_number(values.value(GUIDE_PULSE_KEY), MIN_GUIDE_PULSE_MS,
                                          MAX_GUIDE_PULSE_MS, settings.guide_pulse_ms);
    settings.accelerate_after_seconds =
        read_number(values.value(ACCELERATE_AFTER_KEY), 0, MAX_ACCELERATE_AFTER_SECONDS,
                    settings.accelerate_after_seconds);
    settings.accelerate_top_rate = read_number(
        values.value(ACCELERATE_TOP_KEY), 0, MAX_ACCELERATE_TOP_RATE, settings.accelerate_top_rate);
    settings.lock_after_minutes = read_number(values.value(LOCK_AFTER_KEY), 0,
                                              MAX_LOCK_AFTER_MINUTES, settings.lock_after_minutes);
    settings.cap_rate_on_poor_link =
        read_flag(values.value(CAP_RATE_ON_POOR_LINK_KEY), settings.cap_rate_on_poor_link);
    settings.poor_link_round_trip_ms =
        read_number(values.value(POOR_LINK_ROUND_TRIP_KEY), MIN_POOR_LINK_ROUND_TRIP_MS,
                    MAX_POOR_LINK_ROUND_TRIP_MS, settings.poor_link_round_trip_ms);
    settings.poor_link_stop_ms =
        read_number(values.value(POOR_LINK_STOP_KEY), MIN_POOR_LINK_STOP_MS, MAX_POOR_LINK_STOP_MS,
                    settings.poor_link_stop_ms);
    const auto choice = [&](const QString& key, bool (*may_take)(ButtonChoice),
                            ButtonChoice otherwise) {
        return read_choice(values.value(key), may_take, otherwise);
    };
    settings.button_side = choice(BUTTON_SIDE_KEY, button_may_take, settings.button_side);
    settings.button_extra = choice(BUTTON_EXTRA_KEY, button_may_take, settings.button_extra);
    settings.button_forward = choice(BUTTON_FORWARD_KEY, button_may_take, settings.button_forward);
    settings.button_back = choice(BUTTON_BACK_KEY, button_may_take, settings.button_back);
    settings.wheel_tilt_left = choice(WHEEL_TILT_LEFT_KEY, tilt_may_take, settings.wheel_tilt_left);
    settings.wheel_tilt_right =
        choice(WHEEL_TILT_RIGHT_KEY, tilt_may_take, settings.wheel_tilt_right);
    settings.wheel_double_click =
        choice(WHEEL_DOUBLE_CLICK_KEY, double_click_may_take, settings.wheel_double_click);
    settings.focuser_name = values.value(FOCUSER_NAME_KEY, settings.focuser_name);
    settings.focuser_server = values.value(FOCUSER_SERVER_KEY, settings.focuser_server);
    settings.focus_step =
        read_number(values.value(FOCUS_STEP_KEY), 1, MAX_FOCUS_STEP, settings.focus_step);
    settings.focus_step_limit = read_number(values.value(FOCUS_STEP_LIMIT_KEY), 1,
                                            MAX_FOCUS_STEP_LIMIT, settings.focus_step_limit);
    return settings;
}

namespace {

// The settings in the file, or why there are none. A regular file that gave none is kept
// beside itself first.
std::optional<UnreadableSettings> read_settings(const QString& path, Settings& settings) {
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return std::nullopt;
    UnreadableSettings unreadable{QFileInfo(path).absoluteFilePath(), 0, QString(), QString(),
                                  QString()};
    // Only a regular file is opened: a FIFO by that name would block start-up. Neither it
    // nor a folder holds anything a save could lose.
    if (!S_ISREG(status.st_mode)) {
        unreadable.reason = S_ISDIR(status.st_mode) ? QStringLiteral("it is a folder, not a file")
                                                    : QStringLiteral("it is not a regular file");
        return unreadable;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        unreadable.reason = QStringLiteral("it cannot be opened (%1)").arg(file.errorString());
    } else if (file.size() > MAX_CONFIG_BYTES) {
        unreadable.reason = QStringLiteral("it is %1 bytes long; a settings file has at most %2")
                                .arg(file.size())
                                .arg(MAX_CONFIG_BYTES);
    } else {
        // Read once, whatever the size said: the file may have grown since.
        const QByteArray bytes = file.read(MAX_CONFIG_BYTES + 1);
        SettingsFault fault{0, QStringLiteral("it is longer than any settings file")};
        if (bytes.size() <= MAX_CONFIG_BYTES) {
            if (const std::optional<Settings> parsed = parse_settings(bytes, &fault)) {
                settings = *parsed;
                return std::nullopt;
            }
        }
        unreadable.line = fault.line;
        unreadable.reason = fault.reason;
    }
    file.close();
    const KeptCopy kept = keep_unreadable_copy(unreadable.path);
    unreadable.copy = kept.path;
    unreadable.copy_error = kept.error;
    return unreadable;
}

// Replaces the file with `bytes`, or says why not.
std::optional<QString> replace_file(const QString& path, const QByteArray& bytes) {
    // QSaveFile writes beside the old file and renames over it on commit, so a crash never
    // leaves a truncated file behind. Qt 5 commits even when its buffered bytes did not all
    // reach the disk (a full disk), so the write is checked first: without the commit the
    // new file is dropped and the old one stays.
    // QSaveFile keeps the old file's mode (and writes through a link to its target), but
    // the new file belongs to whoever saves. The owner is set before the rename, so the
    // file never belongs to anyone else for a moment.
    const std::optional<FileOwner> owner = owner_for_saving(path);
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        // Refused only to a user saving over someone else's file in a folder of their own,
        // such as a config.ini that an older version left owned by root: the save goes on,
        // and the file is theirs from then on.
        if (owner)
            give_file_to(file.handle(), *owner);
        if (file.write(bytes) == bytes.size() && file.flush() && file.commit())
            return std::nullopt;
    }
    return file.errorString();
}

} // namespace

LoadedSettings load_config(const QString& path) {
    LoadedSettings loaded;
    // Under sudo a link in the user's folder must not show root's files in the window, nor
    // copy them where the user may read them.
    if (const std::optional<QString> error = as_sudo_user([&] {
            loaded.unreadable = read_settings(path, loaded.settings);
            return std::optional<QString>();
        })) {
        // Without the user's rights nothing can be read, nor saved either.
        loaded.unreadable =
            UnreadableSettings{QFileInfo(path).absoluteFilePath(), 0, *error, QString(), QString()};
    }
    if (loaded.unreadable) {
        loaded.settings = Settings{};
        report(loaded.unreadable->note());
    }
    return loaded;
}

QString UnreadableSettings::note() const {
    const QString where = line > 0 ? QStringLiteral("line %1: ").arg(line) : QString();
    QString note = QStringLiteral("Could not read the settings file %1 (%2%3). Corvalen started "
                                  "with its defaults")
                       .arg(path, where, reason);
    if (!copy.isEmpty())
        return note + QStringLiteral("; your file is kept as %1.").arg(copy);
    if (!copy_error.isEmpty())
        return note + QStringLiteral(" and saves nothing over that file, since no copy of it "
                                     "could be kept (%1). Move it away or mend it, then start "
                                     "Corvalen again.")
                          .arg(copy_error);
    return note + QLatin1Char('.');
}

QByteArray format_settings(const Settings& settings) {
    const auto line = [](const QString& key, const QString& value) {
        return key + QStringLiteral(" = ") + format_ini_value(value) + QLatin1Char('\n');
    };
    QString text =
        QLatin1Char('[') + SETTINGS_SECTION + QStringLiteral("]\n") +
        line(DEVICE_NAME_KEY, settings.device_name) + line(MOUSE_PATH_KEY, settings.mouse_path) +
        line(NIGHT_MODE_KEY, flag_text(settings.night_mode)) +
        line(SOUNDS_KEY, settings.sounds_on ? QStringLiteral("on") : QStringLiteral("off")) +
        line(SOUND_VOLUME_KEY, QString::number(settings.sound_volume)) +
        line(REVERSE_NORTH_SOUTH_KEY, flag_text(settings.reverse_north_south)) +
        line(REVERSE_WEST_EAST_KEY, flag_text(settings.reverse_west_east)) +
        line(REVERSE_PIER_EAST_KEY, flag_text(settings.reverse_north_south_pier_east)) +
        line(REVERSE_PIER_WEST_KEY, flag_text(settings.reverse_north_south_pier_west)) +
        line(MOVE_LIMIT_KEY, QString::number(settings.move_limit_seconds)) +
        line(GUIDE_PULSE_KEY, QString::number(settings.guide_pulse_ms)) +
        line(ACCELERATE_AFTER_KEY, QString::number(settings.accelerate_after_seconds)) +
        line(ACCELERATE_TOP_KEY, QString::number(settings.accelerate_top_rate)) +
        line(LOCK_AFTER_KEY, QString::number(settings.lock_after_minutes)) +
        line(CAP_RATE_ON_POOR_LINK_KEY, flag_text(settings.cap_rate_on_poor_link)) +
        line(POOR_LINK_ROUND_TRIP_KEY, QString::number(settings.poor_link_round_trip_ms)) +
        line(POOR_LINK_STOP_KEY, QString::number(settings.poor_link_stop_ms)) +
        line(BUTTON_SIDE_KEY, choice_word(settings.button_side)) +
        line(BUTTON_EXTRA_KEY, choice_word(settings.button_extra)) +
        line(BUTTON_FORWARD_KEY, choice_word(settings.button_forward)) +
        line(BUTTON_BACK_KEY, choice_word(settings.button_back)) +
        line(WHEEL_TILT_LEFT_KEY, choice_word(settings.wheel_tilt_left)) +
        line(WHEEL_TILT_RIGHT_KEY, choice_word(settings.wheel_tilt_right)) +
        line(WHEEL_DOUBLE_CLICK_KEY, choice_word(settings.wheel_double_click)) +
        line(FOCUSER_NAME_KEY, settings.focuser_name) +
        line(FOCUSER_SERVER_KEY, settings.focuser_server) +
        line(FOCUS_STEP_KEY, QString::number(settings.focus_step)) +
        line(FOCUS_STEP_LIMIT_KEY, QString::number(settings.focus_step_limit)) + QLatin1Char('\n');
    const QVector<Rig> rigs = rigs_to_keep(settings.rigs);
    for (int place = 1; place <= rigs.size(); ++place) {
        const Rig& rig = rigs[place - 1];
        text += QLatin1Char('[') + RIG_SECTION.arg(place) + QStringLiteral("]\n") +
                line(RIG_HOST_KEY, rig.host) + line(RIG_PORT_KEY, QString::number(rig.port)) +
                line(RIG_MOUNT_KEY, rig.mount) + line(RIG_FOCUSER_KEY, rig.focuser) +
                QLatin1Char('\n');
    }
    return text.toUtf8();
}

std::optional<QString> save_config(const Settings& settings, const QString& path) {
    const QByteArray bytes = format_settings(settings);
    // Under sudo, root's rights would let a link in the user's folder overwrite any file.
    if (const std::optional<QString> error =
            as_sudo_user([&] { return replace_file(path, bytes); }))
        return QStringLiteral("Could not save the settings to %1: %2").arg(path, *error);
    return std::nullopt;
}
