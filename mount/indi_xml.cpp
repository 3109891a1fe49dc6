/*
 * Builds outgoing INDI messages by plain string concatenation, with no XML writer behind it. The
 * device arrives with its quotes already on, from quote_attribute_value, while property and member
 * names are escaped here and set in double quotes. Each message ends in a newline, and the caller
 * does the sending.
 */
#include "mount/indi_xml.h"

namespace {

// INDI identifiers never need this, but a stray character must not break the message.
QString escape_name(const QString& name) {
    QString escaped = name;
    // The ampersand goes first: replaced later, it would turn a fresh "&lt;" into "&amp;lt;".
    escaped.replace('&', QLatin1String("&amp;"));
    escaped.replace('<', QLatin1String("&lt;"));
    escaped.replace('"', QLatin1String("&quot;"));
    // A reader turns these into spaces inside an attribute unless they come as references.
    escaped.replace('\n', QLatin1String("&#10;"));
    escaped.replace('\r', QLatin1String("&#13;"));
    escaped.replace('\t', QLatin1String("&#9;"));
    return escaped;
}

} // namespace

QString quote_attribute_value(const QString& text) {
    QString value = text;
    value.replace('&', QLatin1String("&amp;"));
    value.replace('<', QLatin1String("&lt;"));
    value.replace('>', QLatin1String("&gt;"));
    value.replace('\n', QLatin1String("&#10;"));
    value.replace('\r', QLatin1String("&#13;"));
    value.replace('\t', QLatin1String("&#9;"));
    // Double quotes wrap the value unless it holds one: a"b comes out as 'a"b'. Only text with
    // both kinds needs the reference, so a"b'c becomes "a&quot;b'c".
    if (!value.contains('"'))
        return '"' + value + '"';
    if (!value.contains('\''))
        return '\'' + value + '\'';
    value.replace('"', QLatin1String("&quot;"));
    return '"' + value + '"';
}

QString switch_vector_xml(const QString& quoted_device, const QString& property,
                          const SwitchStateList& states) {
    // No quotes are added around the device, since it brings its own; a bare name here would give
    // malformed XML.
    QString xml = QStringLiteral("<newSwitchVector device=") + quoted_device +
                  QStringLiteral(" name=\"") + escape_name(property) + QStringLiteral("\">");
    for (const SwitchState& state : states) {
        xml += QStringLiteral("<oneSwitch name=\"") + escape_name(state.name) +
               QStringLiteral("\">") + (state.on ? QStringLiteral("On") : QStringLiteral("Off")) +
               QStringLiteral("</oneSwitch>");
    }
    xml += QStringLiteral("</newSwitchVector>\n");
    return xml;
}

QString number_vector_xml(const QString& quoted_device, const QString& property,
                          const QVector<NumberValue>& values) {
    QString xml = QStringLiteral("<newNumberVector device=") + quoted_device +
                  QStringLiteral(" name=\"") + escape_name(property) + QStringLiteral("\">");
    for (const NumberValue& value : values) {
        xml += QStringLiteral("<oneNumber name=\"") + escape_name(value.name) +
               QStringLiteral("\">") + QString::number(value.value) +
               QStringLiteral("</oneNumber>");
    }
    xml += QStringLiteral("</newNumberVector>\n");
    return xml;
}

QString property_query_xml(const QString& quoted_device, const QString& property) {
    QString xml = QStringLiteral("<getProperties version=\"") +
                  QLatin1String(INDI_PROTOCOL_VERSION) + QLatin1Char('"');
    // Only a truly empty string leaves the attribute out. An empty name passed through
    // quote_attribute_value is two quote characters, so it would go out as an empty device.
    if (!quoted_device.isEmpty())
        xml += QStringLiteral(" device=") + quoted_device;
    if (!property.isEmpty())
        xml += QStringLiteral(" name=\"") + escape_name(property) + QLatin1Char('"');
    return xml + QStringLiteral("/>\n");
}
