#pragma once

// How far a held move's rate may grow, on the rates the wheel steps through (HandRates):
// the user names the top by its place among the mount's own rates, so that the setting
// means the same before any mount is known and on mounts with more or fewer rates.

#include "mount/hand_rates.h"

#include <optional>

// The index in `rates.list` of the top that `top_rate` names: the mount's own rates counted
// from the slowest (1), and 0 or a number past the fastest for the fastest. -1 without rates.
int acceleration_top_index(const HandRates& rates, int top_rate);

// The rate one up from the current one, at most `top_index`; nothing where there is none to
// step to: the top reached (or passed, by the user's own choice), no rate on, or the
// "Guide pulses" step, at which a held move is a string of pulses of one length.
std::optional<int> rate_one_up(const HandRates& rates, int top_index);

// The rate a held move steps up to: one up from the current one, no higher than the top the
// user named (`top_rate`, as acceleration_top_index takes it) nor than `bound`, the link's
// bound on every rate it selects; nothing where there is none to step to.
std::optional<int> accelerated_rate(const HandRates& rates, int top_rate, int bound);
