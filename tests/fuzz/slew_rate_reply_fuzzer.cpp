// Feeds arbitrary server bytes, cut into arbitrary pieces, through the same steps as
// slew-rate discovery: the stop test on each piece, the UTF-8 decoding and the parse.

#include "mount/ekos_mount_proxy.h"
#include "mount/slew_rate_reply.h"
#include "mount/utf8.h"

#include <QTextCodec>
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

// Matches greedily: each byte of part takes its first occurrence after the previous match. In
// "abc", "ac" is found at 0 and 2; "ca" fails, as nothing is left after the c. An empty part
// passes.
bool is_subsequence(const QByteArray& part, const QByteArray& whole) {
    int at = 0;
    for (const char byte : part) {
        while (at < whole.size() && whole.at(at) != byte)
            ++at;
        if (at == whole.size())
            return false;
        ++at;
    }
    return true;
}

// Both counts matter: a sequence cut off at the end, such as a lone C3, is not counted as invalid
// but shows up in remainingChars.
bool is_valid_utf8(const QByteArray& bytes) {
    QTextCodec::ConverterState state;
    QTextCodec::codecForName("UTF-8")->toUnicode(bytes.constData(), bytes.size(), &state);
    return state.invalidChars == 0 && state.remainingChars == 0;
}

// Reads `stream` the way fetch_slew_rates does: piece by piece, stopping at the piece
// that completes the closing tag. Checks the stop test against a search of everything
// read so far.
QByteArray read_in_pieces(const QByteArray& stream, const std::vector<int>& piece_sizes) {
    static const QByteArray closing_tag = QByteArrayLiteral("</defSwitchVector>");
    QByteArray buffer;
    int offset = 0;
    // The bound is tested before a piece is added, so the buffer may end above MAX_REPLY_BYTES, by
    // less than one piece.
    for (size_t i = 0; offset < stream.size() && buffer.size() < EkosMountProxy::MAX_REPLY_BYTES;
         ++i) {
        const int size = i < piece_sizes.size() ? piece_sizes[i] : EkosMountProxy::RECEIVE_SIZE;
        const int old_size = buffer.size();
        buffer += stream.mid(offset, size);
        offset += size;
        // At the end of the stream mid gives fewer bytes than asked, so the count of new bytes
        // comes from the buffer's growth: with 10 left and a size of 100 it is 10.
        const bool complete = reply_is_complete(buffer, buffer.size() - old_size);
        require(complete == buffer.contains(closing_tag),
                "reply_is_complete agrees with a search of the whole buffer");
        if (complete)
            break;
    }
    return buffer;
}

void check_reply(const SlewRateReply& reply) {
    using Outcome = SlewRateReply::Outcome;
    require(reply.names.size() == reply.labels.size(), "as many labels as names");
    // With no names, the only index that passes is -1.
    require(reply.on_index >= -1 && reply.on_index < reply.names.size(), "on_index in range");
    if (reply.outcome != Outcome::Found)
        require(reply.names.isEmpty() && reply.on_index == -1, "no members unless found");
    if (reply.outcome == Outcome::Malformed)
        require(!reply.error.isEmpty(), "a malformed reply says why");
    for (int i = 0; i < reply.names.size(); ++i)
        require(!reply.names.at(i).isEmpty() && !reply.labels.at(i).isEmpty(),
                "names and labels are never empty");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    std::vector<int> piece_sizes(input.ConsumeIntegralInRange<int>(0, 8));
    for (int& piece_size : piece_sizes)
        piece_size = input.ConsumeIntegralInRange<int>(1, EkosMountProxy::RECEIVE_SIZE);
    const std::string rest = input.ConsumeRemainingBytesAsString();
    const QByteArray stream(rest.data(), static_cast<int>(rest.size()));

    const QByteArray buffer = read_in_pieces(stream, piece_sizes);

    // Decoded only once the pieces are joined, since a cut may fall inside a multi-byte character.
    const QString text = decode_utf8_dropping_invalid(buffer);
    const QByteArray kept = text.toUtf8();
    // A replacement character put in for a bad byte would add EF BF BD and fail here, unless the
    // buffer held those bytes in that order.
    require(is_subsequence(kept, buffer), "decoding only drops bytes");
    // The subsequence test alone would accept a decoder that drops everything.
    if (is_valid_utf8(buffer))
        require(kept == buffer, "valid UTF-8 is kept whole");

    check_reply(parse_slew_rate_reply(text));
    return 0;
}
