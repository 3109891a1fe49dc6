#pragma once

// A small mount's messages as its driver would send them, for device "M": each property
// written in short ("def TELESCOPE_PARK Ok PARK=On UNPARK=Off"), and a whole mount's
// definitions (MOUNT), for tests that feed the mount's state without a server.

#include "indi/indi_message.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>

inline IndiMessage message_of(const QString& xml) {
    const ParsedIndiMessage parsed = parse_indi_message(xml.toUtf8());
    if (parsed.outcome != ParsedIndiMessage::Outcome::Parsed)
        qFatal("not a message: %s", qPrintable(xml.left(200)));
    return parsed.message;
}

// A vector of `type` ("Switch" or "Number") defined or set for device "M"; labels are the
// member's name in lower case.
inline QString vector(const QString& type, const QString& spec) {
    const QStringList words = spec.split(' ');
    const bool define = words[0] == QLatin1String("def");
    const QString tag = (define ? QStringLiteral("def") : QStringLiteral("one")) + type;
    QString xml = QStringLiteral("<%1%2Vector device=\"M\" name=\"%3\" state=\"%4\">")
                      .arg(words[0], type, words[1], words[2]);
    for (const QString& member : words.mid(3)) {
        const QStringList pair = member.split('=');
        xml += QStringLiteral("<%1 name=\"%2\" label=\"%3\">%4</%1>")
                   .arg(tag, pair[0], pair[0].toLower(), pair[1]);
    }
    return xml + QStringLiteral("</%1%2Vector>").arg(words[0], type);
}

// A switch definition or set of device "M": "def TELESCOPE_PARK Ok PARK=On UNPARK=Off".
inline QString switches(const QString& spec) {
    return vector("Switch", spec);
}

inline QString coordinates(const QString& kind, const QString& state, const QString& ra,
                           const QString& dec) {
    const QString tag = kind == QLatin1String("def") ? "defNumber" : "oneNumber";
    return QStringLiteral("<%1NumberVector device=\"M\" name=\"EQUATORIAL_EOD_COORD\" "
                          "state=\"%2\"><%3 name=\"RA\">%4</%3><%3 name=\"DEC\">%5</%3>"
                          "</%1NumberVector>")
        .arg(kind, state, tag, ra, dec);
}

inline const QString CONNECTED = switches("def CONNECTION Ok CONNECT=On DISCONNECT=Off");
inline const QString NS =
    switches("def TELESCOPE_MOTION_NS Idle MOTION_NORTH=Off MOTION_SOUTH=Off");
inline const QString WE = switches("def TELESCOPE_MOTION_WE Idle MOTION_WEST=Off MOTION_EAST=Off");
inline const QString TRACK_OFF =
    switches("def TELESCOPE_TRACK_STATE Idle TRACK_ON=Off TRACK_OFF=On");
inline const QString RATES = switches("def TELESCOPE_SLEW_RATE Ok 1x=Off 2x=On 3x=Off 4x=Off");
inline const QString UNPARKED = switches("def TELESCOPE_PARK Ok PARK=Off UNPARK=On");
inline const QString PIER_EAST = switches("def TELESCOPE_PIER_SIDE Ok PIER_WEST=Off PIER_EAST=On");
inline const QString POSITION = coordinates("def", "Idle", "5.5", "-22.25");

// A number definition or set of device "M", as `switches` writes switches:
// "def TELESCOPE_TIMED_GUIDE_WE Idle TIMED_GUIDE_W=0 TIMED_GUIDE_E=0".
inline QString numbers(const QString& spec) {
    return vector("Number", spec);
}

inline const QString GUIDE_NS =
    numbers("def TELESCOPE_TIMED_GUIDE_NS Idle TIMED_GUIDE_N=0 TIMED_GUIDE_S=0");
inline const QString GUIDE_WE =
    numbers("def TELESCOPE_TIMED_GUIDE_WE Idle TIMED_GUIDE_W=0 TIMED_GUIDE_E=0");
inline const QStringList GUIDED_MOUNT = QStringList{GUIDE_NS, GUIDE_WE};

inline const QStringList MOUNT = {CONNECTED, NS,       WE,        TRACK_OFF,
                                  RATES,     UNPARKED, PIER_EAST, POSITION};
