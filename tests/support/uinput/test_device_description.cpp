/*
 * Defines the four device descriptions as constant data, and the lookup that tells whether a
 * description lists an event. Events are stored as (type, code) pairs because the kernel numbers
 * codes separately under each type. The descriptions are filled at program start, so a static
 * object in another source file must not rely on them in its own constructor.
 */
#include "tests/support/uinput/test_device_description.h"

#include <algorithm>
#include <linux/input.h>

// Type and code must match in the same pair. REL_WHEEL and KEY_7 are both 8, so for WHEEL_MOUSE
// (EV_REL, 8) is found and (EV_KEY, 8) is not.
bool TestDeviceDescription::has(unsigned int type, unsigned int code) const {
    return std::find(codes.begin(), codes.end(), std::make_pair(type, code)) != codes.end();
}

// A const object at namespace scope is local to its source file unless declared extern first, so
// the header's declaration must stay included above.
const TestDeviceDescription WHEEL_MOUSE{"Corvalen Test Wheel Mouse",
                                        {{EV_KEY, BTN_LEFT},
                                         {EV_KEY, BTN_RIGHT},
                                         {EV_KEY, BTN_MIDDLE},
                                         {EV_REL, REL_X},
                                         {EV_REL, REL_Y},
                                         {EV_REL, REL_WHEEL},
                                         {EV_REL, REL_WHEEL_HI_RES},
                                         {EV_MSC, MSC_SCAN}}};

const TestDeviceDescription SIDE_BUTTON_MOUSE{"Corvalen Test Side Button Mouse",
                                              {{EV_KEY, BTN_LEFT},
                                               {EV_KEY, BTN_RIGHT},
                                               {EV_KEY, BTN_MIDDLE},
                                               {EV_KEY, BTN_SIDE},
                                               {EV_KEY, BTN_EXTRA},
                                               {EV_KEY, BTN_FORWARD},
                                               {EV_KEY, BTN_BACK},
                                               {EV_REL, REL_X},
                                               {EV_REL, REL_Y},
                                               {EV_REL, REL_WHEEL},
                                               {EV_REL, REL_WHEEL_HI_RES},
                                               {EV_REL, REL_HWHEEL},
                                               {EV_MSC, MSC_SCAN}}};

// It lists a left button but no EV_REL code, so a check for BTN_LEFT alone would take it for a
// mouse.
const TestDeviceDescription KEYBOARD_WITH_LEFT_BUTTON{"Corvalen Test Keyboard With Button",
                                                      {{EV_KEY, KEY_ESC},
                                                       {EV_KEY, KEY_A},
                                                       {EV_KEY, KEY_ENTER},
                                                       {EV_KEY, BTN_LEFT},
                                                       {EV_MSC, MSC_SCAN}}};

const TestDeviceDescription PLAIN_KEYBOARD{
    "Corvalen Test Keyboard",
    {{EV_KEY, KEY_ESC}, {EV_KEY, KEY_A}, {EV_KEY, KEY_ENTER}, {EV_MSC, MSC_SCAN}}};
