/*
 * Reads one XML element from the server in a single forward pass. The root tag settles the kind,
 * the type and whether the message is for the wanted device; its direct children then become the
 * members, their text gathered piece by piece. Member values stay text, and parse_indi_number()
 * turns such a text into a number separately.
 */
#include "indi/indi_message.h"

#include "indi/utf8.h"

#include <QRegularExpression>
#include <QXmlStreamReader>
#include <cmath>

namespace {

// Links what follows the three letters "def" or "set" in a tag to the property type.
struct VectorTag {
    const char* suffix;
    IndiMessage::Type type;
};

const VectorTag VECTOR_TAGS[] = {
    {"SwitchVector", IndiMessage::Type::Switch}, {"NumberVector", IndiMessage::Type::Number},
    {"TextVector", IndiMessage::Type::Text},     {"LightVector", IndiMessage::Type::Light},
    {"BLOBVector", IndiMessage::Type::Blob},
};

// For "defSwitchVector" the prefix gives Define and the remaining "SwitchVector" gives Switch. The
// kind is stored only once the suffix matches too, so "defSwitch" or "newSwitchVector" as a root
// stays Other with type None.
void read_kind(QStringRef tag, IndiMessage* message) {
    if (tag == QLatin1String("delProperty")) {
        message->kind = IndiMessage::Kind::Delete;
        return;
    }
    if (tag == QLatin1String("message")) {
        message->kind = IndiMessage::Kind::Message;
        return;
    }
    if (tag == QLatin1String("pingReply")) {
        message->kind = IndiMessage::Kind::PingReply;
        return;
    }
    IndiMessage::Kind kind = IndiMessage::Kind::Other;
    if (tag.startsWith(QLatin1String("def")))
        kind = IndiMessage::Kind::Define;
    else if (tag.startsWith(QLatin1String("set")))
        kind = IndiMessage::Kind::Set;
    if (kind == IndiMessage::Kind::Other)
        return;
    for (const VectorTag& vector : VECTOR_TAGS) {
        if (tag.mid(3) == QLatin1String(vector.suffix)) {
            message->kind = kind;
            message->type = vector.type;
            return;
        }
    }
}

// The match is exact, case included. On an unknown or missing text `state` is left alone, so the
// message keeps its default.
bool read_state(QStringRef text, PropertyState* state) {
    static const struct {
        const char* name;
        PropertyState state;
    } STATES[] = {{"Idle", PropertyState::Idle},
                  {"Ok", PropertyState::Ok},
                  {"Busy", PropertyState::Busy},
                  {"Alert", PropertyState::Alert}};
    for (const auto& known : STATES) {
        if (text == QLatin1String(known.name)) {
            *state = known.state;
            return true;
        }
    }
    return false;
}

// Accepts tags such as "defNumber" and "oneSwitch", but not a vector nested inside another.
bool is_member_tag(QStringRef tag) {
    return (tag.startsWith(QLatin1String("def")) || tag.startsWith(QLatin1String("one"))) &&
           !tag.endsWith(QLatin1String("Vector"));
}

} // namespace

ParsedIndiMessage parse_indi_message(const QByteArray& element, const QString& device) {
    ParsedIndiMessage parsed;
    IndiMessage& message = parsed.message;
    // Bytes that are not UTF-8 are left out rather than shown as stray glyphs in a label.
    QXmlStreamReader xml(decode_utf8_dropping_invalid(element));
    int depth = 0;
    // Points into message.members, which may move when it grows. That is harmless here: the
    // pointer is set after each append and cleared at the member's end tag, before the next
    // append.
    IndiMember* member = nullptr;
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement: {
            ++depth;
            const QXmlStreamAttributes attributes = xml.attributes();
            if (depth == 1) {
                read_kind(xml.name(), &message);
                message.device = attributes.value(QLatin1String("device")).toString();
                // Has to come before the device check, which a ping's answer would fail for want
                // of a device.
                if (message.kind == IndiMessage::Kind::PingReply) {
                    message.uid = attributes.value(QLatin1String("uid")).toString();
                    break;
                }
                // Only a null `device` turns the filter off; an empty string that is not null lets
                // through just the messages that name no device. Returning here also means that
                // XML errors further on go unnoticed.
                if (!device.isNull() && message.device != device) {
                    parsed.outcome = ParsedIndiMessage::Outcome::OtherDevice;
                    return parsed;
                }
                message.name = attributes.value(QLatin1String("name")).toString();
                message.label = attributes.value(QLatin1String("label")).toString();
                message.message = attributes.value(QLatin1String("message")).toString();
                message.has_state =
                    read_state(attributes.value(QLatin1String("state")), &message.state);
            } else if (depth == 2 && is_member_tag(xml.name())) {
                message.members.append({attributes.value(QLatin1String("name")).toString(),
                                        attributes.value(QLatin1String("label")).toString(),
                                        QString()});
                member = &message.members.last();
            }
            break;
        }
        // The reader may deliver one text in several pieces, hence the appending. Text nested
        // deeper than the member itself is ignored.
        case QXmlStreamReader::Characters:
            if (depth == 2 && member)
                member->value += xml.text();
            break;
        case QXmlStreamReader::EndElement:
            if (depth == 2 && member) {
                // Trimmed only when complete, so that spaces between two pieces survive while line
                // breaks around a value such as "On" go.
                member->value = member->value.trimmed();
                member = nullptr;
            }
            --depth;
            break;
        default:
            break;
        }
    }
    // What was read before the error is dropped, so a caller never sees half a message; the
    // outcome is still its initial Malformed.
    if (xml.hasError()) {
        parsed.error = xml.errorString();
        parsed.message = IndiMessage();
        return parsed;
    }
    parsed.outcome = ParsedIndiMessage::Outcome::Parsed;
    return parsed;
}

bool parse_indi_number(const QString& text, double* value) {
    const QString trimmed = text.trimmed();
    bool ok = false;
    const double plain = trimmed.toDouble(&ok);
    if (ok) {
        if (!std::isfinite(plain))
            return false;
        *value = plain;
        return true;
    }
    // Sexagesimal: up to three fields, the sign on the first applying to all.
    static const QRegularExpression fields(QStringLiteral(
        "\\A([+-]?)(\\d+(?:\\.\\d*)?)(?:[:; ](\\d+(?:\\.\\d*)?)(?:[:; ](\\d+(?:\\.\\d*)?))?)?\\z"));
    const QRegularExpressionMatch match = fields.match(trimmed);
    if (!match.hasMatch())
        return false;
    double total = 0;
    double scale = 1;
    // Captures 2 to 4 are divided by 1, 60 and 3600: "-12:30:15.5" gives 12 + 0.5 + 0.0043, then
    // -12.5043. The sign is taken from the text at the end, since "-0:30" must give -0.5 and a
    // first field of zero could not carry it.
    for (int field = 2; field <= 4; ++field) {
        const QString part = match.captured(field);
        if (!part.isEmpty())
            total += part.toDouble() / scale;
        scale *= 60;
    }
    *value = match.captured(1) == QLatin1String("-") ? -total : total;
    return true;
}
