#pragma once

// Parking and unparking the mount from the window: how the driver's answers settle (what
// goes to it is indi_commands::park_xml). The mount's park itself is MountState's
// (park_state()); these rules only read it. Pure, so that every answer a driver may give can
// be tried without a server.

#include "indi/mount_state.h"

namespace park {

// Where a park (`parking`) or an unpark that the driver took stands, by its park now.
enum class Progress {
    UnderWay, // Busy still, or nothing known while the session is opened again
    Done,     // parked, or unparked, as asked
    Failed,   // settled otherwise: refused on the way, or broken off by someone else
};
Progress progress(bool parking, ParkState state);

// Whether an abort has ended the way to or from the park position: the driver's park is no
// longer Busy.
bool under_way(ParkState state);

} // namespace park
