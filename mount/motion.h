#pragma once

#include <QString>

// The four directions the mount is moved in by hand.
enum class Motion { North, South, East, West };

// What the window shows for a motion: "NORTH / UP", "WEST / LEFT", ...
QString motion_text(Motion motion);
