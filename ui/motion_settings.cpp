#include "ui/motion_settings.h"

namespace {

struct Reversal {
    bool Settings::*setting;
    bool MotionOptions::*option;
};

const Reversal REVERSALS[] = {
    {&Settings::reverse_north_south, &MotionOptions::reverse_north_south},
    {&Settings::reverse_west_east, &MotionOptions::reverse_west_east},
    {&Settings::reverse_north_south_pier_east, &MotionOptions::reverse_north_south_pier_east},
    {&Settings::reverse_north_south_pier_west, &MotionOptions::reverse_north_south_pier_west},
};

} // namespace

MotionOptions motion_options_of(const Settings& settings) {
    MotionOptions options;
    for (const Reversal& reversal : REVERSALS)
        options.*reversal.option = settings.*reversal.setting;
    options.move_limit = std::chrono::seconds(settings.move_limit_seconds);
    options.guide_pulse = std::chrono::milliseconds(settings.guide_pulse_ms);
    options.accelerate_after = std::chrono::seconds(settings.accelerate_after_seconds);
    options.accelerate_top_rate = settings.accelerate_top_rate;
    options.lock_after = std::chrono::minutes(settings.lock_after_minutes);
    options.cap_rate_on_poor_link = settings.cap_rate_on_poor_link;
    options.poor_link_round_trip = std::chrono::milliseconds(settings.poor_link_round_trip_ms);
    options.poor_link_stop = std::chrono::milliseconds(settings.poor_link_stop_ms);
    return options;
}

void copy_reversals(const MotionOptions& options, Settings* settings) {
    for (const Reversal& reversal : REVERSALS)
        settings->*reversal.setting = options.*reversal.option;
}

bool same_reversals(const MotionOptions& a, const MotionOptions& b) {
    for (const Reversal& reversal : REVERSALS) {
        if (a.*reversal.option != b.*reversal.option)
            return false;
    }
    return true;
}
