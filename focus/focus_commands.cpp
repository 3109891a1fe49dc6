/*
 * Builds each focuser command by quoting the device name for an XML attribute and passing it, with
 * the fixed INDI names, to the shared vector builders. Positions, steps and times become number
 * vectors; direction and abort become switch vectors. Values go in as given: the caller keeps them
 * in range and sends the direction before a relative or timed move.
 */
#include "focus/focus_commands.h"

#include "indi/indi_names.h"
#include "indi/indi_xml.h"

namespace focus_commands {

namespace {

QString number_xml(const QString& device_name, const char* property, const char* member,
                   int value) {
    return number_vector_xml(quote_attribute_value(device_name), QLatin1String(property),
                             {{QLatin1String(member), value}});
}

} // namespace

QString absolute_xml(const QString& device_name, int position) {
    return number_xml(device_name, indi::ABS_FOCUS_POSITION, indi::FOCUS_ABSOLUTE_POSITION,
                      position);
}

// Both switches are stated, and exactly one is on: outward true gives FOCUS_INWARD off and
// FOCUS_OUTWARD on.
QString direction_xml(const QString& device_name, bool outward) {
    return switch_vector_xml(quote_attribute_value(device_name), QLatin1String(indi::FOCUS_MOTION),
                             {{QLatin1String(indi::FOCUS_INWARD), !outward},
                              {QLatin1String(indi::FOCUS_OUTWARD), outward}});
}

QString relative_xml(const QString& device_name, int steps) {
    return number_xml(device_name, indi::REL_FOCUS_POSITION, indi::FOCUS_RELATIVE_POSITION, steps);
}

QString timer_xml(const QString& device_name, int milliseconds) {
    return number_xml(device_name, indi::FOCUS_TIMER, indi::FOCUS_TIMER_VALUE, milliseconds);
}

QString abort_xml(const QString& device_name) {
    return switch_vector_xml(quote_attribute_value(device_name),
                             QLatin1String(indi::FOCUS_ABORT_MOTION),
                             {{QLatin1String(indi::ABORT), true}});
}

} // namespace focus_commands
