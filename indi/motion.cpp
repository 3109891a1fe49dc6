/*
 * Answers every question about a direction or an axis from one constant table. Lookups go by
 * motion, or by axis and switched-on member, and the other functions build on those two. The
 * references and pointers returned point into the table, so they stay valid and must not be freed.
 */
#include "indi/motion.h"

#include "indi/indi_names.h"

namespace {

// The two rows of an axis mirror each other: one's member_on is the other's member_off. opposite()
// depends on this.
const MotionDirection DIRECTIONS[] = {
    {Motion::North, MotionAxis::NorthSouth, indi::MOTION_NS, indi::MOTION_NORTH, indi::MOTION_SOUTH,
     indi::TIMED_GUIDE_NS, indi::TIMED_GUIDE_N, indi::TIMED_GUIDE_S, "NORTH / UP"},
    {Motion::South, MotionAxis::NorthSouth, indi::MOTION_NS, indi::MOTION_SOUTH, indi::MOTION_NORTH,
     indi::TIMED_GUIDE_NS, indi::TIMED_GUIDE_S, indi::TIMED_GUIDE_N, "SOUTH / DOWN"},
    {Motion::West, MotionAxis::WestEast, indi::MOTION_WE, indi::MOTION_WEST, indi::MOTION_EAST,
     indi::TIMED_GUIDE_WE, indi::TIMED_GUIDE_W, indi::TIMED_GUIDE_E, "WEST / LEFT"},
    {Motion::East, MotionAxis::WestEast, indi::MOTION_WE, indi::MOTION_EAST, indi::MOTION_WEST,
     indi::TIMED_GUIDE_WE, indi::TIMED_GUIDE_E, indi::TIMED_GUIDE_W, "EAST / RIGHT"},
};

} // namespace

const MotionDirection& direction_of(Motion motion) {
    for (const MotionDirection& direction : DIRECTIONS) {
        if (direction.motion == motion)
            return direction;
    }
    // A value outside the table gets the North row.
    return DIRECTIONS[0];
}

const MotionDirection* direction_of_member(MotionAxis axis, const QString& member) {
    for (const MotionDirection& direction : DIRECTIONS) {
        if (direction.axis == axis && member == QLatin1String(direction.member_on))
            return &direction;
    }
    // Reached when the name is not a member of this axis, so callers with outside input must check
    // for null.
    return nullptr;
}

const char* motion_property(MotionAxis axis) {
    return first_direction(axis).property;
}

const char* guide_property(MotionAxis axis) {
    return first_direction(axis).guide_property;
}

// West, for example, has the east member as member_off, which finds the East row.
Motion opposite(Motion motion) {
    const MotionDirection& direction = direction_of(motion);
    return direction_of_member(direction.axis, QLatin1String(direction.member_off))->motion;
}

const MotionDirection& first_direction(MotionAxis axis) {
    return direction_of(axis == MotionAxis::NorthSouth ? Motion::North : Motion::West);
}

QString motion_text(Motion motion) {
    return QLatin1String(direction_of(motion).text);
}
