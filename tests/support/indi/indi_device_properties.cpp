/*
 * Builds the property lists that a fake telescope and a fake unconnected device begin with. Small
 * helpers fill in one member or one vector, and the two public functions at the end combine them
 * and return the lists by value, so a caller may change its copy without touching another
 * device's. Nothing here is XML yet: definition_of() turns a vector into text. What a helper does
 * not set keeps the IndiVector default, above all state Idle and permission rw, and the few
 * vectors that differ are adjusted after they are built.
 */
#include "tests/support/indi/indi_device_properties.h"

namespace {

// Written out as the group attribute of a definition. Vectors that belong under one heading must
// carry the same text, which sharing the constant ensures.
const QString MAIN_CONTROL = QStringLiteral("Main Control");
const QString MOTION_CONTROL = QStringLiteral("Motion Control");

// Takes no state or permission, so a vector that needs something other than Idle and rw must be
// held in a variable and changed before it goes into a list. The rule is just recorded: nothing
// here checks that the members' On flags agree with it.
IndiVector switches(const QString& device, const QString& name, const QString& label,
                    const QString& group, const QString& rule, int timeout,
                    const QList<DriverMember>& members) {
    IndiVector vector;
    vector.kind = IndiVector::Kind::Switch;
    vector.device = device;
    vector.name = name;
    vector.label = label;
    vector.group = group;
    vector.rule = rule;
    vector.timeout = timeout;
    vector.members = members;
    return vector;
}

IndiVector numbers(const QString& device, const QString& name, const QString& label,
                   const QString& group, int timeout, const QList<DriverMember>& members) {
    // The kind has to be set after this call, because switches() marks its result as a switch
    // vector. The empty rule does not reach a client, since definition_of() writes a rule for
    // switch vectors alone.
    IndiVector vector = switches(device, name, label, group, {}, timeout, members);
    vector.kind = IndiVector::Kind::Number;
    return vector;
}

DriverMember on_off(const QString& name, const QString& label, bool on = false) {
    DriverMember member;
    member.name = name;
    member.label = label;
    member.on = on;
    return member;
}

DriverMember number(const QString& name, const QString& label, const QString& format, double min,
                    double max, double step, double value = 0.0) {
    // Starts from an Off switch member to get the name and label. The on flag stays unused in a
    // number vector, where member_value() reads the value instead.
    DriverMember member = on_off(name, label);
    member.format = format;
    member.min = min;
    member.max = max;
    member.step = step;
    member.value = value;
    return member;
}

// Serves both the current coordinates and the slew target, so the two vectors have the same
// element names and both begin at RA 0, DEC 0.
QList<DriverMember> ra_dec() {
    return {number(QStringLiteral("RA"), QStringLiteral("RA (hh:mm:ss)"), QStringLiteral("%010.6m"),
                   0, 24, 0),
            number(QStringLiteral("DEC"), QStringLiteral("DEC (dd:mm:ss)"),
                   QStringLiteral("%010.6m"), -90, 90, 0)};
}

// Both directions start at 0 and advertise a range up to 60000 ms, one minute, in steps of 100.
// Nothing here clamps a value to it.
QList<DriverMember> pulse(const QString& first, const QString& first_label, const QString& second,
                          const QString& second_label) {
    const QString format = QStringLiteral("%.f");
    return {number(first, first_label, format, 0, 60000, 100),
            number(second, second_label, format, 0, 60000, 100)};
}

// One flag sets the two switches to opposite values, so exactly one is On, as OneOfMany requires:
// true gives CONNECT On, DISCONNECT Off and state Ok; false gives the reverse and Idle.
IndiVector connection(const QString& device, bool connected) {
    IndiVector vector =
        switches(device, QStringLiteral("CONNECTION"), QStringLiteral("Connection"), MAIN_CONTROL,
                 QStringLiteral("OneOfMany"), 60,
                 {on_off(QStringLiteral("CONNECT"), QStringLiteral("Connect"), connected),
                  on_off(QStringLiteral("DISCONNECT"), QStringLiteral("Disconnect"), !connected)});
    vector.state = connected ? IndiState::Ok : IndiState::Idle;
    return vector;
}

} // namespace

QList<IndiVector> telescope_vectors(const QString& device) {
    const QString at_most_one = QStringLiteral("AtMostOne");
    const QString one_of_many = QStringLiteral("OneOfMany");
    IndiVector target = numbers(device, QStringLiteral("TARGET_EOD_COORD"),
                                QStringLiteral("Slew Target"), MOTION_CONTROL, 60, ra_dec());
    // The permission goes into the definition but not into updates, so a client learns from the
    // definition alone that it cannot write the target.
    target.perm = QStringLiteral("ro");
    IndiVector park =
        switches(device, QStringLiteral("TELESCOPE_PARK"), QStringLiteral("Parking"), MAIN_CONTROL,
                 one_of_many, 60,
                 {on_off(QStringLiteral("PARK"), QStringLiteral("Park(ed)")),
                  on_off(QStringLiteral("UNPARK"), QStringLiteral("UnPark(ed)"), true)});
    // The mount begins unparked, with UNPARK On, and reports that as Ok instead of the default
    // Idle.
    park.state = IndiState::Ok;
    IndiVector pier_side = switches(
        device, QStringLiteral("TELESCOPE_PIER_SIDE"), QStringLiteral("Pier Side"), MAIN_CONTROL,
        at_most_one, 60,
        {on_off(QStringLiteral("PIER_WEST"), QStringLiteral("West (pointing east)")),
         on_off(QStringLiteral("PIER_EAST"), QStringLiteral("East (pointing west)"), true)});
    pier_side.perm = QStringLiteral("ro");
    pier_side.state = IndiState::Ok;

    // The list order is part of the contract, with CONNECTION in front. The AtMostOne vectors for
    // abort and motion start with no switch On, so on_index() gives -1 for them, while each
    // OneOfMany vector needs one: TRACK_OFF, 3x (index 2) and UNPARK.
    return {
        connection(device, true),
        numbers(device, QStringLiteral("EQUATORIAL_EOD_COORD"), QStringLiteral("Eq. Coordinates"),
                MAIN_CONTROL, 60, ra_dec()),
        switches(device, QStringLiteral("TELESCOPE_ABORT_MOTION"), QStringLiteral("Abort Motion"),
                 MAIN_CONTROL, at_most_one, 60,
                 {on_off(QStringLiteral("ABORT"), QStringLiteral("Abort"))}),
        switches(device, QStringLiteral("TELESCOPE_TRACK_STATE"), QStringLiteral("Tracking"),
                 MAIN_CONTROL, one_of_many, 0,
                 {on_off(QStringLiteral("TRACK_ON"), QStringLiteral("On")),
                  on_off(QStringLiteral("TRACK_OFF"), QStringLiteral("Off"), true)}),
        switches(device, QStringLiteral("TELESCOPE_MOTION_NS"), QStringLiteral("Motion N/S"),
                 MOTION_CONTROL, at_most_one, 60,
                 {on_off(QStringLiteral("MOTION_NORTH"), QStringLiteral("North")),
                  on_off(QStringLiteral("MOTION_SOUTH"), QStringLiteral("South"))}),
        switches(device, QStringLiteral("TELESCOPE_MOTION_WE"), QStringLiteral("Motion W/E"),
                 MOTION_CONTROL, at_most_one, 60,
                 {on_off(QStringLiteral("MOTION_WEST"), QStringLiteral("West")),
                  on_off(QStringLiteral("MOTION_EAST"), QStringLiteral("East"))}),
        switches(device, QStringLiteral("TELESCOPE_SLEW_RATE"), QStringLiteral("Slew Rate"),
                 MOTION_CONTROL, one_of_many, 0,
                 {on_off(QStringLiteral("1x"), QStringLiteral("Guide")),
                  on_off(QStringLiteral("2x"), QStringLiteral("Centering")),
                  on_off(QStringLiteral("3x"), QStringLiteral("Find"), true),
                  on_off(QStringLiteral("4x"), QStringLiteral("Max"))}),
        target,
        park,
        pier_side,
        numbers(device, QStringLiteral("TELESCOPE_TIMED_GUIDE_NS"), QStringLiteral("Guide N/S"),
                MOTION_CONTROL, 60,
                pulse(QStringLiteral("TIMED_GUIDE_N"), QStringLiteral("North (ms)"),
                      QStringLiteral("TIMED_GUIDE_S"), QStringLiteral("South (ms)"))),
        numbers(device, QStringLiteral("TELESCOPE_TIMED_GUIDE_WE"), QStringLiteral("Guide E/W"),
                MOTION_CONTROL, 60,
                pulse(QStringLiteral("TIMED_GUIDE_W"), QStringLiteral("West (ms)"),
                      QStringLiteral("TIMED_GUIDE_E"), QStringLiteral("East (ms)"))),
    };
}

// CONNECTION is built with false, so DISCONNECT is On and the state is Idle. The polling period
// starts at 1000 ms within 10 to 600000.
QList<IndiVector> idle_device_vectors(const QString& device) {
    return {connection(device, false),
            numbers(device, QStringLiteral("POLLING_PERIOD"), QStringLiteral("Polling"),
                    QStringLiteral("Options"), 0,
                    {number(QStringLiteral("PERIOD_MS"), QStringLiteral("Period (ms)"),
                            QStringLiteral("%.f"), 10, 600000, 1000, 1000)})};
}
