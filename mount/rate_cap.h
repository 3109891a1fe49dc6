#pragma once

// How fast the link may move the mount over a poor link, when the user has asked for the
// cap: no faster than the mount's centering rate, the one a hand controller uses to put a
// star in the eyepiece, so that a late stop costs arc-minutes rather than degrees.

#include "mount/hand_rates.h"

// The centering rate's position in `rates`: the driver's SLEW_CENTERING where it has one,
// or the rate it labels "Centering", else the second slowest of the mount's own rates (the slowest
// of a mount with one). -1 for a mount without rates.
int centering_rate_index(const HandRates& rates);

// The fastest position of `rates` the link may select: the centering rate while `capped`,
// else the fastest there is.
int fastest_rate_allowed(const HandRates& rates, bool capped);
