#pragma once

// Cuts the byte stream of an INDI connection into its top-level elements. An INDI server
// sends one element after another with no root around them, for as long as the connection
// lives, so no XML reader can take the stream as one document. Each element is handed on
// whole as soon as its last byte has come, and nothing longer than a bound is ever held.

#include <QByteArray>
#include <QByteArrayList>

class IndiStreamSplitter {
public:
    // The largest element taken. A mount's biggest property is a few kilobytes; BLOBs,
    // which may be larger, are never asked for.
    static constexpr int MAX_ELEMENT_BYTES = 1 << 20;

    enum class Status {
        Ok,
        TooLarge, // an element went past MAX_ELEMENT_BYTES
        NotXml,   // a closing tag that closes nothing, or a tag that cannot be one
    };

    // Appends the complete elements found so far to `elements`, in order. After anything
    // but Ok the stream cannot be followed any more: every later call fails the same way
    // until reset().
    Status feed(const char* data, int size, QByteArrayList* elements);
    Status feed(const QByteArray& bytes, QByteArrayList* elements) {
        return feed(bytes.constData(), bytes.size(), elements);
    }

    // For a new connection.
    void reset();
    // Bytes of an element not yet complete. The program reads it nowhere: the tests and
    // the fuzzer hold the splitter to MAX_ELEMENT_BYTES through it.
    int pending_bytes() const { return element_.size(); }

private:
    enum class State {
        Between,     // outside any element
        Content,     // inside an element, outside its tags
        TagOpened,   // just after "<"
        StartTag,    // in a start tag, outside quotes
        Quoted,      // in an attribute value
        EndTag,      // in a closing tag
        Bang,        // after "<!": a comment, CDATA or a declaration
        Comment,     // <!-- ... -->
        CData,       // <![CDATA[ ... ]]>
        Declaration, // <!DOCTYPE ...>
        Instruction, // <? ... ?>
    };

    // Where a comment, CDATA section or instruction returns to.
    State outside() const { return depth_ > 0 ? State::Content : State::Between; }
    void end_skipped_markup();

    State state_ = State::Between;
    Status status_ = Status::Ok;
    int depth_ = 0;
    char quote_ = 0;
    char last_ = 0;         // the last byte of a start tag seen outside quotes
    QByteArray bang_;       // what follows "<!" until it is known what it opens
    int closing_match_ = 0; // bytes of "-->", "]]>" or "?>" matched so far
    bool collecting_ = false;
    QByteArray element_;
};
