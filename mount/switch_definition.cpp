/*
 * Cuts one definition out of raw text by plain search and gives only that piece to the XML reader,
 * so unrelated or half-received text around it cannot make the parse fail. reply_is_complete()
 * serves a caller that gathers bytes in pieces; parse_switch_definition() works on the text
 * gathered so far.
 */
#include "mount/switch_definition.h"

#include <QXmlStreamReader>

namespace {

const QByteArray CLOSING_TAG = QByteArrayLiteral("</defSwitchVector>");
const QString OPENING = QStringLiteral("<defSwitchVector");
const QString CLOSING = QStringLiteral("</defSwitchVector>");

// The text of the first definition whose opening tag holds `name_attribute`, from its
// `<defSwitchVector` to the end of the first closing tag after it; empty when there is none.
QString find_definition(const QString& text, const QString& name_attribute) {
    // Both positions are kept between candidates so that a flood of unrelated
    // definitions is scanned once, not once per candidate.
    int tag_end = -1;
    // Starting at -1, below any tag position, makes the first round search for both.
    int name_at = -1;
    for (int start = text.indexOf(OPENING); start >= 0; start = text.indexOf(OPENING, start + 1)) {
        if (tag_end < start)
            tag_end = text.indexOf('>', start);
        if (tag_end < 0)
            return {};
        if (name_at < start)
            name_at = text.indexOf(name_attribute, start);
        if (name_at < 0)
            return {};
        // The name found belongs to a later tag. Its position is kept, and the next rounds pass
        // over tags until one encloses it.
        if (name_at >= tag_end)
            continue;
        const int close_at = text.indexOf(CLOSING, start);
        if (close_at < 0)
            return {};
        return text.mid(start, close_at + CLOSING.size() - start);
    }
    return {};
}

} // namespace

bool reply_is_complete(const QByteArray& buffer, int new_bytes) {
    // A closing tag may be split between two reads. It has 18 bytes, so with 100 bytes held and 10
    // of them new, the search starts at 100 - 10 - 17 = 73.
    const int from = std::max(0, buffer.size() - new_bytes - (CLOSING_TAG.size() - 1));
    return buffer.indexOf(CLOSING_TAG, from) >= 0;
}

SwitchDefinition parse_switch_definition(const QString& text, const QString& property) {
    SwitchDefinition reply;
    const QString definition =
        find_definition(text, QStringLiteral("name=\"") + property + QLatin1Char('"'));
    if (definition.isEmpty())
        return reply;

    QXmlStreamReader xml(definition);
    // 1 inside the vector, 2 inside one of its members; anything deeper is ignored.
    int depth = 0;
    QString member_name;
    QString member_text;
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement:
            ++depth;
            if (depth == 1)
                reply.device = xml.attributes().value(QLatin1String("device")).toString();
            if (depth == 2 && xml.name() == QLatin1String("defSwitch")) {
                member_name = xml.attributes().value(QLatin1String("name")).toString();
                const QString label = xml.attributes().value(QLatin1String("label")).toString();
                member_text.clear();
                if (!member_name.isEmpty()) {
                    reply.names << member_name;
                    reply.labels << (label.isEmpty() ? member_name : label);
                }
            }
            break;
        case QXmlStreamReader::Characters:
            if (depth == 2)
                member_text += xml.text();
            break;
        case QXmlStreamReader::EndElement:
            // The state is known only once the member's text has ended. The same test for an empty
            // name as at the start tag keeps `on` as long as `names`.
            if (depth == 2 && xml.name() == QLatin1String("defSwitch") && !member_name.isEmpty())
                reply.on << (member_text.trimmed().compare(QLatin1String("on"),
                                                           Qt::CaseInsensitive) == 0);
            --depth;
            break;
        default:
            break;
        }
    }
    if (xml.hasError()) {
        // A fresh result, so that members read before the error do not get out.
        SwitchDefinition malformed;
        malformed.outcome = SwitchDefinition::Outcome::Malformed;
        malformed.error = xml.errorString();
        return malformed;
    }
    reply.outcome = SwitchDefinition::Outcome::Found;
    return reply;
}
