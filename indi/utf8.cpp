#include "indi/utf8.h"

#include <QTextCodec>

namespace {

constexpr int UTF8_MIB = 106; // IANA's number for UTF-8

bool is_continuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

// Length of the well-formed sequence at `pos`, or 0 when the byte there starts none.
int sequence_length(const unsigned char* data, int size, int pos) {
    const unsigned char lead = data[pos];
    if (lead < 0x80)
        return 1;
    int length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0; // overlong
        if (lead == 0xED)
            high = 0x9F; // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90; // overlong
        if (lead == 0xF4)
            high = 0x8F; // above U+10FFFF
    } else {
        return 0;
    }
    if (pos + length > size)
        return 0;
    const unsigned char second = data[pos + 1];
    if (second < low || second > high)
        return 0;
    for (int i = 2; i < length; ++i) {
        if (!is_continuation(data[pos + i]))
            return 0;
    }
    return length;
}

// The bytes with every byte left out that belongs to no well-formed sequence; the same
// array where all do, as nearly all a server sends.
QByteArray well_formed(const QByteArray& bytes) {
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData());
    const int size = bytes.size();
    int pos = 0;
    int length = 0;
    while (pos < size) {
        if (data[pos] < 0x80) {
            ++pos;
            continue;
        }
        if ((length = sequence_length(data, size, pos)) == 0)
            break;
        pos += length;
    }
    if (pos == size)
        return bytes;
    QByteArray valid;
    valid.reserve(size);
    valid.append(bytes.constData(), pos);
    while (pos < size) {
        length = sequence_length(data, size, pos);
        if (length == 0) {
            ++pos;
            continue;
        }
        valid.append(bytes.constData() + pos, length);
        pos += length;
    }
    return valid;
}

} // namespace

QString decode_utf8_dropping_invalid(const QByteArray& bytes) {
    // Looked up once: the lookup takes a lock and searches every codec.
    static QTextCodec* const utf8 = QTextCodec::codecForMib(UTF8_MIB);
    const QByteArray valid = well_formed(bytes);
    // The whole array: Qt 5's QString::fromUtf8(QByteArray) stops at the first NUL byte,
    // which would drop everything a server sent after a stray NUL. The codec, not the
    // inline fromUtf8(data, size), whose strlen() branch for size -1 GCC 12 takes for a read
    // past an empty array in a Debug build at -O2 (-Wstringop-overread). Both skip a byte
    // order mark alike.
    return utf8->toUnicode(valid);
}
