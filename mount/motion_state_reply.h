#pragma once

// Reads back from the mount whether it still moves: the definitions of its two motion
// properties, as the INDI server sends them when asked.

#include <QString>

inline constexpr char MOTION_NS_PROPERTY[] = "TELESCOPE_MOTION_NS";
inline constexpr char MOTION_WE_PROPERTY[] = "TELESCOPE_MOTION_WE";

enum class MotionStateReply {
    Incomplete, // not both definitions of this device yet
    Malformed,  // a definition that is not well-formed XML
    Stopped,    // both there, every member off
    Moving,     // both there, some member on
};

// Looks in `text` for both motion definitions of `device_name` (compared exactly, once
// the XML references are read).
MotionStateReply read_motion_state_reply(const QString& text, const QString& device_name);
