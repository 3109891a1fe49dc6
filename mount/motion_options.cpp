/*
 * Turns the direction the user wants into the one to send, swapping it for its opposite when the
 * options ask for that.
 */
#include "mount/motion_options.h"

namespace {

bool pier_side_reverses(const MotionOptions& options, PierSide pier_side) {
    switch (pier_side) {
    case PierSide::East:
        return options.reverse_north_south_pier_east;
    case PierSide::West:
        return options.reverse_north_south_pier_west;
    case PierSide::Unknown:
        break;
    }
    return false;
}

} // namespace

Motion motion_to_send(Motion wanted, const MotionOptions& options, PierSide pier_side) {
    // Two north-south reversals cancel out: with the general option and the one for the current
    // pier side both set, North stays North.
    const bool reversed =
        direction_of(wanted).axis == MotionAxis::NorthSouth
            ? options.reverse_north_south != pier_side_reverses(options, pier_side)
            : options.reverse_west_east;
    return reversed ? opposite(wanted) : wanted;
}
