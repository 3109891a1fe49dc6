#include "mount/acceleration_feature.h"

#include "mount/rate_acceleration.h"

AccelerationFeature::AccelerationFeature(std::mutex& link_mutex, LinkSchedule& schedule)
    : mutex_(link_mutex)
    , schedule_(schedule) {}

void AccelerationFeature::options_changed(const MotionOptions& options) {
    schedule_.set_accelerate_after(options.accelerate_after);
    top_rate_ = options.accelerate_top_rate;
}

std::optional<int> AccelerationFeature::step_up(const LinkSchedule::Step& step,
                                                const HandRates& rates, int bound,
                                                bool at_guide_pulses) {
    std::lock_guard<std::mutex> lock(mutex_);
    // A held move at "Guide pulses" is a string of pulses of one length: nothing to grow.
    const std::optional<int> up =
        at_guide_pulses ? std::nullopt : accelerated_rate(rates, top_rate_, bound);
    if (!up) {
        schedule_.acceleration_over(step);
        return std::nullopt;
    }
    if (!schedule_.rate_stepping_up(step, rates.list.current))
        return std::nullopt;
    return up;
}
