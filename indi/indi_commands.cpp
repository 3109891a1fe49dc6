/*
 * Builds each command by taking the property and member names from the direction table or the INDI
 * names and handing them to the XML vector builders. Nothing is sent or remembered here. Longer
 * commands are whole elements joined end to end, and their order is the order in which the server
 * reads them. Callers pass the device name unquoted, as it is quoted once on the way to the
 * builders.
 */
#include "indi/indi_commands.h"

#include "indi/indi_names.h"

namespace indi_commands {

QString _dev(const QString& device_name) {
    return quote_attribute_value(device_name);
}

QString _switch_xml(const QString& device_name, const QString& prop_name,
                    const SwitchStateList& states) {
    return switch_vector_xml(_dev(device_name), prop_name, states);
}

// Both members go into one vector, so the opposite direction is switched off by the same message
// that switches this one on.
QString move_xml(const QString& device_name, Motion motion) {
    const MotionDirection& direction = direction_of(motion);
    return _switch_xml(
        device_name, QLatin1String(direction.property),
        {{QLatin1String(direction.member_on), true}, {QLatin1String(direction.member_off), false}});
}

// The stop must come first: the other way round, the text would end with the axis off.
QString move_again_xml(const QString& device_name, Motion motion) {
    return stop_xml(device_name, direction_of(motion).axis) + move_xml(device_name, motion);
}

// Both members go off, so the axis stops whichever way it was moving.
QString stop_xml(const QString& device_name, MotionAxis axis) {
    const MotionDirection& first = first_direction(axis);
    return _switch_xml(
        device_name, QLatin1String(first.property),
        {{QLatin1String(first.member_on), false}, {QLatin1String(first.member_off), false}});
}

QString stop_xml(const QString& device_name) {
    return stop_xml(device_name, MotionAxis::NorthSouth) +
           stop_xml(device_name, MotionAxis::WestEast);
}

QString tracking_xml(const QString& device_name, bool on) {
    return _switch_xml(
        device_name, QLatin1String(indi::TRACK_STATE),
        {{QLatin1String(indi::TRACK_ON), on}, {QLatin1String(indi::TRACK_OFF), !on}});
}

QString slew_rate_xml(const QString& device_name, const QStringList& names, int index) {
    // value() gives an empty string for an index outside the list, so no named rate is then on.
    // With names 1x, 2x, 3x, index 1 sends Off, On, Off; index 5 sends all three Off.
    const QString target = names.value(index);
    SwitchStateList states;
    states.reserve(names.size());
    // A name listed twice is on at both places when it is the one chosen.
    for (const QString& name : names)
        states.append({name, name == target});
    return _switch_xml(device_name, QLatin1String(indi::SLEW_RATE), states);
}

QString abort_xml(const QString& device_name) {
    return _switch_xml(device_name, QLatin1String(indi::ABORT_MOTION),
                       {{QLatin1String(indi::ABORT), true}});
}

QString park_xml(const QString& device_name, bool parking) {
    return _switch_xml(device_name, QLatin1String(indi::PARK),
                       {{QLatin1String(indi::PARK_MEMBER), parking},
                        {QLatin1String(indi::UNPARK_MEMBER), !parking}});
}

// For 250 milliseconds the chosen member gets 250 and its opposite 0. The duration is passed on as
// given, without a range check.
QString guide_pulse_xml(const QString& device_name, Motion motion, int milliseconds) {
    const MotionDirection& direction = direction_of(motion);
    return number_vector_xml(_dev(device_name), QLatin1String(direction.guide_property),
                             {{QLatin1String(direction.guide_member_on), milliseconds},
                              {QLatin1String(direction.guide_member_off), 0}});
}

QString query_xml(const QString& device_name, const QString& property) {
    return property_query_xml(_dev(device_name), property);
}

// Gives two queries, or four with `timed_guide`, each an element of its own.
QString motion_query_xml(const QString& device_name, bool timed_guide) {
    QString query = query_xml(device_name, QLatin1String(indi::MOTION_NS)) +
                    query_xml(device_name, QLatin1String(indi::MOTION_WE));
    if (timed_guide) {
        query += query_xml(device_name, QLatin1String(indi::TIMED_GUIDE_NS)) +
                 query_xml(device_name, QLatin1String(indi::TIMED_GUIDE_WE));
    }
    return query;
}

} // namespace indi_commands
