/*
 * Turns property vectors into the XML that a driver sends. Each of the four builders at the end
 * returns the text together with the device and name it is routed by, and stamps it with the
 * current time. They share small helpers for attributes, numbers and tags, and they read the
 * vector without changing it, so a caller updates state and members first and builds the output
 * afterwards.
 */
#include "tests/support/indi/indi_vector.h"

#include <QDateTime>

namespace {

// The leading space lets attributes be joined directly after a tag name or one another. The value
// is escaped here, so callers pass plain text.
QByteArray attribute(const char* key, const QString& value) {
    return QByteArray(" ") + key + "=\"" + xml_escaped(value) + '"';
}

// The digits are significant digits, and large numbers switch to an exponent: with 6, 600000 stays
// "600000" but 1000000 becomes "1e+06". Member values use 20, more than the 17 a double needs to
// be read back exactly.
QByteArray number_text(double value, int digits) {
    return QByteArray::number(value, 'g', digits);
}

// Joins prefix and kind, so "def" with a switch vector gives defSwitchVector and "set" with a
// number vector gives setNumberVector.
QByteArray vector_tag(const char* prefix, const IndiVector& vector) {
    return prefix +
           QByteArray(vector.kind == IndiVector::Kind::Switch ? "SwitchVector" : "NumberVector");
}

// The member's value on a line of its own, as libindi writes it.
QByteArray member_value(const IndiVector& vector, const DriverMember& member) {
    if (vector.kind == IndiVector::Kind::Switch)
        return member.on ? "On" : "Off";
    return number_text(member.value, 20);
}

} // namespace

QString state_name(IndiState state) {
    switch (state) {
    case IndiState::Idle:
        return QStringLiteral("Idle");
    case IndiState::Ok:
        return QStringLiteral("Ok");
    case IndiState::Busy:
        return QStringLiteral("Busy");
    case IndiState::Alert:
        return QStringLiteral("Alert");
    }
    // Reached just for a value outside the enum. Without a default case, a compiler can warn about
    // a new state that has no name.
    return {};
}

// The pointer leads into the members list, so it must not be kept once that list is altered or the
// vector is gone. An unknown name gives null.
DriverMember* IndiVector::member(const QString& member_name) {
    for (DriverMember& candidate : members) {
        if (candidate.name == member_name)
            return &candidate;
    }
    return nullptr;
}

int IndiVector::on_index() const {
    for (int i = 0; i < members.size(); ++i) {
        if (members[i].on)
            return i;
    }
    return -1;
}

// Leaves no switch On and does not touch the state, so for a OneOfMany vector the caller has to
// turn one on afterwards.
void IndiVector::reset_switches() {
    for (DriverMember& each : members)
        each.on = false;
}

QByteArray xml_escaped(const QString& text) {
    QByteArray escaped;
    // Works on UTF-8 bytes. Those of a multi-byte character are all above the ASCII range, so none
    // is mistaken for one of the five special characters. A single pass also keeps the ampersands
    // it adds from being escaped again.
    for (const char c : text.toUtf8()) {
        switch (c) {
        case '&':
            escaped += "&amp;";
            break;
        case '<':
            escaped += "&lt;";
            break;
        case '>':
            escaped += "&gt;";
            break;
        case '"':
            escaped += "&quot;";
            break;
        case '\'':
            escaped += "&apos;";
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

QByteArray indi_timestamp() {
    return QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toUtf8();
}

// Carries what a client needs to present the property: label, group, permission and, for numbers,
// format and range. Updates leave these out.
DriverOutput definition_of(const IndiVector& vector) {
    const QByteArray tag = vector_tag("def", vector);
    const QByteArray member_tag =
        vector.kind == IndiVector::Kind::Switch ? "defSwitch" : "defNumber";
    QByteArray xml = '<' + tag + attribute("device", vector.device) +
                     attribute("name", vector.name) + attribute("label", vector.label) +
                     attribute("group", vector.group) +
                     attribute("state", state_name(vector.state)) + attribute("perm", vector.perm);
    if (vector.kind == IndiVector::Kind::Switch)
        xml += attribute("rule", vector.rule);
    xml += attribute("timeout", QString::number(vector.timeout)) +
           attribute("timestamp", QString::fromUtf8(indi_timestamp())) + ">\n";
    for (const DriverMember& member : vector.members) {
        xml += "    <" + member_tag + attribute("name", member.name) +
               attribute("label", member.label);
        if (vector.kind == IndiVector::Kind::Number) {
            xml += attribute("format", member.format) +
                   attribute("min", QString::fromUtf8(number_text(member.min, 6))) +
                   attribute("max", QString::fromUtf8(number_text(member.max, 6))) +
                   attribute("step", QString::fromUtf8(number_text(member.step, 6)));
        }
        xml += ">\n" + member_value(vector, member) + "\n    </" + member_tag + ">\n";
    }
    xml += "</" + tag + ">\n";
    return {vector.device, vector.name, xml};
}

// Writes all members, changed or not, so the client gets the vector's complete present values
// along with its state.
DriverOutput update_of(const IndiVector& vector, const QString& message) {
    const QByteArray tag = vector_tag("set", vector);
    const QByteArray member_tag =
        vector.kind == IndiVector::Kind::Switch ? "oneSwitch" : "oneNumber";
    QByteArray xml = '<' + tag + attribute("device", vector.device) +
                     attribute("name", vector.name) + attribute("state", state_name(vector.state)) +
                     attribute("timeout", QString::number(vector.timeout)) +
                     attribute("timestamp", QString::fromUtf8(indi_timestamp()));
    // Left out when empty, so an update without a message has no such attribute.
    if (!message.isEmpty())
        xml += attribute("message", message);
    xml += ">\n";
    for (const DriverMember& member : vector.members) {
        xml += "    <" + member_tag + attribute("name", member.name) + ">\n" +
               member_value(vector, member) + "\n    </" + member_tag + ">\n";
    }
    xml += "</" + tag + ">\n";
    return {vector.device, vector.name, xml};
}

DriverOutput deletion_of(const QString& device, const QString& name) {
    return {device, name,
            "<delProperty" + attribute("device", device) + attribute("name", name) +
                attribute("timestamp", QString::fromUtf8(indi_timestamp())) + "/>\n"};
}

DriverOutput message_of(const QString& device, const QString& text) {
    // The empty name is matched against subscriptions as a message for the device as a whole.
    return {device, QString(),
            "<message" + attribute("device", device) +
                attribute("timestamp", QString::fromUtf8(indi_timestamp())) +
                attribute("message", text) + "/>\n"};
}
