#pragma once

// The rates the wheel steps through and the window shows: the mount's own slew rates and,
// where the mount takes timed guide pulses, one more step below its slowest, "Guide
// pulses", at which a held button sends pulses that the mount ends by itself.

#include "indi/mount_state.h"

inline constexpr char GUIDE_PULSES_LABEL[] = "Guide pulses";

struct HandRates {
    // The labels from the slowest up, the pulses first where there are any; `names` are
    // the mount's members, empty for the pulses.
    SlewRates list;
    bool has_guide_pulses = false;

    // The mount's own rate at `index` of the list, or -1 for the pulses.
    int mount_index(int index) const { return has_guide_pulses ? index - 1 : index; }
    bool is_guide_pulses(int index) const { return has_guide_pulses && index == 0; }
};

// `at_guide_pulses`: the link has chosen the pulses step; it counts only where the mount
// takes them, and is then the current step whatever rate the mount has.
HandRates hand_rates(const MountState& mount, bool at_guide_pulses);
