/*
 * Translates the stored settings into the option structs for motion, buttons and focus, by plain
 * copies with no checks of range. Times in the settings are plain numbers with the unit in their
 * names, and become chrono durations here. The reversals go through a table of member pointer
 * pairs, which serves the copy out, the copy back and the comparison alike.
 */
#include "ui/motion_settings.h"

namespace {

struct Reversal {
    bool Settings::*setting;
    bool MotionOptions::*option;
};

// A reversal missing from this table would be neither copied in either direction nor noticed by
// same_reversals(), so a new one needs a row here.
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

namespace {

ButtonAction action_of(ButtonChoice choice) {
    // With no default, a compiler that warns of unhandled enum values points here when a choice is
    // added. A value that matches no case ends as Nothing.
    switch (choice) {
    case ButtonChoice::Nothing:
        break;
    case ButtonChoice::North:
        return ButtonAction::North;
    case ButtonChoice::South:
        return ButtonAction::South;
    case ButtonChoice::East:
        return ButtonAction::East;
    case ButtonChoice::West:
        return ButtonAction::West;
    case ButtonChoice::Focus:
        return ButtonAction::Focus;
    case ButtonChoice::Tracking:
        return ButtonAction::Tracking;
    case ButtonChoice::Lock:
        return ButtonAction::Lock;
    }
    return ButtonAction::Nothing;
}

} // namespace

ButtonActions button_actions_of(const Settings& settings) {
    ButtonActions actions;
    actions.side = action_of(settings.button_side);
    actions.extra = action_of(settings.button_extra);
    actions.forward = action_of(settings.button_forward);
    actions.back = action_of(settings.button_back);
    actions.tilt_left = action_of(settings.wheel_tilt_left);
    actions.tilt_right = action_of(settings.wheel_tilt_right);
    // The double click is a yes or no: a choice such as North or Lock gives false here, the same
    // as Nothing.
    actions.focus_on_wheel_double_click = settings.wheel_double_click == ButtonChoice::Focus;
    return actions;
}

FocusOptions focus_options_of(const Settings& settings) {
    // Given by position, so the step must stay before the limit.
    return {settings.focus_step, settings.focus_step_limit};
}
