#pragma once

// Where a driver says its mount points and how its motion switches stand, read with the
// driver's own properties (indi_getprop), never from the program under test; and which way
// two such readings say the mount went, for judging what the program said of a move.

#include "tests/support/indi/simulated_drivers.h"

#include <QString>
#include <chrono>
#include <optional>

struct DriverPointing {
    double ra_hours = 0;
    double dec_degrees = 0;
    QString pier_side; // "EAST", "WEST", or empty where the driver reports none
    std::optional<bool> tracking;
    std::chrono::steady_clock::time_point at;
};

// One reading; nothing when no answer came.
std::optional<DriverPointing> read_pointing(const IndiSimulator& server,
                                            const SimulatedDriver& driver);

// The motion switches of both axes as the driver last set them, with each vector's state
// ("Idle", "Ok", "Busy", "Alert").
struct DriverMotion {
    bool west = false, east = false, north = false, south = false;
    QString west_east_state, north_south_state;

    bool any_on() const { return west || east || north || south; }
};
std::optional<DriverMotion> read_motion(const IndiSimulator& server);

// Which way the mount went between `before` and `after` on one axis by the driver's own
// coordinates: "north" or "south" by the declination, "west" or "east" by the right
// ascension (west lowers it once the sky's own turn is taken out). Empty where the readings
// cannot tell: a change too small, a pier side that changed or a jump of hours in right
// ascension (the mount went over a pole), or, without tracking reported on at both
// readings, a change of right ascension that the sky's turn alone could make.
QString way_went(const DriverPointing& before, const DriverPointing& after, bool east_west);
