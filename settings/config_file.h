#pragma once

// The settings file that remembers the mount name and the dedicated mouse between runs.

#include "settings/rig.h"

#include <QByteArray>
#include <QString>
#include <optional>

inline constexpr char CONFIG_FILE[] = "config.ini";
inline constexpr char DEFAULT_DEVICE_NAME[] = "Skywatcher Alt-Az";

// What the user gave a button beyond the three main ones, as the settings file keeps it.
enum class ButtonChoice { Nothing, North, South, East, West, Focus, Tracking, Lock };

// Whether a side button may be given `choice`: any.
bool button_may_take(ButtonChoice choice);
// Whether a tilt of the wheel may be given `choice`: not the lock, whose gesture is a hold
// that a tilt cannot give on every mouse.
bool tilt_may_take(ButtonChoice choice);
// Whether the wheel button's double click may: nothing or the focus mode.
bool double_click_may_take(ButtonChoice choice);

struct Settings {
    QString device_name = QLatin1String(DEFAULT_DEVICE_NAME);
    QString mouse_path; // empty: no mouse chosen yet
    // Added later: a file without them gives these, and a version that knows only the two
    // above reads those from a file that has them too.
    bool night_mode = false;
    bool sounds_on = true;
    int sound_volume = 70; // percent
    // How the mount is moved: directions reversed (north-south once more on the pier side
    // named, where the mount reports one), the limit of a held move (0: none) and the
    // length of a guide pulse.
    bool reverse_north_south = false;
    bool reverse_west_east = false;
    bool reverse_north_south_pier_east = false;
    bool reverse_north_south_pier_west = false;
    int move_limit_seconds = 120;
    int guide_pulse_ms = 1000;
    // Speed that grows while held: the rate one up after this many seconds of a held move,
    // and again after each further interval (0: never), up to the mount's rate at this place
    // from the slowest (1), 0 for the fastest.
    int accelerate_after_seconds = 0;
    int accelerate_top_rate = 0;
    // The lock against bumps comes on by itself after this many minutes without a request
    // from the mouse; 0: never.
    int lock_after_minutes = 0;
    // When the link counts as poor: a smoothed round trip over the first, or a stop that
    // took longer than the second to be confirmed; with the cap, the rate is held at the
    // mount's centering rate meanwhile.
    bool cap_rate_on_poor_link = false;
    int poor_link_round_trip_ms = 300;
    int poor_link_stop_ms = 1000;
    // The side buttons (BTN_SIDE, BTN_EXTRA, BTN_FORWARD, BTN_BACK), the wheel tilted left
    // and right, and the wheel button's double click; nothing until the user chooses.
    ButtonChoice button_side = ButtonChoice::Nothing;
    ButtonChoice button_extra = ButtonChoice::Nothing;
    ButtonChoice button_forward = ButtonChoice::Nothing;
    ButtonChoice button_back = ButtonChoice::Nothing;
    ButtonChoice wheel_tilt_left = ButtonChoice::Nothing;
    ButtonChoice wheel_tilt_right = ButtonChoice::Nothing;
    ButtonChoice wheel_double_click = ButtonChoice::Nothing;
    // The focuser, a device of its own (empty: none), on the mount's server unless
    // `focuser_server` names another ("host:port"); each notch of the wheel while focusing
    // moves it `focus_step` of its steps, a fast spin more, never more than
    // `focus_step_limit` at once.
    QString focuser_name = {};
    QString focuser_server = {};
    int focus_step = 10;
    int focus_step_limit = 100;
    // The rigs of the starts that found their mount, the newest first; kept in sections of
    // their own after [Settings], which a version that knows only that section passes over.
    QVector<Rig> rigs = {};
};

inline constexpr int MAX_SOUND_VOLUME = 100;
// An hour: a hand move held longer is no hand move.
inline constexpr int MAX_MOVE_LIMIT_SECONDS = 3600;
// INDI takes pulses up to a minute; below a tenth of a second the renewals would crowd the
// link.
inline constexpr int MIN_GUIDE_PULSE_MS = 100;
inline constexpr int MAX_GUIDE_PULSE_MS = 60000;
// Past a minute a step up is no help to a hand move.
inline constexpr int MAX_ACCELERATE_AFTER_SECONDS = 60;
// More places than any mount's list of rates has.
inline constexpr int MAX_ACCELERATE_TOP_RATE = 20;
// Four hours: longer than that without a touch is a night's end, not a pause.
inline constexpr int MAX_LOCK_AFTER_MINUTES = 240;
// A loopback's round trip is under a millisecond and a Wi-Fi one a few: below these every
// link would be poor; above them a mount could run for seconds before anyone heard of it.
inline constexpr int MIN_POOR_LINK_ROUND_TRIP_MS = 20;
inline constexpr int MAX_POOR_LINK_ROUND_TRIP_MS = 5000;
inline constexpr int MIN_POOR_LINK_STOP_MS = 100;
inline constexpr int MAX_POOR_LINK_STOP_MS = 10000;

// A step of a focuser is a few microns: beyond these a notch would cross most ranges.
inline constexpr int MAX_FOCUS_STEP = 10000;
inline constexpr int MAX_FOCUS_STEP_LIMIT = 100000;

// Why a settings file that is there gave no settings.
struct UnreadableSettings {
    QString path;   // absolute
    int line = 0;   // from 1; 0 where the fault is not one line's
    QString reason; // "the key "device_name" is given twice in [Settings]"
    // Where the file's bytes are kept, so that a save over the file loses nothing; empty
    // when there was nothing to keep (a folder, a FIFO) or no copy could be made.
    QString copy;
    // Why no copy could be made; empty when one was, or none was needed.
    QString copy_error;

    // False while the file holds bytes that no copy keeps: a save would lose them.
    bool may_save_over() const { return copy_error.isEmpty(); }
    // What the window says of it, in a sentence or three of plain text.
    QString note() const;
};

struct LoadedSettings {
    Settings settings;
    std::optional<UnreadableSettings> unreadable; // nothing: read, or no file there
};

// The settings in the file, each one the default where the file lacks it. A file that
// cannot be read or parsed gives the defaults too, so start-up always goes on; before
// anything can be saved over it, its bytes are kept beside it as `path`.unreadable
// (.unreadable.1, .2, ... where that name holds other bytes; a copy of the same bytes
// already there is kept as it is). Under sudo the file is read, and the copy made, with
// the rights of the user who ran it.
LoadedSettings load_config(const QString& path = QLatin1String(CONFIG_FILE));

// Replaces the file with the settings, at once: a failure leaves the old file whole.
// The new file keeps the old one's mode, and its owner and group where the saver may give
// them. Under sudo the save is the user's: done with their rights (links included), it
// does what they could do themselves, and the file is theirs. Nothing when saved; else a
// sentence for the user, "Could not save the settings to {path}: {reason}".
[[nodiscard]] std::optional<QString> save_config(const Settings& settings,
                                                 const QString& path = QLatin1String(CONFIG_FILE));

// Where and why the bytes of a settings file are no settings.
struct SettingsFault {
    int line = 0; // from 1; 0 where the fault is not one line's
    QString reason;
};

// The settings in the bytes of a settings file; nothing when the bytes are not UTF-8 or
// not INI text, and then `fault`, if given, says where and why.
std::optional<Settings> parse_settings(const QByteArray& bytes, SettingsFault* fault = nullptr);

// The whole settings file as save_config writes it.
QByteArray format_settings(const Settings& settings);
