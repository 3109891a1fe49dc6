#pragma once

// Test input devices described as data: a name and the event codes the device has, for
// the mice and keyboards a user may plug in.

#include <string>
#include <utility>
#include <vector>

struct TestDeviceDescription {
    std::string name;
    std::vector<std::pair<unsigned int, unsigned int>> codes; // (type, code)

    bool has(unsigned int type, unsigned int code) const;
};

// A three-button wheel mouse as USB mice are: a scan code (MSC_SCAN) beside every button
// change and a high-resolution step (REL_WHEEL_HI_RES 120) beside every wheel step.
extern const TestDeviceDescription WHEEL_MOUSE;
// A mouse with four side buttons and a tilting wheel (REL_HWHEEL) beside those of WHEEL_MOUSE.
extern const TestDeviceDescription SIDE_BUTTON_MOUSE;
// A keyboard whose firmware also reports a left button, as some with a touchpad do.
extern const TestDeviceDescription KEYBOARD_WITH_LEFT_BUTTON;
// A keyboard with keys only.
extern const TestDeviceDescription PLAIN_KEYBOARD;
