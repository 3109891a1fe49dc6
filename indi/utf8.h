#pragma once

#include <QByteArray>
#include <QString>

// Decodes UTF-8, leaving out every byte that does not belong to a well-formed sequence
// (where a replacement character would put a stray glyph into a label).
QString decode_utf8_dropping_invalid(const QByteArray& bytes);
