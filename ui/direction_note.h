#pragma once

// What the window says of a move that went the other way than the user meant, and the
// words of its one fix: "North moved the mount south (pier side reported: West)", and
// "Reverse north-south on pier side West"; of an alt-az mount, "Up moved the mount down".
// No widget in it.

#include "mount/direction_check.h"

#include <QString>

QString direction_note_text(const DirectionMismatch& mismatch);
// The button that turns the mismatch's one setting round from the value it was made for.
QString direction_fix_text(const DirectionMismatch& mismatch);
