#pragma once

#include <QString>

// The four directions the mount is moved in by hand.
enum class Motion { North, South, East, West };

// The mount's two motion properties; a stop sets both off, north-south first.
enum class MotionAxis { NorthSouth, WestEast };

// A set of the two axes.
class MotionAxes {
public:
    static MotionAxes both() {
        MotionAxes axes;
        axes.insert(MotionAxis::NorthSouth);
        axes.insert(MotionAxis::WestEast);
        return axes;
    }
    bool contains(MotionAxis axis) const { return (bits_ & bit(axis)) != 0; }
    void insert(MotionAxis axis) { bits_ |= bit(axis); }

private:
    static unsigned bit(MotionAxis axis) { return axis == MotionAxis::NorthSouth ? 1u : 2u; }
    unsigned bits_ = 0;
};

// What a driver's motion property says of its axis, switches and state together. INDI's
// telescope base class writes a client's request into the switches before it asks the
// mount, and sets the vector Alert when the mount says no: every switch Off on an Alert
// vector is a stop asked for and echoed, not the mount's word that the axis stands still.
enum class AxisReport {
    None,    // the driver has not defined the property
    Moving,  // a member on, the vector not Alert; or every switch Off on a Busy vector: the
             // driver is at it
    Stopped, // every switch Off, the vector Idle or Ok: the mount's own word
    Alert,   // the vector Alert: the driver refused a command on the axis, whose switches then
             // show the request (a move's member on, or a stop's all Off), not the mount
};

// One direction as INDI knows it: the motion property of its axis, the member switched on
// and the member switched off with it; the timed guide property of its axis, with the member
// that gets the pulse's length and the one that gets 0; and what the window shows for it.
struct MotionDirection {
    Motion motion;
    MotionAxis axis;
    const char* property;
    const char* member_on;
    const char* member_off;
    const char* guide_property;
    const char* guide_member_on;
    const char* guide_member_off;
    const char* text;
};

const MotionDirection& direction_of(Motion motion);
// The direction that a member of a motion property being on means.
const MotionDirection* direction_of_member(MotionAxis axis, const QString& member);

// "TELESCOPE_MOTION_NS" or "TELESCOPE_MOTION_WE".
const char* motion_property(MotionAxis axis);
// "TELESCOPE_TIMED_GUIDE_NS" or "TELESCOPE_TIMED_GUIDE_WE".
const char* guide_property(MotionAxis axis);
// The other direction of the same axis.
Motion opposite(Motion motion);
// The axis's two members in the order a stop writes them: north then south, west then east.
const MotionDirection& first_direction(MotionAxis axis);

// What the window shows for a motion: "NORTH / UP", "WEST / LEFT", ...
QString motion_text(Motion motion);
