#pragma once

// The settings' part that tells the mount link how to move the mount: the motion options
// made of the settings, and the reversals back into them. The four reversals are paired in
// one table, which every copy and comparison of them goes through.

#include "focus/focus_steps.h"
#include "input/button_actions.h"
#include "mount/motion_options.h"
#include "settings/config_file.h"

// What the mount link is to apply of the user's settings.
MotionOptions motion_options_of(const Settings& settings);
// The focuser's step and its limit as the settings hold them.
FocusOptions focus_options_of(const Settings& settings);
// The four reversals of `options` into `settings`, the rest left as it is.
void copy_reversals(const MotionOptions& options, Settings* settings);
bool same_reversals(const MotionOptions& a, const MotionOptions& b);

// What the gesture rules are to do with the buttons beyond the three main ones.
ButtonActions button_actions_of(const Settings& settings);
