#pragma once

// What came of a command to the mount, or of a read-back of its motion: the INDI client's
// one word for an outcome, whichever way the command went (on the live session or on
// connections of its own), with the driver's words where it gave any.

#include <QString>
#include <utility>

struct MountAnswer {
    enum class Kind {
        // The mount did as asked, by its own word: the driver's answer on the session, or a
        // read-back with both axes stopped.
        Confirmed,
        // The server has it, from a connection of its own: what the mount made of it is yet
        // to be read.
        Delivered,
        // The driver said no (an Alert, or the members left otherwise); `words` say why
        // where it did.
        Refused,
        // A read-back: the mount still moves.
        Moving,
        // A read-back: both axes off, but a timed guide pulse still runs.
        GuidePulse,
        // Nothing within the limit: the mount may have taken it.
        NoAnswer,
        // It did not reach the mount: a connection or the session failed.
        Failed,
        // Broken off for something more urgent.
        Interrupted,
    };

    MountAnswer(Kind kind = Kind::Failed, QString words = QString())
        : kind(kind)
        , words(std::move(words)) {}

    Kind kind;
    // The driver's words for a refusal: from its answer, else its last since the command
    // went out; empty when it gave none.
    QString words;

    bool is(Kind which) const { return kind == which; }
    // The driver's words, or ours where it gave none: what a refusal is shown with.
    QString reason() const {
        return words.isEmpty() ? QStringLiteral("the mount refused it") : words;
    }
};
