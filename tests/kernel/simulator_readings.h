#pragma once

// What the tests read back from Debian's telescope simulator with indi_getprop, each asked
// again until an answer gets through: over a lossy link a reading may be lost on the way.

#include <QString>

class IndiSimulator;

// One element, e.g. "TELESCOPE_SLEW_RATE.2x"; empty when no answer came.
QString read_until_answered(const IndiSimulator& simulator, const QString& element);
// Every motion switch of the simulator off, in one reading that got through.
bool simulator_still(const IndiSimulator& simulator);
// Where the simulator's primary axis points, in degrees; NaN when no answer came.
double primary_axis(const IndiSimulator& simulator);
// Synced by another client to where the simulator reports `side` ("EAST" or "WEST"), at
// +30° of declination.
bool put_on_pier_side(const IndiSimulator& simulator, const QString& side);
