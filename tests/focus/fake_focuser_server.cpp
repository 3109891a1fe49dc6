/*
 * Reads a client's XML from a socket, turns each element into its reply and sends the replies of
 * one read together, except for a move that goes Busy and then Ok, whose Busy leaves before the
 * wait. The helpers build the XML, definitions() says what the focuser has, and serve() changes
 * position_ and commands_ as moves come in. A test reads both from outside: position_ is atomic,
 * and commands_ is touched under mutex_. A command is recorded before it is answered, so a test
 * that has seen the answer finds the command in the list.
 */
#include "tests/focus/fake_focuser_server.h"

#include "tests/support/indi/indi_stream_parser.h"

#include <poll.h>
#include <sys/socket.h>
#include <thread>

namespace {

// Each arg() call fills the lowest numbers still open: the names take %1 to %3 in one pass, then
// value takes %4 and max %5. The calls must keep that order.
QByteArray number_def(const char* property, const char* member, int value, int max) {
    return QStringLiteral("<defNumberVector device=\"%1\" name=\"%2\" state=\"Ok\" perm=\"rw\">"
                          "<defNumber name=\"%3\" format=\"%%.f\" min=\"0\" max=\"%5\" "
                          "step=\"1\">%4</defNumber></defNumberVector>\n")
        .arg(QLatin1String(FakeFocuserServer::DEVICE), QLatin1String(property),
             QLatin1String(member))
        .arg(value)
        .arg(max)
        .toUtf8();
}

// The message is filled in last, as %6, so a percent sign in its words is not taken for a place to
// fill. An empty one leaves no message attribute at all.
QByteArray number_set(const char* property, const char* member, int value, const char* state,
                      const QString& message = QString()) {
    return QStringLiteral("<setNumberVector device=\"%1\" name=\"%2\" state=\"%3\"%6>"
                          "<oneNumber name=\"%4\">%5</oneNumber></setNumberVector>\n")
        .arg(QLatin1String(FakeFocuserServer::DEVICE), QLatin1String(property),
             QLatin1String(state), QLatin1String(member))
        .arg(value)
        .arg(message.isEmpty() ? QString() : QStringLiteral(" message=\"%1\"").arg(message))
        .toUtf8();
}

// The index of the switch that is On; -1 matches none and leaves them all Off, as the abort switch
// needs.
QByteArray switch_def(const char* property, const QStringList& members, int on) {
    QString xml = QStringLiteral("<defSwitchVector device=\"%1\" name=\"%2\" state=\"Ok\" "
                                 "perm=\"rw\" rule=\"OneOfMany\">")
                      .arg(QLatin1String(FakeFocuserServer::DEVICE), QLatin1String(property));
    for (int i = 0; i < members.size(); ++i)
        xml += QStringLiteral("<defSwitch name=\"%1\">%2</defSwitch>")
                   .arg(members[i], i == on ? QStringLiteral("On") : QStringLiteral("Off"));
    return (xml + QStringLiteral("</defSwitchVector>\n")).toUtf8();
}

QByteArray switch_set(const char* property, const QStringList& members, int on, const char* state) {
    QString xml = QStringLiteral("<setSwitchVector device=\"%1\" name=\"%2\" state=\"%3\">")
                      .arg(QLatin1String(FakeFocuserServer::DEVICE), QLatin1String(property),
                           QLatin1String(state));
    for (int i = 0; i < members.size(); ++i)
        xml += QStringLiteral("<oneSwitch name=\"%1\">%2</oneSwitch>")
                   .arg(members[i], i == on ? QStringLiteral("On") : QStringLiteral("Off"));
    return (xml + QStringLiteral("</setSwitchVector>\n")).toUtf8();
}

// The order counts: serve() keeps its direction as an index into this list, 0 for in and 1 for
// out.
const QStringList DIRECTIONS = {QStringLiteral("FOCUS_INWARD"), QStringLiteral("FOCUS_OUTWARD")};

} // namespace

// server_ is declared last and so built last: its callback runs serve(), which needs the other
// members in place.
FakeFocuserServer::FakeFocuserServer(Kind kind, Answer answer, int position)
    : kind_(kind)
    , answer_(answer)
    , position_(position)
    , server_(std::make_unique<ScriptedIndiServer>(
          [this](int fd, ScriptedIndiServer& server) { serve(fd, server); })) {}

// The server goes first, while the mutex, the list and the position that serve() uses still exist.
FakeFocuserServer::~FakeFocuserServer() {
    server_.reset();
}

// Gives a copy made under the lock, so the caller can go through it while serve() adds more.
QStringList FakeFocuserServer::commands() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return commands_;
}

QByteArray FakeFocuserServer::definitions() const {
    QByteArray xml =
        switch_def("CONNECTION", {QStringLiteral("CONNECT"), QStringLiteral("DISCONNECT")}, 0);
    // An absolute focuser is sent a target and has no direction switch; the other two kinds are
    // sent a bare amount and need FOCUS_MOTION for its direction. position_ is read anew here, so
    // after a move to 510 a repeated getProperties is told 510.
    if (kind_ == Kind::Absolute)
        xml += number_def("ABS_FOCUS_POSITION", "FOCUS_ABSOLUTE_POSITION", position_, MAX);
    else
        xml += switch_def("FOCUS_MOTION", DIRECTIONS, 0);
    if (kind_ == Kind::Relative)
        xml += number_def("REL_FOCUS_POSITION", "FOCUS_RELATIVE_POSITION", 0, MAX);
    if (kind_ == Kind::Timed)
        xml += number_def("FOCUS_TIMER", "FOCUS_TIMER_VALUE", 0, 5000);
    xml += number_def("FOCUS_MAX", "FOCUS_MAX_VALUE", MAX, 100000);
    xml += switch_def("FOCUS_ABORT_MOTION", {QStringLiteral("ABORT")}, -1);
    return xml;
}

void FakeFocuserServer::serve(int fd, ScriptedIndiServer& server) {
    // Kept across reads, since one read may end in the middle of an element.
    IndiStreamParser parser;
    int direction = 1;
    const char* moving = nullptr; // the property left Busy until an abort
    const char* moving_member = nullptr;
    char buffer[4096];
    while (!server.stopping()) {
        // Waits 50 ms at most, so that an idle connection still gets back to stopping().
        pollfd entry{fd, POLLIN, 0};
        ::poll(&entry, 1, 50);
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got == 0)
            return;
        if (got < 0)
            continue;
        QList<IndiElement> elements;
        parser.feed(QByteArray(buffer, int(got)), &elements);
        QByteArray reply;
        for (const IndiElement& element : elements) {
            if (element.kind == QLatin1String("getProperties")) {
                // All, or the named CONNECTION once more.
                reply +=
                    element.name().isEmpty()
                        ? definitions()
                        : switch_def("CONNECTION",
                                     {QStringLiteral("CONNECT"), QStringLiteral("DISCONNECT")}, 0);
                continue;
            }
            if (element.kind == QLatin1String("pingRequest")) {
                reply += QStringLiteral("<pingReply uid=\"%1\"/>\n")
                             .arg(element.attribute(QStringLiteral("uid")))
                             .toUtf8();
                continue;
            }
            // What is neither a question nor a command gets no answer. Only the commands get past
            // here, so getProperties and pings never show up in commands().
            if (!element.kind.startsWith(QLatin1String("new")))
                continue;
            QString text = element.name();
            for (const IndiChild& child : element.children)
                text += QStringLiteral(" %1=%2").arg(child.name(), child.text.trimmed());
            {
                // The lock covers the append alone: held through the pause of a Busy move, it
                // would keep commands() waiting as long.
                std::lock_guard<std::mutex> lock(mutex_);
                commands_ << text;
            }
            const QString name = element.name();
            if (name == QLatin1String("FOCUS_MOTION")) {
                for (const IndiChild& child : element.children) {
                    // Only the member that is On decides; a vector with both Off leaves the
                    // direction as it was.
                    if (child.text.trimmed() == QLatin1String("On"))
                        direction = child.name() == QLatin1String("FOCUS_OUTWARD") ? 1 : 0;
                }
                reply += switch_set("FOCUS_MOTION", DIRECTIONS, direction, "Ok");
                continue;
            }
            if (name == QLatin1String("FOCUS_ABORT_MOTION")) {
                reply += switch_set("FOCUS_ABORT_MOTION", {QStringLiteral("ABORT")}, -1, "Ok");
                // A move left Busy never changed position_, so the Idle reports the place it
                // started from: 500 for a move from 500 to 510.
                if (moving)
                    reply += number_set(moving, moving_member, position_, "Idle");
                moving = nullptr;
                continue;
            }
            const char* property = nullptr;
            const char* member = nullptr;
            if (name == QLatin1String("ABS_FOCUS_POSITION")) {
                property = "ABS_FOCUS_POSITION";
                member = "FOCUS_ABSOLUTE_POSITION";
            } else if (name == QLatin1String("REL_FOCUS_POSITION")) {
                property = "REL_FOCUS_POSITION";
                member = "FOCUS_RELATIVE_POSITION";
            } else if (name == QLatin1String("FOCUS_TIMER")) {
                property = "FOCUS_TIMER";
                member = "FOCUS_TIMER_VALUE";
            } else {
                continue;
            }
            // A command without a member, or with text that is no whole number, counts as 0.
            const int value = element.children.value(0).text.trimmed().toInt();
            // From 500 with the direction inward, a relative 10 gives 490; an absolute 490 is the
            // target itself. A timed focuser moves one step per millisecond here.
            const int target =
                kind_ == Kind::Absolute ? value : position_ + (direction ? value : -value);
            switch (answer_) {
            case Answer::Nothing:
                break;
            case Answer::Alert:
                // The focuser stays where it is; the reply repeats the amount asked for.
                reply +=
                    number_set(property, member, value, "Alert", QStringLiteral("Motor stalled"));
                break;
            case Answer::Ok:
                // Set before the reply leaves, so a client that has the Ok finds position()
                // already moved.
                position_ = target;
                reply += number_set(property, member, value, "Ok");
                break;
            case Answer::BusyThenOk:
                reply += number_set(property, member, value, "Busy");
                // Busy has to leave now, with the replies gathered before it, or the client would
                // get Busy and Ok together. Clearing the reply keeps them from going out twice.
                server.send_all(fd, reply);
                reply.clear();
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                position_ = target;
                reply += number_set(property, member, value, "Ok");
                break;
            case Answer::BusyUntilAborted:
                reply += number_set(property, member, value, "Busy");
                // Remembered for the abort, which must name the property that is still Busy.
                moving = property;
                moving_member = member;
                break;
            }
        }
        if (!reply.isEmpty() && !server.send_all(fd, reply))
            return;
    }
}
