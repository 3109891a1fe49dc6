/*
 * Looks up directions in one constant table, so the references and pointers handed out stay valid
 * for the whole run.
 */
#include "mount/motion.h"

#include "mount/indi_names.h"

namespace {

// Each axis has two rows with the on and off members swapped. North stays first: direction_of()
// falls back to it for a value outside the enum.
const MotionDirection DIRECTIONS[] = {
    {Motion::North, MotionAxis::NorthSouth, indi::MOTION_NS, indi::MOTION_NORTH, indi::MOTION_SOUTH,
     "NORTH / UP"},
    {Motion::South, MotionAxis::NorthSouth, indi::MOTION_NS, indi::MOTION_SOUTH, indi::MOTION_NORTH,
     "SOUTH / DOWN"},
    {Motion::West, MotionAxis::WestEast, indi::MOTION_WE, indi::MOTION_WEST, indi::MOTION_EAST,
     "WEST / LEFT"},
    {Motion::East, MotionAxis::WestEast, indi::MOTION_WE, indi::MOTION_EAST, indi::MOTION_WEST,
     "EAST / RIGHT"},
};

} // namespace

const MotionDirection& direction_of(Motion motion) {
    for (const MotionDirection& direction : DIRECTIONS) {
        if (direction.motion == motion)
            return direction;
    }
    return DIRECTIONS[0];
}

// Both axis and member must match: the north member asked for on WestEast gives null, so callers
// check before use.
const MotionDirection* direction_of_member(MotionAxis axis, const QString& member) {
    for (const MotionDirection& direction : DIRECTIONS) {
        if (direction.axis == axis && member == QLatin1String(direction.member_on))
            return &direction;
    }
    return nullptr;
}

const char* motion_property(MotionAxis axis) {
    return first_direction(axis).property;
}

// WestEast gives the West row, whose on and off members are west, then east.
const MotionDirection& first_direction(MotionAxis axis) {
    return direction_of(axis == MotionAxis::NorthSouth ? Motion::North : Motion::West);
}

QString motion_text(Motion motion) {
    return QLatin1String(direction_of(motion).text);
}
