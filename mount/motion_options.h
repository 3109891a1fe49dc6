#pragma once

// What the user has chosen about the way the mount is moved by hand: which directions are
// reversed, how long a held move may last, and how long each guide pulse is. Reversal is
// the program's own business: the driver's TELESCOPE_REVERSE_MOTION would change it for
// every client of the mount.

#include "indi/motion.h"
#include "indi/mount_state.h"

#include <chrono>

struct MotionOptions {
    bool reverse_north_south = false;
    bool reverse_west_east = false;
    // Where the mount reports its pier side: north-south reversed once more on that side,
    // so that after a meridian flip up stays up without touching the setting.
    bool reverse_north_south_pier_east = false;
    bool reverse_north_south_pier_west = false;
    // A held move ends in the confirmed stop after this long; zero: never.
    std::chrono::seconds move_limit{120};
    // The length of each timed guide pulse at the "Guide pulses" step.
    std::chrono::milliseconds guide_pulse{1000};
    // A held move steps the rate up one position after this long, and again after each
    // further interval; zero: never.
    std::chrono::seconds accelerate_after{0};
    // The top it may reach: the place of a mount's rate from the slowest (1); 0: the fastest.
    int accelerate_top_rate = 0;

    // The lock against bumps comes on by itself after this long without a request from the
    // mouse (the user chooses whole minutes); zero: never.
    std::chrono::milliseconds lock_after{0};

    // The link is poor while the smoothed round trip is over the first limit, or after a
    // stop took longer than the second from its request to the mount's confirmation; with
    // the cap, no rate faster than the mount's centering rate is selected meanwhile.
    std::chrono::milliseconds poor_link_round_trip{300};
    std::chrono::milliseconds poor_link_stop{1000};
    bool cap_rate_on_poor_link = false;
};

// The direction sent to the mount for the user's wish (as the buttons say it): north-south
// turned round when `reverse_north_south` differs from the reversal of the mount's pier
// side (none where it reports no side); west-east turned round by `reverse_west_east`.
Motion motion_to_send(Motion wanted, const MotionOptions& options, PierSide pier_side);
