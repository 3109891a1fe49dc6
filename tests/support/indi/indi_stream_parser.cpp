/*
 * Cuts a client's byte stream into IndiElement values and can write such an element out again. One
 * XML reader lives as long as the parser, and the depth, the element and the child being built are
 * kept between calls to feed(), so an element may be split at any byte.
 */
#include "tests/support/indi/indi_stream_parser.h"

#include "tests/support/indi/indi_vector.h"

namespace {

XmlAttributes attributes_of(const QXmlStreamAttributes& attributes) {
    XmlAttributes list;
    for (const QXmlStreamAttribute& each : attributes)
        list << qMakePair(each.qualifiedName().toString(), each.value().toString());
    return list;
}

// Leaves the tag open, without its closing bracket, so that to_xml() can end it either as an empty
// element or as one with content.
QByteArray start_tag(const QString& tag, const XmlAttributes& attributes) {
    QByteArray xml = '<' + tag.toUtf8();
    for (const auto& each : attributes)
        xml += ' ' + each.first.toUtf8() + "=\"" + xml_escaped(each.second) + '"';
    return xml;
}

// Returns the first match. A missing attribute and an empty one both give an empty string.
QString attribute_of(const XmlAttributes& attributes, const QString& key) {
    for (const auto& each : attributes) {
        if (each.first == key)
            return each.second;
    }
    return {};
}

} // namespace

QString IndiChild::attribute(const QString& key) const {
    return attribute_of(attributes, key);
}

QString IndiElement::attribute(const QString& key) const {
    return attribute_of(attributes, key);
}

QByteArray IndiElement::to_xml() const {
    QByteArray xml = start_tag(kind, attributes);
    if (children.isEmpty() && text.trimmed().isEmpty())
        return xml + "/>\n";
    xml += '>' + xml_escaped(text.trimmed());
    for (const IndiChild& child : children) {
        xml += "\n  " + start_tag(child.tag, child.attributes) + '>' +
               xml_escaped(child.text.trimmed()) + "</" + child.tag.toUtf8() + '>';
    }
    return xml + (children.isEmpty() ? "" : "\n") + "</" + kind.toUtf8() + ">\n";
}

IndiStreamParser::IndiStreamParser() {
    // XML allows a single root, so this artificial one is opened first and the client's top-level
    // elements become its children.
    reader_.addData(QByteArrayLiteral("<stream>"));
}

bool IndiStreamParser::feed(const QByteArray& bytes, QList<IndiElement>* elements) {
    reader_.addData(bytes);
    bytes_in_element_ += bytes.size();
    // Resumes after the premature end that the last bytes ran into.
    for (;;) {
        const QXmlStreamReader::TokenType token = reader_.readNext();
        if (reader_.hasError())
            break;
        if (token == QXmlStreamReader::StartElement) {
            // The artificial root takes the depth from 0 to 1 in the first feed(). Anything nested
            // below depth 3 moves the counter but is not stored.
            ++depth_;
            if (depth_ == 2) {
                element_ = IndiElement{
                    reader_.name().toString(), attributes_of(reader_.attributes()), {}, {}};
            } else if (depth_ == 3) {
                child_ =
                    IndiChild{reader_.name().toString(), attributes_of(reader_.attributes()), {}};
            }
        } else if (token == QXmlStreamReader::EndElement) {
            // The depth still counts the element that is closing, as it is lowered further down.
            if (depth_ == 3) {
                element_.children << child_;
            } else if (depth_ == 2) {
                *elements << element_;
                bytes_in_element_ = 0;
            }
            if (--depth_ == 0)
                return false; // an end tag without its start: lilxml gives up there too
        } else if (token == QXmlStreamReader::Characters) {
            // Text is appended because one run can arrive as several tokens when the bytes are
            // split.
            if (depth_ == 2)
                element_.text += reader_.text();
            else if (depth_ == 3)
                child_.text += reader_.text();
        }
    }
    // Running out of bytes in the middle of an element is the normal case: the rest of it
    // is on its way.
    if (reader_.hasError() && reader_.error() != QXmlStreamReader::PrematureEndOfDocumentError)
        return false;
    // Finishing an element resets the count, so this limits one that stays unfinished. Exactly
    // 1048576 bytes still pass.
    return bytes_in_element_ <= MAX_ELEMENT_BYTES;
}
