// The fake mount server answers like the real thing: one scripted client dialogue runs
// against Debian's indiserver with its telescope simulator and against FakeMountServer, and
// the two transcripts (element kind, property, state, switches on) must agree, and match
// what the dialogue is meant to show. Then the fault controls that tests of the session
// rely on: frozen connections, a restart on the same port, stops that never land, and the
// ends of one-shot connections. The real server's half is skipped when it is not
// installed, unless CORVALEN_REQUIRE_ALL=1.

#include "tests/support/indi/fake_mount_server.h"
#include "tests/support/indi/indi_simulator.h"
#include "tests/support/indi/raw_indi_session.h"
#include "tests/support/indi/recording_indi_server.h"

#include <QtTest>
#include <array>
#include <netinet/in.h>
#include <sys/socket.h>

namespace {

// Scripted clients write raw INDI XML to a server, and what comes back is turned into lines of
// text that can be compared as string lists. The builders make the commands, comparable() drops
// what differs from run to run, and summary() gives the line for what is left. Since a server may
// rightly answer nothing, a read ends at a barrier: a query, ping or bad command written behind
// the real one, whose answer shows that earlier answers are in. Helpers put a failed read into
// their result as text such as "no end of answer", so it surfaces as a mismatch. READ_LIMIT_MS
// bounds one such read, not a whole test.
constexpr int READ_LIMIT_MS = 10000;
const QString SIMULATOR = QLatin1String(IndiSimulator::DEVICE);

// ---- What a client writes ---------------------------------------------------------------

QByteArray get_properties(const QString& device, const QString& name = {}) {
    // An empty device or name leaves its attribute out, which widens the query: no name asks for
    // all properties of the device, neither asks for all devices. Both go into the XML unescaped,
    // so they must not hold quotes, ampersands or angle brackets.
    QByteArray xml = "<getProperties version=\"1.7\"";
    if (!device.isEmpty())
        xml += " device=\"" + device.toUtf8() + '"';
    if (!name.isEmpty())
        xml += " name=\"" + name.toUtf8() + '"';
    return xml + "/>\n";
}

// A client's command; `members` as "NAME=VALUE NAME=VALUE ...".
QByteArray new_vector(const QByteArray& kind, const QString& device, const QString& property,
                      const QString& members) {
    // `kind` is also spliced into the tag names, so it must be "Switch" or "Number"; anything but
    // "Switch" gets oneNumber members.
    const QByteArray member_tag = kind == "Switch" ? "oneSwitch" : "oneNumber";
    QByteArray xml = "<new" + kind + "Vector device=\"" + device.toUtf8() + "\" name=\"" +
                     property.toUtf8() + "\">\n";
    // Members are cut at blanks and then at '=', so neither names nor values may hold either
    // character, and each member needs its '=' because parts[1] is read unchecked. "1x=On" becomes
    // a oneSwitch named 1x whose text is On between line feeds, which is why readers of it trim
    // the text.
    for (const QString& member : members.split(' ', Qt::SkipEmptyParts)) {
        const QStringList parts = member.split('=');
        xml += "  <" + member_tag + " name=\"" + parts[0].toUtf8() + "\">\n" + parts[1].toUtf8() +
               "\n  </" + member_tag + ">\n";
    }
    return xml + "</new" + kind + "Vector>\n";
}

QByteArray new_switch(const QString& device, const QString& property, const QString& members) {
    return new_vector("Switch", device, property, members);
}

QByteArray new_number(const QString& device, const QString& property, const QString& members) {
    return new_vector("Number", device, property, members);
}

// ---- What is compared of what the server writes -----------------------------------------

const QStringList COMPARED = {"CONNECTION",
                              "EQUATORIAL_EOD_COORD",
                              "TELESCOPE_ABORT_MOTION",
                              "TELESCOPE_TRACK_STATE",
                              "TELESCOPE_MOTION_NS",
                              "TELESCOPE_MOTION_WE",
                              "TELESCOPE_SLEW_RATE",
                              "TARGET_EOD_COORD",
                              "TELESCOPE_PARK",
                              "TELESCOPE_PIER_SIDE",
                              "TELESCOPE_TIMED_GUIDE_NS",
                              "TELESCOPE_TIMED_GUIDE_WE"};
// The values of these depend on the time and on how far the mount has turned, so two runs cannot
// agree on them. summary() gives their state, and their member names in definitions, but no
// numbers.
const QStringList COORDINATES = {"EQUATORIAL_EOD_COORD", "TARGET_EOD_COORD"};

// The simulator publishes where its simulated axes point on every poll, and logs its own
// housekeeping as [INFO]: neither is part of an answer.
bool comparable(const IndiElement& element) {
    // Messages and ping replies are decided first, because the check against COMPARED further down
    // goes by property name and would drop them.
    if (element.kind == QLatin1String("message")) {
        const QString text = element.attribute(QStringLiteral("message"));
        return text.startsWith(QLatin1String("[WARNING]")) ||
               text.startsWith(QLatin1String("[ERROR]"));
    }
    if (element.kind == QLatin1String("pingReply"))
        return true;
    if (!COMPARED.contains(element.name()))
        return false;
    if (element.kind.startsWith(QLatin1String("new")))
        return true; // another client's command, passed on by the server
    // Only the updates of these two are dropped, since the driver's polling sends them at moments
    // of its own. Their definitions and deletions still count, as those do answer a client.
    if (element.kind.startsWith(QLatin1String("set")))
        return element.name() != QLatin1String("EQUATORIAL_EOD_COORD") &&
               element.name() != QLatin1String("TELESCOPE_PIER_SIDE");
    return element.kind.startsWith(QLatin1String("def")) ||
           element.kind == QLatin1String("delProperty");
}

// "setSwitchVector TELESCOPE_MOTION_WE Busy [MOTION_WEST]": a switch vector's members on
// (a definition lists every member first), a number vector's values but for coordinates.
QString summary(const IndiElement& element) {
    // The three kinds that are not vectors return early. All else starts with kind and name, then
    // gets its state, members and message. Two elements with the same line count as equal in these
    // tests, so a difference that this function leaves out goes unnoticed.
    if (element.kind == QLatin1String("message"))
        return "message " + element.attribute(QStringLiteral("message"));
    if (element.kind == QLatin1String("pingReply"))
        return "pingReply " + element.attribute(QStringLiteral("uid"));
    if (element.kind == QLatin1String("delProperty"))
        return "delProperty " + element.name();
    QString line = element.kind + ' ' + element.name();
    // A command passed on from another client is written without a state, as in "newSwitchVector
    // TELESCOPE_MOTION_WE [MOTION_WEST]".
    if (!element.kind.startsWith(QLatin1String("new")))
        line += ' ' + element.attribute(QStringLiteral("state"));
    const bool definition = element.kind.startsWith(QLatin1String("def"));
    QStringList names;
    QStringList on;
    for (const IndiChild& child : element.children) {
        if (element.kind.contains(QLatin1String("Switch"))) {
            names << child.name();
            // The text is trimmed because values may stand between line feeds. Anything but On
            // counts as off, so an unreadable value such as Maybe shows as an empty "[]".
            if (child.text.trimmed() == QLatin1String("On"))
                on << child.name();
        } else {
            // Going through a double evens out the way numbers are written: "100" and "100.00"
            // both give TIMED_GUIDE_W=100. Text that is no number gives 0.
            names << (COORDINATES.contains(element.name())
                          ? child.name()
                          : child.name() + '=' + QString::number(child.text.trimmed().toDouble()));
        }
    }
    // Switches list what is on in square brackets, and a definition puts all names in braces
    // before them. Numbers go in braces in a definition and in parentheses in an update. An update
    // of coordinates gets neither, so a new target reads just "setNumberVector TARGET_EOD_COORD
    // Idle".
    if (element.kind.contains(QLatin1String("Switch"))) {
        line += (definition ? " {" + names.join(',') + "} [" : " [") + on.join(',') + ']';
    } else if (definition || !COORDINATES.contains(element.name())) {
        line += (definition ? " {" : " (") + names.join(',') + (definition ? "}" : ")");
    }
    const QString message = element.attribute(QStringLiteral("message"));
    return message.isEmpty() ? line : line + " msg=" + message;
}

// ---- The dialogue -----------------------------------------------------------------------

struct Step {
    // The constructor lets dialogue() write steps as plain brace lists and leave off the last two
    // fields: by default nothing asynchronous is awaited and the first CONNECTION definition ends
    // the step.
    Step(QString label_, QByteArray command_, QStringList expected_, QString async_until_ = {},
         int barriers_ = 1)
        : label(std::move(label_))
        , command(std::move(command_))
        , expected(std::move(expected_))
        , async_until(std::move(async_until_))
        , barriers(barriers_) {}

    // Also the heading of the step in the transcript, as "## label", so that a difference can be
    // traced to its step.
    QString label;
    QByteArray command; // one write, the barrier query after it
    // Lines as summary() writes them, in the order of arrival. The comparison is exact, so an
    // additional line fails as much as a missing one.
    QStringList expected;
    // Written by the driver's timer, so after the barrier or before it: read until seen.
    QString async_until;
    // The answer to the barrier query is the n-th CONNECTION definition of the step; the
    // ones before it are part of the answer.
    int barriers = 1;
};

// Only the abort state and the slew rate differ between the two places where the dialogue expects
// this burst. At first they are Idle and 3x. On reconnecting they are Ok and 1x, because the abort
// step and the slowest rate step came in between. The order of the lines is part of what is
// compared.
QStringList definitions(const QString& abort_state, const QString& slew_rate_on) {
    return {
        "defNumberVector EQUATORIAL_EOD_COORD Idle {RA,DEC}",
        "defSwitchVector TELESCOPE_ABORT_MOTION " + abort_state + " {ABORT} []",
        "defSwitchVector TELESCOPE_TRACK_STATE Idle {TRACK_ON,TRACK_OFF} [TRACK_OFF]",
        "defSwitchVector TELESCOPE_MOTION_NS Idle {MOTION_NORTH,MOTION_SOUTH} []",
        "defSwitchVector TELESCOPE_MOTION_WE Idle {MOTION_WEST,MOTION_EAST} []",
        "defSwitchVector TELESCOPE_SLEW_RATE Idle {1x,2x,3x,4x} [" + slew_rate_on + "]",
        "defNumberVector TARGET_EOD_COORD Idle {RA,DEC}",
        "defSwitchVector TELESCOPE_PARK Ok {PARK,UNPARK} [UNPARK]",
        "defSwitchVector TELESCOPE_PIER_SIDE Ok {PIER_WEST,PIER_EAST} [PIER_EAST]",
        "defNumberVector TELESCOPE_TIMED_GUIDE_NS Idle {TIMED_GUIDE_N=0,TIMED_GUIDE_S=0}",
        "defNumberVector TELESCOPE_TIMED_GUIDE_WE Idle {TIMED_GUIDE_W=0,TIMED_GUIDE_E=0}",
    };
}

// The steps run in this order on one connection and each starts from the state the earlier ones
// left, so moving, adding or removing one changes what later ones should expect. The park steps,
// for example, need tracking off and the unpark step after them, or the moves that follow would be
// refused.
QList<Step> dialogue(const QString& d) {
    const QString connection_defined =
        "defSwitchVector CONNECTION Ok {CONNECT,DISCONNECT} [CONNECT]";
    // A stop that lands on a moving axis first brings this update and then the motion switch going
    // Idle. An axis at rest brings only the latter, as the step that stops both axes would show if
    // it had not been preceded by a move: the expected list there has the update twice.
    const QString motion_stopped = "setNumberVector TARGET_EOD_COORD Idle";
    const QString unpark_first =
        "message [WARNING] Please unpark the mount before issuing any motion/sync commands.";
    // CONNECTION is missing here on purpose: it outlives the disconnect, and the barrier query of
    // that step and the next still needs its definition as the answer.
    const QStringList deleted = {
        "delProperty EQUATORIAL_EOD_COORD",    "delProperty TELESCOPE_ABORT_MOTION",
        "delProperty TELESCOPE_TRACK_STATE",   "delProperty TELESCOPE_MOTION_NS",
        "delProperty TELESCOPE_MOTION_WE",     "delProperty TELESCOPE_SLEW_RATE",
        "delProperty TARGET_EOD_COORD",        "delProperty TELESCOPE_PARK",
        "delProperty TELESCOPE_PIER_SIDE",     "delProperty TELESCOPE_TIMED_GUIDE_NS",
        "delProperty TELESCOPE_TIMED_GUIDE_WE"};
    // The subscribe step needs three barriers, because CONNECTION is defined three times: by the
    // query for the whole device, by the named query and by the barrier itself. The first two are
    // in the expected lines, around the burst. Steps that name an awaited line, such as park, have
    // an answer that the driver's timer finishes, which may come after the barrier. An empty
    // expected list, as for the repeated move, asserts that the server says nothing.
    return {
        {"subscribe",
         get_properties(d) + get_properties(d, "CONNECTION") + "<enableBLOB device=\"" +
             d.toUtf8() + "\">Never</enableBLOB>\n",
         QStringList{connection_defined} + definitions("Idle", "3x") +
             QStringList{connection_defined},
         {},
         3},
        {"move west",
         new_switch(d, "TELESCOPE_MOTION_WE", "MOTION_WEST=On MOTION_EAST=Off"),
         {"setSwitchVector TELESCOPE_MOTION_WE Busy [MOTION_WEST]"}},
        {"the same move again",
         new_switch(d, "TELESCOPE_MOTION_WE", "MOTION_WEST=On MOTION_EAST=Off"),
         {}},
        {"stop both axes in one write",
         new_switch(d, "TELESCOPE_MOTION_NS", "MOTION_NORTH=Off MOTION_SOUTH=Off") +
             new_switch(d, "TELESCOPE_MOTION_WE", "MOTION_WEST=Off MOTION_EAST=Off"),
         {motion_stopped, "setSwitchVector TELESCOPE_MOTION_NS Idle []", motion_stopped,
          "setSwitchVector TELESCOPE_MOTION_WE Idle []"}},
        {"tracking on",
         new_switch(d, "TELESCOPE_TRACK_STATE", "TRACK_ON=On TRACK_OFF=Off"),
         {"setSwitchVector TELESCOPE_TRACK_STATE Busy [TRACK_ON]"}},
        {"tracking on again",
         new_switch(d, "TELESCOPE_TRACK_STATE", "TRACK_ON=On TRACK_OFF=Off"),
         {"setSwitchVector TELESCOPE_TRACK_STATE Busy [TRACK_ON]"}},
        {"slowest slew rate",
         new_switch(d, "TELESCOPE_SLEW_RATE", "1x=On"),
         {"setSwitchVector TELESCOPE_SLEW_RATE Ok [1x]"}},
        {"tracking off",
         new_switch(d, "TELESCOPE_TRACK_STATE", "TRACK_ON=Off TRACK_OFF=On"),
         {"setSwitchVector TELESCOPE_TRACK_STATE Idle [TRACK_OFF]"}},
        // The simulator parks at a place of its own, a long slew away: here instead.
        {"park position here", new_switch(d, "TELESCOPE_PARK_OPTION", "PARK_CURRENT=On"), {}},
        {"park",
         new_switch(d, "TELESCOPE_PARK", "PARK=On UNPARK=Off"),
         {"setSwitchVector TELESCOPE_PARK Busy [PARK]", "setSwitchVector TELESCOPE_PARK Ok [PARK]"},
         "setSwitchVector TELESCOPE_PARK Ok [PARK]"},
        {"move west while parked",
         new_switch(d, "TELESCOPE_MOTION_WE", "MOTION_WEST=On MOTION_EAST=Off"),
         {unpark_first, "setSwitchVector TELESCOPE_MOTION_WE Idle []"}},
        {"tracking on while parked",
         new_switch(d, "TELESCOPE_TRACK_STATE", "TRACK_ON=On TRACK_OFF=Off"),
         {"message [WARNING] Telescope is Parked, Unpark before tracking.",
          "setSwitchVector TELESCOPE_TRACK_STATE Idle [TRACK_OFF]"},
         "setSwitchVector TELESCOPE_TRACK_STATE Idle [TRACK_OFF]"},
        {"unpark",
         new_switch(d, "TELESCOPE_PARK", "PARK=Off UNPARK=On"),
         {"setSwitchVector TELESCOPE_PARK Ok [UNPARK]",
          "setSwitchVector TELESCOPE_PARK Ok [UNPARK]"}},
        {"move east",
         new_switch(d, "TELESCOPE_MOTION_WE", "MOTION_WEST=Off MOTION_EAST=On"),
         {"setSwitchVector TELESCOPE_MOTION_WE Busy [MOTION_EAST]"}},
        {"the opposite way while moving",
         new_switch(d, "TELESCOPE_MOTION_WE", "MOTION_WEST=On MOTION_EAST=Off"),
         {motion_stopped, "setSwitchVector TELESCOPE_MOTION_WE Idle []"}},
        {"move south",
         new_switch(d, "TELESCOPE_MOTION_NS", "MOTION_NORTH=Off MOTION_SOUTH=On"),
         {"setSwitchVector TELESCOPE_MOTION_NS Busy [MOTION_SOUTH]"}},
        {"abort",
         new_switch(d, "TELESCOPE_ABORT_MOTION", "ABORT=On"),
         {"setSwitchVector TELESCOPE_MOTION_NS Idle []",
          "setSwitchVector TELESCOPE_ABORT_MOTION Ok []"}},
        {"no slew rate on",
         new_switch(d, "TELESCOPE_SLEW_RATE", "1x=Off"),
         {"setSwitchVector TELESCOPE_SLEW_RATE Idle [1x] msg=Error: invalid state switch for "
          "property Slew Rate (TELESCOPE_SLEW_RATE). No switch is on."}},
        {"guide pulse west",
         new_number(d, "TELESCOPE_TIMED_GUIDE_WE", "TIMED_GUIDE_W=100 TIMED_GUIDE_E=0"),
         {"setNumberVector TELESCOPE_TIMED_GUIDE_WE Busy (TIMED_GUIDE_W=100,TIMED_GUIDE_E=0)",
          "setNumberVector TELESCOPE_TIMED_GUIDE_WE Idle (TIMED_GUIDE_W=0,TIMED_GUIDE_E=0)"},
         "setNumberVector TELESCOPE_TIMED_GUIDE_WE Idle (TIMED_GUIDE_W=0,TIMED_GUIDE_E=0)"},
        {"ping", "<pingRequest uid=\"fidelity\"/>\n", {"pingReply fidelity"}},
        {"disconnect", new_switch(d, "CONNECTION", "CONNECT=Off DISCONNECT=On"),
         QStringList{"setSwitchVector CONNECTION Idle [DISCONNECT]"} + deleted},
        {"named query for a deleted property",
         get_properties(d, "TELESCOPE_MOTION_NS"),
         {"defSwitchVector TELESCOPE_MOTION_NS Idle {MOTION_NORTH,MOTION_SOUTH} []"}},
        {"connect", new_switch(d, "CONNECTION", "CONNECT=On DISCONNECT=Off"),
         QStringList{"setSwitchVector CONNECTION Ok [CONNECT]"} + definitions("Ok", "1x") +
             QStringList{"setSwitchVector TELESCOPE_PARK Ok [UNPARK]"}},
    };
}

// The dialogue's transcript against the server on `port`: per step, a line with its label
// and then what it got.
QStringList run_dialogue(int port, const QString& device) {
    RawIndiSession session;
    // A failure is returned as a transcript of its own, which cannot equal the expected one.
    if (!session.open(port))
        return {"cannot connect"};
    QStringList transcript;
    for (const Step& step : dialogue(device)) {
        transcript << "## " + step.label;
        // The query goes out behind the command on the same connection, so its answer comes behind
        // whatever the command brought at once. Without it a step that expects silence could end
        // only by timing out.
        if (!session.write(step.command + get_properties(device, "CONNECTION"))) {
            transcript << "write failed";
            break;
        }
        // Both conditions are tracked apart, since the awaited line can come before or after the
        // barrier. A step without such a line starts with async_seen true and ends at the barrier.
        int barriers_left = step.barriers;
        bool async_seen = step.async_until.isEmpty();
        QList<IndiElement> read;
        const bool complete = session.read_until(
            [&](const IndiElement& element) {
                // Each CONNECTION definition counts the barriers down, and only the one that
                // reaches 0 is kept out of the transcript. With 3 barriers, the first two leave 2
                // and 1 and fall through to be recorded, and the third ends the step. The test for
                // more than 0 stops the count there while a late asynchronous line is still
                // awaited.
                if (element.kind == QLatin1String("defSwitchVector") &&
                    element.name() == QLatin1String("CONNECTION") && barriers_left > 0 &&
                    --barriers_left == 0)
                    return async_seen;
                if (comparable(element))
                    transcript << summary(element);
                // Noted after the line was recorded, so the awaited line is itself part of the
                // transcript, and it must also stand in the step's expected list.
                async_seen = async_seen || summary(element) == step.async_until;
                return barriers_left == 0 && async_seen;
            },
            &read, READ_LIMIT_MS);
        // The dialogue ends at the first step that fails, as later steps build on its state. The
        // marker stands where the answer broke off, and the lines read before it are kept.
        if (!complete) {
            transcript << "no end of answer";
            break;
        }
    }
    return transcript;
}

QStringList expected_transcript(const QString& device) {
    QStringList transcript;
    // Has to lay the lines out just as run_dialogue() does, a heading and then the answers,
    // because the two lists are compared whole.
    for (const Step& step : dialogue(device))
        transcript << "## " + step.label << step.expected;
    return transcript;
}

// Line by line, with the first list's lines marked '<' and the second's '>' where they differ.
QString differences(const QStringList& first, const QStringList& second) {
    QString text;
    // Lines are paired by position and not aligned, so one additional line makes all that follow
    // it likely to show as different: the first marked pair is the one to look at. The shorter
    // list is filled up: {a, b} against {a} gives "  a", then "< b" and "> (none)".
    for (int i = 0; i < std::max(first.size(), second.size()); ++i) {
        const QString a = first.value(i, "(none)");
        const QString b = second.value(i, "(none)");
        text += a == b ? "  " + a + '\n' : "< " + a + "\n> " + b + '\n';
    }
    return text;
}

bool real_server_available() {
    return IndiSimulator::missing_tools().isEmpty();
}

// A macro and not a function, because QFAIL and QSKIP return from the function they stand in, and
// that has to be the test itself. With the variable set to 1, QFAIL returns before QSKIP is
// reached, so a missing server fails the run.
#define REQUIRE_REAL_SERVER()                                                                      \
    do {                                                                                           \
        if (!real_server_available()) {                                                            \
            if (qEnvironmentVariableIntValue("CORVALEN_REQUIRE_ALL") == 1)                         \
                QFAIL(qPrintable(IndiSimulator::missing_tools()));                                 \
            QSKIP(qPrintable(IndiSimulator::missing_tools()));                                     \
        }                                                                                          \
    } while (false)

// ---- Several clients: who hears what --------------------------------------------------

// Clients of one server with the subscriptions indiserver tells apart.
const QStringList CLIENTS = {"A device", "B one property", "C another device first",
                             "D every device"};

// Reads what `session` has been sent up to the element `last` matches, that one left out,
// onto `transcript`; false when it does not come.
bool transcribe_until(RawIndiSession* session, const std::function<bool(const IndiElement&)>& last,
                      QStringList* transcript) {
    // Unlike run_dialogue(), this collects first and transcribes afterwards. If the end does not
    // come, the elements that were read are not transcribed, only the marker is.
    QList<IndiElement> read;
    if (!session->read_until(last, &read, READ_LIMIT_MS)) {
        *transcript << "no end of answer";
        return false;
    }
    // The matched element is the last one read. It belongs to the barrier and not to the answer.
    read.removeLast();
    for (const IndiElement& element : read) {
        // The barriers' own traces (their echoes and error messages) are left out.
        const QString line = summary(element);
        // The barrier in run_routing() works with a broken abort command, so lines that mention
        // that property are its traces, except the definitions, which answer a subscription. The
        // line is searched as text because an error message names the property only in its words.
        if (comparable(element) && (element.kind.startsWith(QLatin1String("def")) ||
                                    !line.contains(QLatin1String("TELESCOPE_ABORT_MOTION"))))
            *transcript << line;
    }
    return true;
}

// Each client's transcript of a dialogue in which four clients subscribe in four ways and
// then command the mount in turn.
QList<QStringList> run_routing(int port, const QString& device) {
    // The position in this array is the client's number in the steps, in the transcripts and in
    // CLIENTS.
    std::array<RawIndiSession, 4> sessions;
    QList<QStringList> transcripts;
    for (RawIndiSession& session : sessions) {
        transcripts << QStringList();
        if (!session.open(port))
            return {{"cannot connect"}};
    }
    // Counted up by each barrier so that no ping carries the uid of an earlier one; a late reply
    // could otherwise end the wrong read.
    int round = 0;
    // Everything the driver wrote for the commands so far has reached every client: the
    // driver's complaint about the first client's unreadable abort comes back to it, then
    // each other client's ping is answered behind what the server queued for it.
    const auto barrier = [&] {
        ++round;
        // The abort command's member has a value the driver cannot read, so the mount is left
        // alone and a complaint comes back. It is the driver that complains, not the server, which
        // proves that the driver has worked through what was sent before. This is matched word for
        // word.
        const QString done =
            "[ERROR] TELESCOPE_ABORT_MOTION: newSwitchVector with no valid members";
        // Client 0 can hear the complaint only once it has subscribed to the whole device, so its
        // subscription must stay the first step.
        if (!sessions[0].write(new_switch(device, "TELESCOPE_ABORT_MOTION", "ABORT=unreadable")) ||
            !transcribe_until(
                &sessions[0],
                [&](const IndiElement& element) {
                    return element.attribute(QStringLiteral("message")) == done;
                },
                &transcripts[0]))
            return false;
        for (int i = 1; i < 4; ++i) {
            // Client 2 in round 3 pings with "2-3". The server answers a ping itself, behind what
            // it has already queued for that client.
            const QString uid = QStringLiteral("%1-%2").arg(i).arg(round);
            if (!sessions[i].write("<pingRequest uid=\"" + uid.toUtf8() + "\"/>\n") ||
                !transcribe_until(
                    &sessions[i],
                    [&](const IndiElement& element) {
                        return element.kind == QLatin1String("pingReply") &&
                               element.attribute(QStringLiteral("uid")) == uid;
                    },
                    &transcripts[i]))
                return false;
        }
        return true;
    };
    // The steps build on each other: the four subscriptions come first, and B's stop needs A's
    // move before it. Between them the commands show who hears an echo, an update and an error
    // message.
    const struct {
        const char* label;
        int client;
        QByteArray command;
    } steps[] = {
        {"A subscribes to the mount", 0, get_properties(device)},
        {"B subscribes to one property", 1, get_properties(device, "TELESCOPE_MOTION_WE")},
        {"C names another device, then none", 2, get_properties("Nobody") + get_properties({})},
        {"D subscribes to every device", 3, get_properties({})},
        {"A moves west", 0,
         new_switch(device, "TELESCOPE_MOTION_WE", "MOTION_WEST=On MOTION_EAST=Off")},
        {"B stops", 1,
         new_switch(device, "TELESCOPE_MOTION_WE", "MOTION_WEST=Off MOTION_EAST=Off")},
        {"A turns tracking on", 0,
         new_switch(device, "TELESCOPE_TRACK_STATE", "TRACK_ON=On TRACK_OFF=Off")},
        {"B sends a switch the driver cannot read", 1,
         new_switch(device, "TELESCOPE_MOTION_WE", "MOTION_WEST=Maybe")},
    };
    for (const auto& step : steps) {
        // All four transcripts get the heading, also those of clients that hear nothing, so that
        // step_of() can cut the same step out of each.
        for (QStringList& transcript : transcripts)
            transcript << QStringLiteral("## ") + step.label;
        // The server has read the command once it answers the ping behind it: the barrier
        // cannot overtake it on another connection.
        const QString uid = QStringLiteral("step-%1").arg(round);
        // The ping is in the same write as the command. Its uid uses the round before the barrier
        // raises it, so the steps count from "step-0". Answers the driver gives only after this
        // reply are picked up by the barrier, still under the same heading.
        if (!sessions[step.client].write(step.command + "<pingRequest uid=\"" + uid.toUtf8() +
                                         "\"/>\n") ||
            !transcribe_until(
                &sessions[step.client],
                [&](const IndiElement& element) {
                    return element.kind == QLatin1String("pingReply") &&
                           element.attribute(QStringLiteral("uid")) == uid;
                },
                &transcripts[step.client]) ||
            !barrier())
            break;
    }
    return transcripts;
}

// The lines of one step of a transcript.
QStringList step_of(const QStringList& transcript, const QString& label) {
    // A label that is not found gives -1 and then an empty list, the same result as for a step in
    // which the client heard nothing.
    const int start = transcript.indexOf("## " + label);
    QStringList lines;
    for (int i = start + 1; start >= 0 && i < transcript.size() && !transcript[i].startsWith("## ");
         ++i)
        lines << transcript[i];
    return lines;
}

// Starts the real server and waits for its driver's first poll, which publishes the pier
// side that the stand-in has from the start.
#define START_SIMULATOR(simulator)                                                                 \
    do {                                                                                           \
        QString error;                                                                             \
        QVERIFY2((simulator).start(&error), qPrintable(error));                                    \
        QTRY_COMPARE_WITH_TIMEOUT((simulator).get("TELESCOPE_PIER_SIDE.PIER_EAST"),                \
                                  QStringLiteral("On"), READ_LIMIT_MS);                            \
    } while (false)

// ---- Sessions for the fault controls ----------------------------------------------------

bool is_element(const IndiElement& element, const QString& kind, const QString& name) {
    // Compares the kind exactly, where comparable() goes by its beginning: "setSwitchVector" does
    // not match a number vector.
    return element.kind == kind && element.name() == name;
}

// A session to the fake server subscribed to its mount, with the first burst read.
bool open_session(RawIndiSession* session, const FakeMountServer& server) {
    // Two queries are written, so CONNECTION is defined twice, and the second definition marks the
    // end of the burst. Reading up to it matters: answers_before_barrier() stops at the next
    // CONNECTION definition it sees, and one left over from here would end it too early.
    const QString mount = server.mount();
    QList<IndiElement> read;
    int connection_definitions = 0;
    return session->open(server.port()) &&
           session->write(get_properties(mount) + get_properties(mount, "CONNECTION")) &&
           session->read_until(
               [&](const IndiElement& element) {
                   return is_element(element, "defSwitchVector", "CONNECTION") &&
                          ++connection_definitions == 2;
               },
               &read, READ_LIMIT_MS);
}

// Writes `command` and reads until the driver's update of `property` arrives; its summary.
QString command_and_answer(RawIndiSession* session, const QByteArray& command,
                           const QString& property) {
    // Passes over whatever comes before the update, such as the new target ahead of a stop's
    // answer, and leaves what follows it unread. Only switch vectors match, so a number property
    // would run into the time limit.
    QList<IndiElement> read;
    if (!session->write(command) || !session->read_until(
                                        [&](const IndiElement& element) {
                                            return is_element(element, "setSwitchVector", property);
                                        },
                                        &read, READ_LIMIT_MS))
        return QStringLiteral("no answer");
    return summary(read.last());
}

// What arrives before the answer to a query for CONNECTION: everything the server wrote
// for the commands written before it.
QStringList answers_before_barrier(RawIndiSession* session, const QByteArray& command,
                                   const QString& mount) {
    // The first CONNECTION definition ends the read, so the command must not ask for that property
    // and no earlier answer to such a query may be waiting. An empty list then means that the
    // server kept silent, and an empty command checks that nothing else was on its way.
    QList<IndiElement> read;
    if (!session->write(command + get_properties(mount, "CONNECTION")) ||
        !session->read_until(
            [](const IndiElement& element) {
                return is_element(element, "defSwitchVector", "CONNECTION");
            },
            &read, READ_LIMIT_MS))
        return {"no end of answer"};
    read.removeLast();
    QStringList lines;
    for (const IndiElement& element : read) {
        if (comparable(element))
            lines << summary(element);
    }
    return lines;
}

// Summaries of everything read up to the element `last` matches, that one included.
QStringList read_summaries(RawIndiSession* session,
                           const std::function<bool(const IndiElement&)>& last) {
    // Not filtered by comparable(), so polled coordinates and plain messages appear too; callers
    // pick out the lines they want. After a timeout the marker is the last line, which makes a
    // caller's check of last() fail.
    QList<IndiElement> read;
    QStringList lines;
    const bool complete = session->read_until(last, &read, READ_LIMIT_MS);
    for (const IndiElement& element : read)
        lines << summary(element);
    return complete ? lines : lines << "no end of answer";
}

// The definition of `property` that a query brings back.
IndiElement queried_definition(RawIndiSession* session, const QString& device,
                               const QString& property) {
    // Accepts a definition of any vector type and skips other traffic. On failure it returns an
    // empty element, which shows up in the caller's comparison.
    QList<IndiElement> read;
    if (!session->write(get_properties(device, property)) ||
        !session->read_until(
            [&](const IndiElement& element) {
                return element.kind.startsWith(QLatin1String("def")) && element.name() == property;
            },
            &read, READ_LIMIT_MS))
        return {};
    return read.last();
}

bool connection_refused(int port) {
    // True for any failure to open, not just a refusal. When it succeeds, the probe has been a
    // connection of its own to the server.
    RawIndiSession probe;
    return !probe.open(port);
}

} // namespace

// Each test builds the servers, sessions or parsers it needs, so nothing carries over between them
// and they can be run one at a time. Qt Test finds them as private slots and runs them in the
// order declared here.
class FakeMountServerTest : public QObject {
    Q_OBJECT

private slots:
    void answers_like_the_simulator();
    void routes_to_clients_like_indiserver();
    void stalled_connections_freeze_while_new_ones_work();
    void restart_closes_everything_and_reopens_the_same_port();
    // Qt Test pairs a slot ending in _data with the one of the same name without it: this one
    // fills the table, and the other runs once for each row.
    void lost_stops_leave_the_mount_moving_until_the_abort_data();
    void lost_stops_leave_the_mount_moving_until_the_abort();
    void other_drivers_answer_stops_their_own_way_data();
    void other_drivers_answer_stops_their_own_way();
    void one_shot_connections_are_acted_on_then_closed();
    void controls_speak_as_another_client_and_as_the_driver();
    void parser_hands_out_each_element_at_any_split();
};

void FakeMountServerTest::answers_like_the_simulator() {
    REQUIRE_REAL_SERVER();
    IndiSimulator simulator;
    START_SIMULATOR(simulator);
    const QStringList real = run_dialogue(simulator.port(), SIMULATOR);
    simulator.stop();

    FakeMountServer fake(SIMULATOR);
    const QStringList stand_in = run_dialogue(fake.port(), SIMULATOR);

    // The script is the third party in the comparison. It catches the case in which both servers
    // agree but no longer show what a step was written for, for instance when a move is refused by
    // both.
    const QStringList expected = expected_transcript(SIMULATOR);
    // Differences are printed before anything is verified, because the first QVERIFY that fails
    // leaves the test and would hide the other comparison.
    if (real != expected)
        qWarning().noquote() << "real server ('<') against the dialogue's intent ('>'):\n"
                             << differences(real, expected);
    if (stand_in != real)
        qWarning().noquote() << "real server ('<') against the stand-in ('>'):\n"
                             << differences(real, stand_in);
    QVERIFY(real == expected);
    QVERIFY(stand_in == real);
}

void FakeMountServerTest::routes_to_clients_like_indiserver() {
    REQUIRE_REAL_SERVER();
    IndiSimulator simulator;
    START_SIMULATOR(simulator);
    const QList<QStringList> real = run_routing(simulator.port(), SIMULATOR);
    simulator.stop();

    FakeMountServer fake(SIMULATOR);
    const QList<QStringList> stand_in = run_routing(fake.port(), SIMULATOR);

    // Guards the indexing below: a run that could not connect returns a single transcript instead
    // of four.
    QCOMPARE(stand_in.size(), real.size());
    // Collected over the loop so that the differences of all clients are printed before the test
    // fails.
    bool same = true;
    for (int i = 0; i < real.size(); ++i) {
        if (stand_in[i] == real[i])
            continue;
        same = false;
        qWarning().noquote() << "client" << CLIENTS.value(i)
                             << ": real server ('<') against the stand-in ('>'):\n"
                             << differences(real[i], stand_in[i]);
    }
    QVERIFY(same);

    // What the dialogue is there to show, read off the real server's transcripts.
    const QString west_set = "setSwitchVector TELESCOPE_MOTION_WE Busy [MOTION_WEST]";
    const QString west_echo = "newSwitchVector TELESCOPE_MOTION_WE [MOTION_WEST]";
    // The sender gets only the driver's update. The others that follow the property get the
    // command as an echo first, and then the update.
    QCOMPARE(step_of(real[0], "A moves west"), QStringList{west_set});
    QCOMPARE(step_of(real[1], "A moves west"), QStringList({west_echo, west_set}));
    QCOMPARE(step_of(real[3], "A moves west"), QStringList({west_echo, west_set}));
    // B hears only its property: not the stop's new target, not tracking.
    QCOMPARE(step_of(real[1], "B stops"),
             QStringList("setSwitchVector TELESCOPE_MOTION_WE Idle []"));
    QCOMPARE(step_of(real[1], "A turns tracking on"), QStringList());
    // Driver messages go to the clients of the whole device.
    const QStringList unreadable = {
        "newSwitchVector TELESCOPE_MOTION_WE []",
        "message [ERROR] TELESCOPE_MOTION_WE: must be On or Off: Maybe",
        "message [ERROR] TELESCOPE_MOTION_WE: newSwitchVector with no valid members"};
    // A, which only listens, gets the echo and both complaints, while B, whose command caused
    // them, gets nothing: it asked for one property, not for the device. The echo reads "[]"
    // because Maybe is not On.
    QCOMPARE(step_of(real[0], "B sends a switch the driver cannot read"), unreadable);
    QCOMPARE(step_of(real[1], "B sends a switch the driver cannot read"), QStringList());
    // Having named a device, C is not opened to all by a getProperties without one.
    for (const QString& line : real[2])
        QVERIFY2(line.startsWith("## ") || line.startsWith("pingReply"), qPrintable(line));
}

void FakeMountServerTest::stalled_connections_freeze_while_new_ones_work() {
    FakeMountServer server;
    const QString mount = server.mount();
    RawIndiSession frozen;
    QVERIFY(open_session(&frozen, server));

    server.stall_existing_connections();
    // The write succeeds although the server is not reading: the bytes wait in the socket's
    // buffers until the connection is thawed.
    QVERIFY(
        frozen.write(new_switch(mount, "TELESCOPE_MOTION_WE", "MOTION_WEST=On MOTION_EAST=Off")));

    // A new connection works while the old one is frozen, and hears nothing of it.
    RawIndiSession fresh;
    QVERIFY(open_session(&fresh, server));
    QCOMPARE(command_and_answer(
                 &fresh, new_switch(mount, "TELESCOPE_TRACK_STATE", "TRACK_ON=On TRACK_OFF=Off"),
                 "TELESCOPE_TRACK_STATE"),
             QStringLiteral("setSwitchVector TELESCOPE_TRACK_STATE Busy [TRACK_ON]"));
    // An empty command, so only the barrier is written: nothing else has come for this client,
    // least of all an echo of the frozen one's move.
    QCOMPARE(answers_before_barrier(&fresh, {}, mount), QStringList());
    // Connections are numbered from 0 in the order they were made, so 0 is the frozen one. Its
    // first queries are in the record, hence the check on the kind.
    const QList<FakeMountServer::Received> received = server.received();
    QVERIFY(std::none_of(received.begin(), received.end(), [](const auto& element) {
        return element.connection == 0 && element.kind == QLatin1String("newSwitchVector");
    }));
    QVERIFY(!server.moving());

    // Thawed, the old connection's command is read and applied, and it gets everything the
    // server kept for it meanwhile, in order.
    server.unstall();
    QList<IndiElement> read;
    QVERIFY(frozen.read_until(
        [](const IndiElement& element) {
            return is_element(element, "setSwitchVector", "TELESCOPE_MOTION_WE");
        },
        &read, READ_LIMIT_MS));
    QStringList answers;
    for (const IndiElement& element : read) {
        // Only updates are kept, because the frozen client also gets the other client's tracking
        // command as an echo, which comparable() would let through.
        if (element.kind.startsWith(QLatin1String("set")) && comparable(element))
            answers << summary(element);
    }
    QCOMPARE(answers, QStringList({"setSwitchVector TELESCOPE_TRACK_STATE Busy [TRACK_ON]",
                                   "setSwitchVector TELESCOPE_MOTION_WE Busy [MOTION_WEST]"}));
    QVERIFY(server.moving());
}

void FakeMountServerTest::restart_closes_everything_and_reopens_the_same_port() {
    FakeMountServer server;
    const QString mount = server.mount();
    const int port = server.port();
    RawIndiSession before;
    QVERIFY(open_session(&before, server));
    // The mount is set moving so that the restart has something to lose; otherwise the checks for
    // a mount at rest below would prove nothing.
    QCOMPARE(command_and_answer(
                 &before,
                 new_switch(mount, "TELESCOPE_MOTION_NS", "MOTION_NORTH=On MOTION_SOUTH=Off"),
                 "TELESCOPE_MOTION_NS"),
             QStringLiteral("setSwitchVector TELESCOPE_MOTION_NS Busy [MOTION_NORTH]"));
    QCOMPARE(server.open_sessions(), 1);

    // The refusal has to last long enough for the next checks to run within it, and be shorter
    // than the READ_LIMIT_MS given to the wait for the port to come back.
    server.close_all_and_refuse_for(3000);
    QVERIFY(before.read_to_end(READ_LIMIT_MS));
    QVERIFY(connection_refused(port));
    QCOMPARE(server.open_sessions(), 0);

    QVERIFY(server.wait_for([&] { return !connection_refused(port); }, READ_LIMIT_MS));
    QCOMPARE(server.port(), port);
    // The restarted driver is at rest and defines its properties for the new client.
    QVERIFY(!server.moving());
    RawIndiSession after;
    QVERIFY(open_session(&after, server));
    // The definition is Idle with no switch on, although the mount was moving north before the
    // restart.
    QCOMPARE(
        answers_before_barrier(&after, get_properties(mount, "TELESCOPE_MOTION_NS"), mount),
        QStringList("defSwitchVector TELESCOPE_MOTION_NS Idle {MOTION_NORTH,MOTION_SOUTH} []"));
}

void FakeMountServerTest::lost_stops_leave_the_mount_moving_until_the_abort_data() {
    QTest::addColumn<bool>("ignore");
    QTest::addColumn<QStringList>("second_stop");
    // With stops ignored, the second one brings no answer either and only the abort ends the
    // motion. With one swallowed, the second stop lands and is answered in the usual two lines.
    QTest::newRow("ignored stops") << true << QStringList();
    QTest::newRow("one stop swallowed")
        << false
        << QStringList({"setNumberVector TARGET_EOD_COORD Idle",
                        "setSwitchVector TELESCOPE_MOTION_WE Idle []"});
}

void FakeMountServerTest::lost_stops_leave_the_mount_moving_until_the_abort() {
    QFETCH(bool, ignore);
    QFETCH(QStringList, second_stop);
    FakeMountServer server;
    const QString mount = server.mount();
    // Set before the session opens. The move west that comes first is answered in both rows, so it
    // does not use up the one stop to be swallowed.
    if (ignore)
        server.ignore_stops(true);
    else
        server.swallow_next_stops(1);
    RawIndiSession session;
    QVERIFY(open_session(&session, server));
    QCOMPARE(command_and_answer(
                 &session,
                 new_switch(mount, "TELESCOPE_MOTION_WE", "MOTION_WEST=On MOTION_EAST=Off"),
                 "TELESCOPE_MOTION_WE"),
             QStringLiteral("setSwitchVector TELESCOPE_MOTION_WE Busy [MOTION_WEST]"));

    const QByteArray stop =
        new_switch(mount, "TELESCOPE_MOTION_WE", "MOTION_WEST=Off MOTION_EAST=Off");
    // The first stop is lost in both rows: no answer at all, not even an error, which is what a
    // client has to cope with.
    QCOMPARE(answers_before_barrier(&session, stop, mount), QStringList());
    QVERIFY(server.moving());
    const double stopped_at = server.position().first;
    // Looks at the position as well as the moving flag, so the axis must really go on turning
    // after the lost stop.
    QVERIFY(server.wait_for([&] { return server.position().first != stopped_at; }, READ_LIMIT_MS));
    QCOMPARE(answers_before_barrier(&session, stop, mount), second_stop);

    if (ignore) {
        QCOMPARE(answers_before_barrier(
                     &session, new_switch(mount, "TELESCOPE_ABORT_MOTION", "ABORT=On"), mount),
                 QStringList({"setSwitchVector TELESCOPE_MOTION_WE Idle []",
                              "setSwitchVector TELESCOPE_ABORT_MOTION Ok []"}));
    }
    QVERIFY(!server.moving());
}

namespace {

// A command of the dialogue below and what the driver answers to it.
struct StopDialogueStep {
    // A key into the table of commands in the test that runs the dialogue, which fails on a name
    // it does not know.
    QString command; // "NS off", "WE off", "WE west", "abort"
    QStringList answers;
};
using StopDialogue = QList<StopDialogueStep>;

} // namespace

// Needed for columns of these types in a test table. The macro specialises a Qt template and so
// has to stand outside the unnamed namespace, which is closed above for that reason, and ahead of
// the first use in addColumn.
Q_DECLARE_METATYPE(TelescopeModel::StopAnswer)
Q_DECLARE_METATYPE(StopDialogue)

void FakeMountServerTest::other_drivers_answer_stops_their_own_way_data() {
    QTest::addColumn<TelescopeModel::StopAnswer>("answer");
    QTest::addColumn<StopDialogue>("dialogue");
    QTest::addColumn<bool>("moving_at_the_end");

    // As Debian's indi_ioptronv3_telescope and indi_pmc8_telescope (1.9.9) answer in their
    // simulation, the Alert's switches being the client's request as the base class wrote it.
    const QString target = "setNumberVector TARGET_EOD_COORD Idle";
    const QString west = "setSwitchVector TELESCOPE_MOTION_WE Busy [MOTION_WEST]";
    // The refused stop leaves the axis turning, and so does the refused abort, so the last move
    // west is answered as usual and the mount is moving at the end.
    QTest::newRow("iOptronV3: every stop and abort refused, the mount moving on")
        << TelescopeModel::StopAnswer::RefusesEvery
        << StopDialogue{{"NS off",
                         {"message [ERROR] Error stopping N/S motion.",
                          "setSwitchVector TELESCOPE_MOTION_NS Alert []"}},
                        {"WE west", {west}},
                        {"WE off",
                         {"message [ERROR] Error stopping W/E motion.",
                          "setSwitchVector TELESCOPE_MOTION_WE Alert []"}},
                        {"abort", {"setSwitchVector TELESCOPE_ABORT_MOTION Alert []"}},
                        {"WE west", {west}}}
        << true;
    // The same command gets two answers, depending on the axis. Stopping N/S brings an Alert
    // before and during the move west, as that axis is at rest both times. The first W/E stop
    // lands, and the second finds the axis at rest and gets an Alert as well.
    QTest::newRow("PMC8: Alert for a stop of an axis at rest, the moving one stops")
        << TelescopeModel::StopAnswer::AlertAtRest
        << StopDialogue{{"NS off", {"setSwitchVector TELESCOPE_MOTION_NS Alert []"}},
                        {"WE west", {west}},
                        {"NS off", {"setSwitchVector TELESCOPE_MOTION_NS Alert []"}},
                        {"WE off", {target, "setSwitchVector TELESCOPE_MOTION_WE Idle []"}},
                        {"WE off", {"setSwitchVector TELESCOPE_MOTION_WE Alert []"}}}
        << false;
}

void FakeMountServerTest::other_drivers_answer_stops_their_own_way() {
    QFETCH(TelescopeModel::StopAnswer, answer);
    QFETCH(StopDialogue, dialogue);
    QFETCH(bool, moving_at_the_end);

    FakeMountServer server;
    const QString mount = server.mount();
    server.set_stop_answer(answer);
    RawIndiSession session;
    QVERIFY(open_session(&session, server));
    const QMap<QString, QByteArray> commands = {
        {"NS off", new_switch(mount, "TELESCOPE_MOTION_NS", "MOTION_NORTH=Off MOTION_SOUTH=Off")},
        {"WE off", new_switch(mount, "TELESCOPE_MOTION_WE", "MOTION_WEST=Off MOTION_EAST=Off")},
        {"WE west", new_switch(mount, "TELESCOPE_MOTION_WE", "MOTION_WEST=On MOTION_EAST=Off")},
        {"abort", new_switch(mount, "TELESCOPE_ABORT_MOTION", "ABORT=On")}};
    for (const StopDialogueStep& step : dialogue) {
        // Without this check a misspelt name would send an empty command, and a step that expects
        // no answer would pass.
        QVERIFY(commands.contains(step.command));
        QCOMPARE(answers_before_barrier(&session, commands.value(step.command), mount),
                 step.answers);
    }
    QCOMPARE(server.moving(), moving_at_the_end);
    if (moving_at_the_end) {
        // Moving it is: the axis goes on turning, whatever the switches say.
        const double ra = server.position().first;
        QVERIFY(server.wait_for([&] { return server.position().first != ra; }, READ_LIMIT_MS));
    }
}

void FakeMountServerTest::one_shot_connections_are_acted_on_then_closed() {
    FakeMountServer server;
    const QString mount = server.mount();

    // The old way of sending a command: write it, end the stream, wait for the close.
    RawIndiSession one_shot;
    QVERIFY(one_shot.open(server.port()));
    QVERIFY(
        one_shot.write(new_switch(mount, "TELESCOPE_MOTION_WE", "MOTION_WEST=On MOTION_EAST=Off")));
    // Closes only the sending side: the server reads the end of the stream behind the command,
    // while its answers can still come in until it closes.
    QCOMPARE(::shutdown(one_shot.fd(), SHUT_WR), 0);
    QVERIFY(one_shot.read_to_end(READ_LIMIT_MS));
    QVERIFY(server.moving());
    // Waited for and not compared at once, since the client can see the end of the stream before
    // the server has counted the close.
    QVERIFY(server.wait_for([&] { return server.closed_in_order() == 1; }, READ_LIMIT_MS));

    // A client that gives up on its connection resets it.
    {
        ScopedFd abandoned(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        const sockaddr_in address = loopback_address(server.port());
        QCOMPARE(
            ::connect(abandoned.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address),
            0);
        // The count is 2 because the one-shot connection was the first. The reset has to wait for
        // the accept: a connection reset while still in the queue might not reach the server as
        // one that was accepted and then broken.
        QVERIFY(server.wait_for([&] { return server.accepted_count() == 2; }, READ_LIMIT_MS));
        // Lingering switched on with a time of 0 makes close() send a reset instead of the orderly
        // end. The close happens as `abandoned` leaves this block.
        const linger reset_on_close{1, 0};
        ::setsockopt(abandoned.get(), SOL_SOCKET, SO_LINGER, &reset_on_close,
                     sizeof reset_on_close);
    }
    QVERIFY(server.wait_for([&] { return server.closed_with_reset() == 1; }, READ_LIMIT_MS));
    // The reset is counted on its own and leaves the count of orderly ends as it was.
    QCOMPARE(server.closed_in_order(), 1);
}

void FakeMountServerTest::controls_speak_as_another_client_and_as_the_driver() {
    FakeMountServer server;
    const QString mount = server.mount();
    server.add_other_device("CCD Simulator");
    QCOMPARE(server.devices(), QStringList({mount, "CCD Simulator"}));
    RawIndiSession session;
    QVERIFY(open_session(&session, server));
    const auto update_of = [](const QString& property) {
        // The property is captured by value because the matcher is used after this call has
        // returned.
        return [property](const IndiElement& element) {
            return element.kind.startsWith(QLatin1String("set")) && element.name() == property;
        };
    };

    // Another client's command reaches this one as the server passes it on, then the
    // driver's answer.
    server.set_tracking(true);
    QCOMPARE(read_summaries(&session, update_of("TELESCOPE_TRACK_STATE")),
             QStringList({"newSwitchVector TELESCOPE_TRACK_STATE [TRACK_ON]",
                          "setSwitchVector TELESCOPE_TRACK_STATE Busy [TRACK_ON]"}));
    QVERIFY(server.tracking());

    // What the driver does on its own, and raw bytes, keep their order behind a delay.
    server.delay_replies(200);
    server.begin_goto();
    server.push_raw("<message device=\"" + mount.toUtf8() + "\" message=\"raw\"/>\n");
    server.set_pier_side(FakeMountServer::PierSide::West);
    server.send_message("[WARNING] from the driver");
    QStringList lines = read_summaries(&session, [](const IndiElement& element) {
        return element.attribute("message") == QLatin1String("[WARNING] from the driver");
    });
    // read_summaries() hands over everything, so the polling and tracking updates that come in
    // between are dropped here. The raw message carries no [WARNING] and is there only because
    // comparable() was not applied.
    lines = lines.filter(QRegularExpression("^(setNumberVector EQUATORIAL_EOD_COORD Busy|"
                                            "setSwitchVector TELESCOPE_PIER|message raw|"
                                            "message \\[WARNING)"));
    QCOMPARE(lines, QStringList({"setNumberVector EQUATORIAL_EOD_COORD Busy", "message raw",
                                 "setSwitchVector TELESCOPE_PIER_SIDE Ok [PIER_WEST]",
                                 "message [WARNING] from the driver"}));
    server.delay_replies(0);
    // While the goto runs the driver's timer turns the tracking switch off (the base
    // class's NewRaDec); at its end the mount tracks again.
    server.end_goto();
    const QStringList after_goto = read_summaries(&session, update_of("EQUATORIAL_EOD_COORD"));
    // How many updates come before these two depends on the timer, so only the end is compared:
    // tracking comes back before the coordinates go to Ok.
    QCOMPARE(after_goto.mid(after_goto.size() - 2),
             QStringList({"setSwitchVector TELESCOPE_TRACK_STATE Busy [TRACK_ON]",
                          "setNumberVector EQUATORIAL_EOD_COORD Ok"}));

    // Definitions carry what the test set, escaped on the way and read back as set.
    const QString html = "<b>Guide</b> & \"slow\"";
    server.relabel("TELESCOPE_SLEW_RATE", "1x", html);
    const IndiElement relabelled = queried_definition(&session, mount, "TELESCOPE_SLEW_RATE");
    QCOMPARE(relabelled.children.value(0).attribute("label"), html);
    // The last argument is an index into the new names, so 1 puts FAST on.
    server.set_slew_rates({"SLOW", "FAST"}, {"Slow", "Fast"}, 1);
    QCOMPARE(summary(queried_definition(&session, mount, "TELESCOPE_SLEW_RATE")),
             QStringLiteral("defSwitchVector TELESCOPE_SLEW_RATE Idle {SLOW,FAST} [FAST]"));
    server.set_slew_rate(0);
    QCOMPARE(read_summaries(&session, update_of("TELESCOPE_SLEW_RATE")).last(),
             QStringLiteral("setSwitchVector TELESCOPE_SLEW_RATE Ok [SLOW]"));
    QCOMPARE(server.slew_rate_index(), 0);
    // The given XML is sent in place of the definition the server would build. It has no members,
    // which the summary shows as "{} []", and its Alert state proves where it came from.
    server.set_definition_override("TELESCOPE_SLEW_RATE",
                                   "<defSwitchVector device=\"" + mount.toUtf8() +
                                       "\" name=\"TELESCOPE_SLEW_RATE\" state=\"Alert\"/>\n");
    QCOMPARE(summary(queried_definition(&session, mount, "TELESCOPE_SLEW_RATE")),
             QStringLiteral("defSwitchVector TELESCOPE_SLEW_RATE Alert {} []"));

    // A client of every device hears the other device define itself.
    RawIndiSession everything;
    QVERIFY(everything.open(server.port()));
    QVERIFY(everything.write(get_properties({})));
    QList<IndiElement> read;
    // Reads on to a property that the other device defines after its CONNECTION, so both are in
    // `read` by then, mixed with the definitions of the mount.
    QVERIFY(everything.read_until(
        [](const IndiElement& element) {
            return element.device() == QLatin1String("CCD Simulator") &&
                   element.name() == QLatin1String("POLLING_PERIOD");
        },
        &read, READ_LIMIT_MS));
    QVERIFY(std::any_of(read.begin(), read.end(), [](const IndiElement& element) {
        return element.device() == QLatin1String("CCD Simulator") &&
               summary(element) ==
                   QLatin1String(
                       "defSwitchVector CONNECTION Idle {CONNECT,DISCONNECT} [DISCONNECT]");
    }));
}

void FakeMountServerTest::parser_hands_out_each_element_at_any_split() {
    // Three elements in a row without a root around them, as on a real connection. The first two
    // end in a line feed and the last does not, which the checks on the completion points below
    // make use of.
    const QByteArray stream =
        get_properties("Mount One") +
        new_switch("Mount One", "TELESCOPE_MOTION_WE", "MOTION_WEST=On MOTION_EAST=Off") +
        "<pingRequest uid=\"a&amp;b\"/>";
    QList<IndiElement> whole;
    QVERIFY(IndiStreamParser().feed(stream, &whole));
    QCOMPARE(whole.size(), 3);
    QCOMPARE(whole[1].children.size(), 2);
    QCOMPARE(whole[1].children[0].text.trimmed(), QStringLiteral("On"));
    // The entity comes out decoded, so names and values can be compared as plain text.
    QCOMPARE(whole[2].attribute("uid"), QStringLiteral("a&b"));

    // Byte by byte: each element comes out once its last byte is in, not before.
    IndiStreamParser parser;
    // feed() adds to this list and does not clear it, so growth after a byte means that this byte
    // completed an element.
    QList<IndiElement> pieces;
    QList<int> completed_at;
    for (int i = 0; i < stream.size(); ++i) {
        const int before = pieces.size();
        QVERIFY(parser.feed(stream.mid(i, 1), &pieces));
        if (pieces.size() > before)
            completed_at << i + 1;
    }
    QCOMPARE(pieces.size(), whole.size());
    QCOMPARE(pieces[1].to_xml(), whole[1].to_xml());
    // The end of the closing "/>" and not the line feed after it: 47 bytes come before it, so the
    // element must be handed out at byte 49, though the query is 50 bytes long.
    const int first_end = get_properties("Mount One").indexOf("/>") + 2;
    QCOMPARE(completed_at.first(), first_end);
    QCOMPARE(completed_at.last(), stream.size());

    QList<IndiElement> ignored;
    // The end tag does not match the open element, so feed() reports failure.
    QVERIFY(!IndiStreamParser().feed("<getProperties></newSwitchVector>", &ignored));
    IndiStreamParser flooded;
    // An unfinished element is no error by itself. It holds 18 bytes here, so as many more as the
    // limit allows take it past MAX_ELEMENT_BYTES, and the next feed() must fail instead of
    // holding on to them.
    QVERIFY(flooded.feed("<message message=\"", &ignored));
    QVERIFY(!flooded.feed(QByteArray(IndiStreamParser::MAX_ELEMENT_BYTES, 'x'), &ignored));
}

// Runs the tests with a core application only, so no display is needed. The include below brings
// in the code that moc generates for the class, which it needs because Q_OBJECT stands in a source
// file and not in a header.
QTEST_GUILESS_MAIN(FakeMountServerTest)
#include "test_fake_mount_server.moc"
