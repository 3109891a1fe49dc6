// Feeds arbitrary server bytes to the live session's reading, as it reads them: cut into
// elements however the bytes arrive, each element read into a message of the mount, the
// mount's state kept from them and a command judged by them. Whatever comes: the pieces
// give the elements the whole gives, nothing held passes the bound, what the state keeps
// stays within its bounds, and a command is confirmed only by an answer of the mount.

#include "indi/command_check.h"
#include "indi/indi_message.h"
#include "indi/indi_stream_splitter.h"
#include "indi/mount_state.h"

#include <cstdio>
#include <cstdlib>

namespace {

const QString MOUNT = QStringLiteral("Telescope Simulator");

void require(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "property violated: %s\n", what);
        std::abort();
    }
}

QByteArrayList split(const QByteArray& bytes, int piece_size, IndiStreamSplitter::Status* last) {
    IndiStreamSplitter splitter;
    QByteArrayList elements;
    for (int at = 0; at < bytes.size(); at += piece_size) {
        *last = splitter.feed(bytes.mid(at, piece_size), &elements);
        require(splitter.pending_bytes() <= IndiStreamSplitter::MAX_ELEMENT_BYTES,
                "what is held stays within the bound");
    }
    return elements;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    // The first byte chooses how the rest arrives.
    const int piece_size = 1 + data[0] % 64;
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), static_cast<int>(size - 1));

    IndiStreamSplitter::Status whole_status = IndiStreamSplitter::Status::Ok;
    IndiStreamSplitter::Status pieces_status = IndiStreamSplitter::Status::Ok;
    const QByteArrayList whole = split(bytes, bytes.size() + 1, &whole_status);
    const QByteArrayList pieces = split(bytes, piece_size, &pieces_status);
    require(whole == pieces, "pieces give the elements the whole gives");
    require(whole_status == pieces_status, "pieces fail as the whole does");

    MountState mount;
    CommandCheck stop = CommandCheck::stop();
    CommandCheck west = CommandCheck::move(Motion::West);
    CommandCheck::Verdict stop_verdict = CommandCheck::Verdict::Pending;
    CommandCheck::Verdict west_verdict = west.judge_state(mount);
    for (const QByteArray& element : whole) {
        require(element.startsWith('<') && element.endsWith('>'), "an element is whole");
        const ParsedIndiMessage parsed = parse_indi_message(element, MOUNT);
        if (parsed.outcome != ParsedIndiMessage::Outcome::Parsed)
            continue;
        const IndiMessage& message = parsed.message;
        require(message.device == MOUNT, "only the mount's messages are read");
        mount.apply(message);
        if (stop_verdict == CommandCheck::Verdict::Pending) {
            stop_verdict = stop.judge(message, mount);
            if (stop_verdict == CommandCheck::Verdict::Confirmed)
                require(message.kind == IndiMessage::Kind::Set && !mount.any_motion(),
                        "a stop is confirmed by a set that leaves no motion on");
        }
        if (west_verdict == CommandCheck::Verdict::Pending) {
            west_verdict = west.judge(message, mount);
            if (west_verdict == CommandCheck::Verdict::Confirmed)
                require(mount.moving(MotionAxis::WestEast) == Motion::West,
                        "a move is confirmed only while the mount makes it");
        }
    }
    require(mount.last_message().size() <= MountState::MAX_MESSAGE_CHARS, "words are cut");
    const SlewRates rates = mount.slew_rates();
    require(rates.names.size() <= MountState::MAX_MEMBERS, "members are bounded");
    require(rates.names.size() == rates.labels.size(), "a label for every rate");
    require(rates.current < rates.names.size(), "the current rate is one of them");
    for (const QString& label : rates.labels)
        require(label.size() <= MountState::MAX_LABEL_CHARS, "labels are cut");
    return 0;
}
