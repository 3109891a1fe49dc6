#pragma once

// The standard INDI names of the telescope properties and members the program uses.

namespace indi {

inline constexpr char CONNECTION[] = "CONNECTION";
inline constexpr char CONNECT[] = "CONNECT";

inline constexpr char MOTION_NS[] = "TELESCOPE_MOTION_NS";
inline constexpr char MOTION_NORTH[] = "MOTION_NORTH";
inline constexpr char MOTION_SOUTH[] = "MOTION_SOUTH";
inline constexpr char MOTION_WE[] = "TELESCOPE_MOTION_WE";
inline constexpr char MOTION_WEST[] = "MOTION_WEST";
inline constexpr char MOTION_EAST[] = "MOTION_EAST";
// Timed guide pulses, which the driver ends by itself after the number of milliseconds.
inline constexpr char TIMED_GUIDE_NS[] = "TELESCOPE_TIMED_GUIDE_NS";
inline constexpr char TIMED_GUIDE_N[] = "TIMED_GUIDE_N";
inline constexpr char TIMED_GUIDE_S[] = "TIMED_GUIDE_S";
inline constexpr char TIMED_GUIDE_WE[] = "TELESCOPE_TIMED_GUIDE_WE";
inline constexpr char TIMED_GUIDE_W[] = "TIMED_GUIDE_W";
inline constexpr char TIMED_GUIDE_E[] = "TIMED_GUIDE_E";

inline constexpr char ABORT_MOTION[] = "TELESCOPE_ABORT_MOTION";
inline constexpr char ABORT[] = "ABORT";

inline constexpr char TRACK_STATE[] = "TELESCOPE_TRACK_STATE";
inline constexpr char TRACK_ON[] = "TRACK_ON";
inline constexpr char TRACK_OFF[] = "TRACK_OFF";

inline constexpr char SLEW_RATE[] = "TELESCOPE_SLEW_RATE";

inline constexpr char PARK[] = "TELESCOPE_PARK";
inline constexpr char PARK_MEMBER[] = "PARK";
inline constexpr char UNPARK_MEMBER[] = "UNPARK";

inline constexpr char PIER_SIDE[] = "TELESCOPE_PIER_SIDE";
inline constexpr char PIER_EAST[] = "PIER_EAST";
inline constexpr char PIER_WEST[] = "PIER_WEST";

inline constexpr char EQUATORIAL_EOD_COORD[] = "EQUATORIAL_EOD_COORD";
inline constexpr char RA[] = "RA";
inline constexpr char DEC[] = "DEC";

// Where the mount points in the local sky, in degrees; defined by some drivers only.
inline constexpr char HORIZONTAL_COORD[] = "HORIZONTAL_COORD";
inline constexpr char ALT[] = "ALT";
inline constexpr char AZ[] = "AZ";

// The kind of mount (INDI 2.1.6 on). INDI's telescope base class defines it for every mount
// with EQ_GEM on and the state Idle, and leaves it so where the driver does not know.
inline constexpr char MOUNT_TYPE[] = "TELESCOPE_MOUNT_TYPE";
inline constexpr char MOUNT_ALTAZ[] = "ALTAZ";
inline constexpr char MOUNT_EQ_FORK[] = "EQ_FORK";
inline constexpr char MOUNT_EQ_GEM[] = "EQ_GEM";

// A focuser, a device of its own (INDI's focuser interface): the direction of the next
// relative or timed move, the moves themselves, the abort, and the farthest position.
inline constexpr char FOCUS_MOTION[] = "FOCUS_MOTION";
inline constexpr char FOCUS_INWARD[] = "FOCUS_INWARD";
inline constexpr char FOCUS_OUTWARD[] = "FOCUS_OUTWARD";
inline constexpr char REL_FOCUS_POSITION[] = "REL_FOCUS_POSITION";
inline constexpr char FOCUS_RELATIVE_POSITION[] = "FOCUS_RELATIVE_POSITION";
inline constexpr char ABS_FOCUS_POSITION[] = "ABS_FOCUS_POSITION";
inline constexpr char FOCUS_ABSOLUTE_POSITION[] = "FOCUS_ABSOLUTE_POSITION";
inline constexpr char FOCUS_TIMER[] = "FOCUS_TIMER";
inline constexpr char FOCUS_TIMER_VALUE[] = "FOCUS_TIMER_VALUE";
inline constexpr char FOCUS_ABORT_MOTION[] = "FOCUS_ABORT_MOTION";
inline constexpr char FOCUS_MAX[] = "FOCUS_MAX";
inline constexpr char FOCUS_MAX_VALUE[] = "FOCUS_MAX_VALUE";

} // namespace indi
