/*
 * Runs each byte once through a state machine that tracks tags, quotes and nesting depth, and
 * hands out an element when the depth is back at zero. Pieces may be cut anywhere, even inside a
 * tag, because the state, depth and partial matches are members that outlive a call. The bytes of
 * an unfinished element move into element_ when a piece ends. A failure sticks in status_ until
 * reset().
 */
#include "indi/indi_stream_splitter.h"

namespace {

const QByteArray COMMENT_OPENING = QByteArrayLiteral("--");
const QByteArray CDATA_OPENING = QByteArrayLiteral("[CDATA[");

bool is_space(char c) {
    return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

// The cast matters where char is signed: bytes from 0x80 up would be negative there. Accepting
// them lets a name start with a multibyte UTF-8 character without decoding it.
bool starts_a_name(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':' || byte >= 0x80;
}

} // namespace

// Assigning a fresh object clears the sticky status together with the depth, the state and any
// half-read element.
void IndiStreamSplitter::reset() {
    *this = IndiStreamSplitter();
}

void IndiStreamSplitter::end_skipped_markup() {
    closing_match_ = 0;
    state_ = outside();
}

// One function on purpose: a single pass over the bytes through one state machine, whose
// states share the piece's bounds (collected_from) and the element under way; split by
// state, each part would take all of them as arguments.
IndiStreamSplitter::Status IndiStreamSplitter::feed(const char* data, int size,
                                                    QByteArrayList* elements) {
    if (status_ != Status::Ok)
        return status_;
    // Where the element being collected begins in this piece, if it does.
    int collected_from = collecting_ ? 0 : -1;
    // Elements completed earlier in the same piece stay in the caller's list; only the unfinished
    // one is dropped.
    const auto fail = [this](Status status) {
        status_ = status;
        element_.clear();
        collecting_ = false;
        return status;
    };
    // Copies up to but not including end, so callers pass i + 1 to keep the closing '>'. When
    // "<a>x</a>" comes as "<a>x" and "</a>", the first call stores four bytes and the second adds
    // four from index 0. The bound is checked before the copy, so element_ never exceeds it.
    const auto take = [&](int end) -> bool {
        if (element_.size() + (end - collected_from) > MAX_ELEMENT_BYTES)
            return false;
        element_.append(data + collected_from, end - collected_from);
        return true;
    };
    const auto drop_collected = [&] {
        element_.clear();
        collecting_ = false;
        collected_from = -1;
    };

    for (int i = 0; i < size; ++i) {
        const char c = data[i];
        switch (state_) {
        case State::Between:
            if (c == '<') {
                collecting_ = true;
                collected_from = i;
                state_ = State::TagOpened;
            } else if (!is_space(c)) {
                return fail(Status::NotXml); // a server sends elements and nothing else
            }
            break;
        case State::Content:
            if (c == '<')
                state_ = State::TagOpened;
            break;
        case State::TagOpened:
            if (c == '/') {
                if (depth_ == 0)
                    return fail(Status::NotXml);
                state_ = State::EndTag;
            } else if (c == '?') {
                closing_match_ = 0;
                state_ = State::Instruction;
            } else if (c == '!') {
                bang_.clear();
                state_ = State::Bang;
            } else if (starts_a_name(c)) {
                // Overwrites what the previous tag left: after "<a/>", a leftover '/' would make a
                // following "<b>" look self-closing.
                last_ = c;
                state_ = State::StartTag;
            } else {
                return fail(Status::NotXml);
            }
            // Markup around the elements is skipped, not collected.
            if (depth_ == 0 && state_ != State::StartTag)
                drop_collected();
            break;
        case State::StartTag:
            if (c == '"' || c == '\'') {
                quote_ = c;
                state_ = State::Quoted;
            } else if (c == '<') {
                return fail(Status::NotXml);
            } else if (c == '>') {
                // A self-closing tag leaves the depth alone, so at top level it is still 0 below
                // and the element is complete.
                if (last_ != '/')
                    ++depth_;
                state_ = State::Content;
                if (depth_ == 0) {
                    if (!take(i + 1))
                        return fail(Status::TooLarge);
                    elements->append(element_);
                    drop_collected();
                    state_ = State::Between;
                }
            } else if (!is_space(c)) {
                last_ = c;
            }
            break;
        case State::Quoted:
            if (c == quote_) {
                last_ = c;
                state_ = State::StartTag;
            }
            break;
        case State::EndTag:
            if (c == '<')
                return fail(Status::NotXml);
            if (c == '>') {
                // Cannot go below zero, since TagOpened rejects "</" at depth 0.
                --depth_;
                state_ = outside();
                if (depth_ == 0) {
                    if (!take(i + 1))
                        return fail(Status::TooLarge);
                    elements->append(element_);
                    drop_collected();
                }
            }
            break;
        case State::Bang:
            bang_.append(c);
            // A partial match such as "<!-" waits here, across pieces if need be. The first byte
            // that fits neither opening, like the D of "<!DOCTYPE", makes it a declaration.
            if (bang_ == COMMENT_OPENING) {
                closing_match_ = 0;
                state_ = State::Comment;
            } else if (bang_ == CDATA_OPENING) {
                closing_match_ = 0;
                state_ = State::CData;
            } else if (!COMMENT_OPENING.startsWith(bang_) && !CDATA_OPENING.startsWith(bang_)) {
                state_ = c == '>' ? outside() : State::Declaration;
            }
            break;
        case State::Comment:
        case State::CData: {
            const char closer = state_ == State::Comment ? '-' : ']';
            // Longer runs close too: "--->" has counted three dashes when '>' comes.
            if (c == '>' && closing_match_ >= 2)
                end_skipped_markup();
            else
                closing_match_ = c == closer ? closing_match_ + 1 : 0;
            break;
        }
        case State::Declaration:
            if (c == '>')
                state_ = outside();
            break;
        case State::Instruction:
            if (c == '>' && closing_match_ == 1)
                end_skipped_markup();
            else
                closing_match_ = c == '?' ? 1 : 0;
            break;
        }
    }
    // The caller's buffer is not referred to after the call, so the unfinished part must be copied
    // now.
    if (collecting_ && collected_from >= 0 && !take(size))
        return fail(Status::TooLarge);
    return Status::Ok;
}
