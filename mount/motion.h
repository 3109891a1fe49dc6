#pragma once

#include <QString>

// The four directions the mount is moved in by hand.
enum class Motion { North, South, East, West };

// The mount's two motion properties; a stop sets both off, north-south first.
enum class MotionAxis { NorthSouth, WestEast };

// One direction as INDI knows it: the motion property of its axis, the member switched on
// and the member switched off with it, and what the window shows for it.
struct MotionDirection {
    Motion motion;
    MotionAxis axis;
    const char* property;
    const char* member_on;
    const char* member_off;
    const char* text;
};

const MotionDirection& direction_of(Motion motion);
// The direction that a member of a motion property being on means.
const MotionDirection* direction_of_member(MotionAxis axis, const QString& member);

// "TELESCOPE_MOTION_NS" or "TELESCOPE_MOTION_WE".
const char* motion_property(MotionAxis axis);
// The axis's two members in the order a stop writes them: north then south, west then east.
const MotionDirection& first_direction(MotionAxis axis);

// What the window shows for a motion: "NORTH / UP", "WEST / LEFT", ...
QString motion_text(Motion motion);
