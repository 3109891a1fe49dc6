#pragma once

// One element an INDI server sent, read into the parts the mount link looks at: what kind
// of message it is, for which device and property, the property's state, the driver's
// words, and the members with their values.

#include <QByteArray>
#include <QString>
#include <QVector>

enum class PropertyState { Idle, Ok, Busy, Alert };

struct IndiMember {
    QString name;
    QString label; // definitions only
    QString value; // "On"/"Off" for switches, the number or text as sent
};

struct IndiMessage {
    enum class Kind {
        Define,    // def...Vector: a property and all its members
        Set,       // set...Vector: new values of some members
        Delete,    // delProperty: one property, or the whole device without a name
        Message,   // message: the driver's words, nothing else
        PingReply, // pingReply: the server's own answer to a pingRequest, with its `uid`
        Other,     // anything else, such as another client's new...Vector
    };
    enum class Type { None, Switch, Number, Text, Light, Blob };

    Kind kind = Kind::Other;
    Type type = Type::None;
    QString device;
    QString name;
    QString label;
    // Unknown or missing states read as Idle; only definitions and sets carry one.
    PropertyState state = PropertyState::Idle;
    bool has_state = false;
    QString message; // the driver's words, from the attribute or the message element
    QVector<IndiMember> members;
    QString uid; // PingReply only
};

struct ParsedIndiMessage {
    enum class Outcome {
        Parsed,
        OtherDevice, // for a device other than the one asked for; not read further
        Malformed,   // not well-formed XML; `error` says why
    };
    Outcome outcome = Outcome::Malformed;
    QString error;
    IndiMessage message;
};

// Reads one whole element. With a `device`, a message for another device (or for none,
// but for a ping's answer, which names no device) is passed over after its opening tag, so
// that a server that floods the link with other devices' properties costs little.
ParsedIndiMessage parse_indi_message(const QByteArray& element, const QString& device = QString());

// An INDI number as drivers write it: decimal, or sexagesimal ("-12:30:15.5", "5 34 32",
// "5;34"). Nothing when the text is neither.
bool parse_indi_number(const QString& text, double* value);
