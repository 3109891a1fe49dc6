/*
 * Turns the user's top rate into an index in the mount's list and moves a held move's rate one
 * step towards it, up to the lower of that top and the caller's bound.
 */
#include "mount/rate_acceleration.h"

#include <algorithm>

int acceleration_top_index(const HandRates& rates, int top_rate) {
    const int fastest = rates.list.names.size() - 1;
    if (fastest < 0)
        return -1;
    if (top_rate <= 0)
        return fastest;
    // The pulses step, where there is one, sits below the slowest of the mount's rates.
    const int slowest = rates.has_guide_pulses ? 1 : 0;
    // With guide pulses and five entries, top 2 gives index 2, and top 9 is cut to 4.
    return std::min(slowest + top_rate - 1, fastest);
}

std::optional<int> rate_one_up(const HandRates& rates, int top_index) {
    const int current = rates.list.current;
    if (current < 0 || rates.is_guide_pulses(current) || current >= top_index)
        return std::nullopt;
    return current + 1;
}

std::optional<int> accelerated_rate(const HandRates& rates, int top_rate, int bound) {
    return rate_one_up(rates, std::min(acceleration_top_index(rates, top_rate), bound));
}
