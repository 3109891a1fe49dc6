/*
 * Condenses a device's INDI state into a plain value that plan_focus_move can work from without
 * the session.
 */
#include "focus/focuser_reading.h"

#include "indi/indi_names.h"

FocuserReading read_focuser(const MountState& device) {
    FocuserReading reading;
    reading.present = device.present();
    reading.connected = device.connected();
    const auto number = [&](const char* name) {
        return device.number_property(QLatin1String(name));
    };
    const NumberProperty* absolute = number(indi::ABS_FOCUS_POSITION);
    const NumberProperty* relative = number(indi::REL_FOCUS_POSITION);
    const NumberProperty* timer = number(indi::FOCUS_TIMER);
    // The relative and timer properties give only an amount; the direction goes through this
    // switch, so without it neither counts as a way to move.
    const bool motion = device.switch_property(QLatin1String(indi::FOCUS_MOTION)) != nullptr;
    reading.absolute = absolute != nullptr;
    reading.relative = relative != nullptr && motion;
    reading.timed = timer != nullptr && motion;
    reading.abortable = device.switch_property(QLatin1String(indi::FOCUS_ABORT_MOTION)) != nullptr;
    if (absolute)
        reading.position = absolute->value(indi::FOCUS_ABSOLUTE_POSITION);
    if (const NumberProperty* max = number(indi::FOCUS_MAX))
        reading.max = max->value(indi::FOCUS_MAX_VALUE);
    // Looks at the properties themselves, not the flags above: a Busy timer counts as moving even
    // where FOCUS_MOTION is missing.
    for (const NumberProperty* property : {absolute, relative, timer}) {
        if (property && property->state == PropertyState::Busy)
            reading.moving = true;
    }
    return reading;
}
