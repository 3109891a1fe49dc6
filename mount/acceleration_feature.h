#pragma once

// Speed that grows while held, as a feature of the link: the schedule times the hold's steps
// and orders them with the stop (StepRateUp), rate_acceleration holds the rule of the rate
// stepped to, and this room is the link's glue between them: it gives the schedule the
// user's step and keeps the top, and at each step says the rate to select, settling with the
// schedule whether the step goes out or the hold's acceleration is over. Its state is
// guarded by the link's mutex, as the schedule's is.

#include "mount/hand_rates.h"
#include "mount/link_schedule.h"
#include "mount/motion_options.h"

#include <mutex>
#include <optional>

class AccelerationFeature {
public:
    // The schedule it settles with, guarded by `link_mutex`.
    AccelerationFeature(std::mutex& link_mutex, LinkSchedule& schedule);

    // With the link's mutex held: the user's choices from now on.
    void options_changed(const MotionOptions& options);
    // A StepRateUp step, on the link's thread without the mutex: the rate it selects (an
    // index of `rates.list`), one up from the current one, no higher than the user's top nor
    // than `bound`, the link's bound on every rate. Nothing when nothing goes out: the top is
    // reached, the hold goes as guide pulses or has no rate to step from (the hold's
    // acceleration is then over), or a newer wish came meanwhile.
    std::optional<int> step_up(const LinkSchedule::Step& step, const HandRates& rates, int bound,
                               bool at_guide_pulses);

private:
    std::mutex& mutex_;
    LinkSchedule& schedule_;
    int top_rate_ = 0; // MotionOptions::accelerate_top_rate
};
