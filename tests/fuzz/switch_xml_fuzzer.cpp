// Builds switch vectors, and the slew-rate query, for arbitrary device, property and member
// names and reads them back with an XML parser: each message must be well-formed and carry
// the same names.
//
// Names holding characters that XML 1.0 cannot carry at all, not even as character
// references (C0 controls other than tab, line feed and carriage return, U+FFFE, U+FFFF),
// are left out: no quoting could put them into a well-formed message.

#include "indi/indi_xml.h"

#include <QXmlStreamReader>
#include <cstdio>
#include <cstdlib>
#include <fuzzer/FuzzedDataProvider.h>

namespace {

void require(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "property violated: %s\n", what);
        std::abort();
    }
}

bool xml_can_carry(const QString& text) {
    for (const QChar c : text) {
        const ushort code = c.unicode();
        if ((code < 0x20 && code != '\t' && code != '\n' && code != '\r') || code == 0xFFFE ||
            code == 0xFFFF)
            return false;
    }
    return true;
}

QString consume_name(FuzzedDataProvider& input) {
    const std::string bytes = input.ConsumeRandomLengthString(64);
    return QString::fromUtf8(bytes.data(), static_cast<int>(bytes.size()));
}

// Moves to the next start element, end element or the end; skips nothing else that a
// well-formed switch vector could hold.
QXmlStreamReader::TokenType next_tag(QXmlStreamReader& xml) {
    for (;;) {
        const auto token = xml.readNext();
        if (token != QXmlStreamReader::StartDocument && token != QXmlStreamReader::Characters)
            return token;
        if (token == QXmlStreamReader::Characters && !xml.isWhitespace())
            return token;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    const QString device = consume_name(input);
    const QString property = consume_name(input);
    SwitchStateList states(input.ConsumeIntegralInRange<int>(0, 6));
    for (SwitchState& state : states) {
        state.on = input.ConsumeBool();
        state.name = consume_name(input);
    }
    bool carried = xml_can_carry(device) && xml_can_carry(property);
    for (const SwitchState& state : states)
        carried = carried && xml_can_carry(state.name);
    if (!carried)
        return 0;

    const QString message = switch_vector_xml(quote_attribute_value(device), property, states);
    require(message.endsWith(QLatin1String("</newSwitchVector>\n")),
            "ends with the closing tag and a line feed");

    QXmlStreamReader xml(message);
    require(next_tag(xml) == QXmlStreamReader::StartElement &&
                xml.name() == QLatin1String("newSwitchVector"),
            "starts with newSwitchVector");
    const QXmlStreamAttributes vector = xml.attributes();
    require(vector.size() == 2, "two attributes on the vector");
    require(vector.value(QLatin1String("device")) == device, "device reads back");
    require(vector.value(QLatin1String("name")) == property, "property reads back");
    for (const SwitchState& state : states) {
        require(next_tag(xml) == QXmlStreamReader::StartElement &&
                    xml.name() == QLatin1String("oneSwitch"),
                "one oneSwitch per state");
        require(xml.attributes().size() == 1, "one attribute on a switch");
        require(xml.attributes().value(QLatin1String("name")) == state.name, "member reads back");
        require(xml.readElementText() == (state.on ? QLatin1String("On") : QLatin1String("Off")),
                "state reads back");
    }
    require(next_tag(xml) == QXmlStreamReader::EndElement &&
                xml.name() == QLatin1String("newSwitchVector"),
            "nothing after the switches");
    require(next_tag(xml) == QXmlStreamReader::EndDocument, "one element only");
    require(!xml.hasError(), "well-formed");

    QXmlStreamReader query(property_query_xml(quote_attribute_value(device), property));
    require(next_tag(query) == QXmlStreamReader::StartElement &&
                query.name() == QLatin1String("getProperties"),
            "the query is a getProperties element");
    const QXmlStreamAttributes asked = query.attributes();
    // An empty property name asks for every property of the device.
    const int expected_attributes = property.isEmpty() ? 2 : 3;
    require(asked.size() == expected_attributes &&
                asked.value(QLatin1String("version")) == QLatin1String(INDI_PROTOCOL_VERSION),
            "the query carries the protocol version");
    require(asked.value(QLatin1String("device")) == device, "the query's device reads back");
    require(property.isEmpty() || asked.value(QLatin1String("name")) == property,
            "the query's property reads back");
    require(next_tag(query) == QXmlStreamReader::EndElement &&
                next_tag(query) == QXmlStreamReader::EndDocument && !query.hasError(),
            "the query is one empty element");
    return 0;
}
