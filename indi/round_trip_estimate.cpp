/*
 * Smooths timed round trips into a mean and a variation, optionally through a median of three, and
 * derives from both how long a stop waits.
 */
#include "indi/round_trip_estimate.h"

#include <algorithm>
#include <cmath>

void RoundTripEstimate::add_sample(Duration round_trip) {
    if (samples_ == Samples::Each)
        return take_in(round_trip);
    recent_[next_] = round_trip;
    next_ = (next_ + 1) % recent_.size();
    if (filled_ < recent_.size())
        ++filled_;
    if (filled_ < recent_.size())
        return;
    std::array<Duration, 3> sorted = recent_;
    std::sort(sorted.begin(), sorted.end());
    take_in(sorted[1]);
}

void RoundTripEstimate::take_in(Duration round_trip) {
    if (!smoothed_) {
        smoothed_ = round_trip;
        variation_ = round_trip / 2;
        return;
    }
    // Needs the old mean, so it comes before smoothed_ is updated.
    variation_ = variation_ * 0.75 + Duration(std::abs((*smoothed_ - round_trip).count())) * 0.25;
    smoothed_ = *smoothed_ * 0.875 + round_trip * 0.125;
}

RoundTripEstimate::Milliseconds RoundTripEstimate::stop_limit() const {
    if (!smoothed_)
        return UNMEASURED_STOP_LIMIT;
    // A first sample of 40 ms gives 40 + 4 * 20 + 400 = 520 ms; one of 120 ms gives 760, cut to
    // 750.
    const Duration limit =
        *smoothed_ + variation_ * 4 + Duration(ONE_RETRANSMISSION) * RETRANSMISSIONS_WAITED;
    return std::min(std::chrono::duration_cast<Milliseconds>(limit), MAX_STOP_LIMIT);
}
