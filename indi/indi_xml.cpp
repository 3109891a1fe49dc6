/*
 * Builds each outgoing message as a string that ends in a newline. The builders pass property
 * names, member names and the ping's uid through quote_attribute_value(), but paste the device in
 * as it comes. That argument must therefore be quoted beforehand, exactly once: quoting it again
 * would escape its quotes and references.
 */
#include "indi/indi_xml.h"

QString quote_attribute_value(const QString& text, AttributeQuotes quotes) {
    const bool by_choice = quotes == AttributeQuotes::Fewest;
    // Single quotes are chosen only when the text holds a double quote and no single one, so an
    // apostrophe never needs escaping below. With both kinds present, double quotes are used and
    // each inner one becomes &quot;.
    const QChar quote = by_choice && text.contains('"') && !text.contains('\'') ? '\'' : '"';
    QString value;
    value.reserve(text.size() + 2);
    value += quote;
    for (const QChar c : text) {
        switch (c.unicode()) {
        // Each input character is looked at once, so the '&' of a reference written here is not
        // escaped again.
        case '&':
            value += QLatin1String("&amp;");
            break;
        case '<':
            value += QLatin1String("&lt;");
            break;
        // No reader needs it as a reference; only the device's name has always had it so,
        // and the server gets the same bytes as ever.
        case '>':
            value += by_choice ? QLatin1String("&gt;") : QLatin1String(">");
            break;
        case '"':
            value += quote == '"' ? QLatin1String("&quot;") : QLatin1String("\"");
            break;
        // A reader turns these into spaces inside an attribute unless they come as references.
        case '\n':
            value += QLatin1String("&#10;");
            break;
        case '\r':
            value += QLatin1String("&#13;");
            break;
        case '\t':
            value += QLatin1String("&#9;");
            break;
        default:
            value += c;
        }
    }
    return value + quote;
}

QString switch_vector_xml(const QString& quoted_device, const QString& property,
                          const SwitchStateList& states) {
    QString xml = QStringLiteral("<newSwitchVector device=") + quoted_device +
                  QStringLiteral(" name=") +
                  quote_attribute_value(property, AttributeQuotes::Double) + QStringLiteral(">");
    // An empty list gives a vector element with no members.
    for (const SwitchState& state : states) {
        xml += QStringLiteral("<oneSwitch name=") +
               quote_attribute_value(state.name, AttributeQuotes::Double) + QStringLiteral(">") +
               (state.on ? QStringLiteral("On") : QStringLiteral("Off")) +
               QStringLiteral("</oneSwitch>");
    }
    xml += QStringLiteral("</newSwitchVector>\n");
    return xml;
}

QString number_vector_xml(const QString& quoted_device, const QString& property,
                          const QVector<NumberValue>& values) {
    QString xml = QStringLiteral("<newNumberVector device=") + quoted_device +
                  QStringLiteral(" name=") +
                  quote_attribute_value(property, AttributeQuotes::Double) + QStringLiteral(">");
    for (const NumberValue& value : values) {
        // QString::number writes plain decimal digits whatever the locale, so 1500 goes out as
        // "1500" with no group separator.
        xml += QStringLiteral("<oneNumber name=") +
               quote_attribute_value(value.name, AttributeQuotes::Double) + QStringLiteral(">") +
               QString::number(value.value) + QStringLiteral("</oneNumber>");
    }
    xml += QStringLiteral("</newNumberVector>\n");
    return xml;
}

QString property_query_xml(const QString& quoted_device, const QString& property) {
    QString xml = QStringLiteral("<getProperties version=\"") +
                  QLatin1String(INDI_PROTOCOL_VERSION) + QLatin1Char('"');
    // Tests for an empty argument, not an empty name: an empty name that went through
    // quote_attribute_value() is two quote characters long and would be sent as device="". To ask
    // about every device, pass an empty string here.
    if (!quoted_device.isEmpty())
        xml += QStringLiteral(" device=") + quoted_device;
    if (!property.isEmpty())
        xml += QStringLiteral(" name=") + quote_attribute_value(property, AttributeQuotes::Double);
    return xml + QStringLiteral("/>\n");
}

QString ping_request_xml(const QString& uid) {
    return QStringLiteral("<pingRequest uid=") +
           quote_attribute_value(uid, AttributeQuotes::Double) + QStringLiteral("/>\n");
}
