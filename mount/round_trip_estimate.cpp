/*
 * Turns timed answers into a waiting limit from a running average and its spread.
 */
#include "mount/round_trip_estimate.h"

#include <algorithm>
#include <cmath>

void RoundTripEstimate::add_sample(Duration round_trip) {
    if (!smoothed_) {
        smoothed_ = round_trip;
        variation_ = round_trip / 2;
        return;
    }
    // The spread is measured against the old average, so it goes first.
    variation_ = variation_ * 0.75 + Duration(std::abs((*smoothed_ - round_trip).count())) * 0.25;
    smoothed_ = *smoothed_ * 0.875 + round_trip * 0.125;
}

RoundTripEstimate::Milliseconds RoundTripEstimate::stop_limit() const {
    if (!smoothed_)
        return UNMEASURED_STOP_LIMIT;
    // A single 40 ms sample gives 40 + 20 * 4 + 400 = 520.
    const Duration limit =
        *smoothed_ + variation_ * 4 + Duration(ONE_RETRANSMISSION) * RETRANSMISSIONS_WAITED;
    return std::min(std::chrono::duration_cast<Milliseconds>(limit), MAX_STOP_LIMIT);
}
