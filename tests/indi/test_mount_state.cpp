// The mount's state as the session keeps it from the driver's messages, and how a command
// on the session is judged from the driver's answers.

#include "indi/command_check.h"
#include "indi/indi_message.h"
#include "indi/mount_state.h"
#include "indi/round_trip_estimate.h"
#include "mount/hand_rates.h"
#include "mount/motion_blocker.h"
#include "mount/park.h"
#include "tests/support/indi/mount_messages.h"

#include <QtTest>
#include <functional>

using Verdict = CommandCheck::Verdict;
Q_DECLARE_METATYPE(Verdict)
using MakeCheck = std::function<CommandCheck()>;
// The table holds a function that makes a check, not a check. A CommandCheck remembers words and
// answers while it judges, so each row has to start with a new one.
Q_DECLARE_METATYPE(MakeCheck)

namespace {

// There is no default case, so a compiler that checks enum switches can point out a state added
// later. The empty string at the end is reached only with a value outside the enumerators.
QString state_name(PropertyState state) {
    switch (state) {
    case PropertyState::Idle:
        return QStringLiteral("Idle");
    case PropertyState::Ok:
        return QStringLiteral("Ok");
    case PropertyState::Busy:
        return QStringLiteral("Busy");
    case PropertyState::Alert:
        return QStringLiteral("Alert");
    }
    return {};
}

// The state in short, for a table to compare.
QString describe(const MountState& state) {
    // An absent device ends the text here. A row that expects "absent" therefore says nothing of
    // what else the state still holds, such as the last message.
    if (!state.present())
        return QStringLiteral("absent");
    // Keeps unknown apart from no: an empty optional gives "?", so a row can tell a property that
    // is not there from one that reads off.
    const auto flag = [](std::optional<bool> value) {
        return !value ? QStringLiteral("?") : *value ? QStringLiteral("yes") : QStringLiteral("no");
    };
    QStringList parts;
    parts << "connected=" + flag(state.connected()) << "move=" + flag(state.can_move());
    for (const MotionAxis axis : {MotionAxis::NorthSouth, MotionAxis::WestEast}) {
        if (const std::optional<Motion> motion = state.moving(axis))
            parts << "moving=" + motion_text(*motion);
    }
    parts << "tracking=" + flag(state.tracking());
    // The number is the place of the rate that is on, counted from 0: rate=1/1x,2x,3x,4x means 2x.
    // With no rate property it is -1 and the list is empty.
    const SlewRates rates = state.slew_rates();
    parts << QStringLiteral("rate=%1/%2").arg(rates.current).arg(rates.labels.join(','));
    parts << "parked=" + flag(state.parked());
    parts << QStringLiteral("pier=%1").arg(int(state.pier_side()));
    if (const std::optional<SkyPosition> position = state.position())
        parts << QStringLiteral("at=%1,%2").arg(position->ra_hours).arg(position->dec_degrees);
    if (state.slewing())
        parts << QStringLiteral("slewing");
    const std::optional<PropertyState> guide_ns = state.guide_state(MotionAxis::NorthSouth);
    const std::optional<PropertyState> guide_we = state.guide_state(MotionAxis::WestEast);
    // One axis is enough to print the part, and the other then shows as "?". With west-east alone
    // the text is guide=?/Idle, and "pulses" is missing because that needs both.
    if (guide_ns || guide_we) {
        parts << QStringLiteral("guide=%1/%2")
                     .arg(guide_ns ? state_name(*guide_ns) : QStringLiteral("?"),
                          guide_we ? state_name(*guide_we) : QStringLiteral("?"));
    }
    if (state.offers_timed_guide())
        parts << QStringLiteral("pulses");
    if (!state.last_message().isEmpty())
        parts << "said='" + state.last_message() + "'";
    return parts.join(' ');
}

} // namespace

// The tests feed driver messages written by hand to MountState and CommandCheck, with no
// connection and no clock, so each result depends on the messages and their order alone. A test
// and its table are tied by name: park_data fills park.
class MountStateTest : public QObject {
    Q_OBJECT

private slots:
    void state_data();
    void state();
    void changes_name_what_changed();
    void kind_data();
    void kind();
    void texts_are_bounded();
    void commands_data();
    void commands();
    void stop_state_data();
    void stop_state();
    void park_data();
    void park();
    void stop_limit_follows_the_round_trip();
    void link_round_trip_from_medians_data();
    void link_round_trip_from_medians();
};

void MountStateTest::state_data() {
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QString>("expected");

    // The text MOUNT alone gives. Rows append to it where a change only adds a part at the end; a
    // row that alters a part in the middle has to spell the whole text out.
    const QString base = "connected=yes move=yes tracking=no rate=1/1x,2x,3x,4x parked=no pier=1 "
                         "at=5.5,-22.25";
    QTest::newRow("nothing yet") << QStringList{} << "absent";
    QTest::newRow("the simulator's definitions") << MOUNT << base;
    QTest::newRow("a move, then the stop")
        << MOUNT +
               QStringList{switches("set TELESCOPE_MOTION_WE Busy MOTION_WEST=On MOTION_EAST=Off")}
        << "connected=yes move=yes moving=WEST / LEFT tracking=no rate=1/1x,2x,3x,4x parked=no "
           "pier=1 at=5.5,-22.25";
    // A set carries only changes: 4x=On with 2x=Off moves the choice from place 1 to place 3,
    // while 1x and 3x keep the Off they had. MOTION_NORTH, not named either, stays Off too.
    QTest::newRow("a set naming only some members changes only those")
        << MOUNT + QStringList{switches("set TELESCOPE_MOTION_NS Busy MOTION_SOUTH=On"),
                               switches("set TELESCOPE_SLEW_RATE Ok 4x=On 2x=Off")}
        << "connected=yes move=yes moving=SOUTH / DOWN tracking=no rate=3/1x,2x,3x,4x parked=no "
           "pier=1 at=5.5,-22.25";
    // The coordinates are sexagesimal: 6:30:00 is 6 + 30/60 = 6.5 hours and +10:15 is 10 + 15/60 =
    // 10.25 degrees. "slewing" comes from the Busy of the coordinates, as no motion switch is on.
    QTest::newRow("another client's tracking, rate, pier side and goto")
        << MOUNT + QStringList{switches("set TELESCOPE_TRACK_STATE Busy TRACK_ON=On TRACK_OFF=Off"),
                               switches("set TELESCOPE_SLEW_RATE Ok 1x=On 2x=Off"),
                               switches("set TELESCOPE_PIER_SIDE Ok PIER_WEST=On PIER_EAST=Off"),
                               coordinates("set", "Busy", "6:30:00", "+10:15")}
        << "connected=yes move=yes tracking=yes rate=0/1x,2x,3x,4x parked=no pier=2 at=6.5,10.25 "
           "slewing";
    // PARK is On but the vector is Busy, so parked still reads no and the mount counts as slewing.
    // The next row has the same switches with Ok and reads parked, without the slewing.
    QTest::newRow("on the way to the park position, then parked")
        << MOUNT + QStringList{switches("set TELESCOPE_PARK Busy PARK=On UNPARK=Off")}
        << base + " slewing";
    QTest::newRow("parked") << MOUNT +
                                   QStringList{switches("set TELESCOPE_PARK Ok PARK=On UNPARK=Off")}
                            << "connected=yes move=yes tracking=no rate=1/1x,2x,3x,4x parked=yes "
                               "pier=1 at=5.5,-22.25";
    // Without a motion property can_move is a plain no, while tracking and parked are unknown.
    // rate=-1/ and pier=0 are what the state gives for properties that are not defined.
    QTest::newRow("a driver not connected has only its CONNECTION")
        << QStringList{switches("def CONNECTION Idle CONNECT=Off DISCONNECT=On")}
        << "connected=no move=no tracking=? rate=-1/ parked=? pier=0";
    // Only what is deleted goes. The tracking and rate properties get no delProperty here, so
    // their last values stay readable although connected=no. Whoever reads them has to look at the
    // connection as well.
    QTest::newRow("disconnected: the telescope's properties deleted")
        << MOUNT + QStringList{switches("set CONNECTION Idle CONNECT=Off DISCONNECT=On"),
                               R"(<delProperty device="M" name="TELESCOPE_MOTION_NS"/>)",
                               R"(<delProperty device="M" name="TELESCOPE_MOTION_WE"/>)",
                               R"(<delProperty device="M" name="TELESCOPE_PARK"/>)"}
        << "connected=no move=no tracking=no rate=1/1x,2x,3x,4x parked=? pier=1 at=5.5,-22.25";
    QTest::newRow("the whole device deleted, its last words kept")
        << MOUNT +
               QStringList{R"(<message device="M" message="bye"/>)", R"(<delProperty device="M"/>)"}
        << "absent";
    // A definition has to come before a set. The set alone creates nothing, so tracking stays
    // unknown and does not read yes from a property that was never defined.
    QTest::newRow("a set for a property never defined is not followed")
        << QStringList{CONNECTED,
                       switches("set TELESCOPE_TRACK_STATE Busy TRACK_ON=On TRACK_OFF=Off")}
        << "connected=yes move=no tracking=? rate=-1/ parked=? pier=0";
    // The four old rates are gone and SLOW and FAST read as slow and fast, so place 0 now means
    // another rate. An index is good only with the list it was read with.
    QTest::newRow("a definition again replaces the property whole")
        << MOUNT + QStringList{switches("def TELESCOPE_SLEW_RATE Ok SLOW=On FAST=Off")}
        << "connected=yes move=yes tracking=no rate=0/slow,fast parked=no pier=1 at=5.5,-22.25";
    // The later text, an attribute of the set, replaces "[INFO] ready". That set has an Alert and
    // no members, so parked stays no.
    QTest::newRow("the driver's words, from a message or with a set")
        << MOUNT + QStringList{R"(<message device="M" message="[INFO] ready"/>)",
                               R"(<setSwitchVector device="M" name="TELESCOPE_PARK" state="Alert" )"
                               R"(message="[ERROR] park failed"/>)"}
        << base + " said='[ERROR] park failed'";
    QTest::newRow("timed guide on both axes: pulses offered")
        << MOUNT + GUIDED_MOUNT << base + " guide=Idle/Idle pulses";
    QTest::newRow("a pulse west under way, then the driver's end of it")
        << MOUNT + GUIDED_MOUNT +
               QStringList{numbers("set TELESCOPE_TIMED_GUIDE_WE Busy TIMED_GUIDE_W=1000 "
                                   "TIMED_GUIDE_E=0")}
        << base + " guide=Idle/Busy pulses";
    QTest::newRow("timed guide on one axis only: no pulses")
        << MOUNT + QStringList{GUIDE_WE} << base + " guide=?/Idle";
    // The type of the vector counts and not only its name: a switch vector called
    // TELESCOPE_TIMED_GUIDE_NS leaves that axis without a guide state, so no pulses are offered.
    QTest::newRow("timed guide as switches is not the driver's guiding")
        << MOUNT + QStringList{switches("def TELESCOPE_TIMED_GUIDE_NS Idle TIMED_GUIDE_N=Off"),
                               GUIDE_WE}
        << base + " guide=?/Idle";
    QTest::newRow("timed guide deleted with the rest at a disconnect")
        << MOUNT + GUIDED_MOUNT +
               QStringList{R"(<delProperty device="M" name="TELESCOPE_TIMED_GUIDE_NS"/>)",
                           R"(<delProperty device="M" name="TELESCOPE_TIMED_GUIDE_WE"/>)"}
        << base;
    // One bad half voids the whole position. The declination 1 is readable, yet no "at=" remains,
    // and the earlier 5.5,-22.25 is not kept as if it still held.
    QTest::newRow("coordinates that are not numbers")
        << MOUNT + QStringList{coordinates("set", "Ok", "north", "1")}
        << "connected=yes move=yes tracking=no rate=1/1x,2x,3x,4x parked=no pier=1";
}

void MountStateTest::state() {
    QFETCH(QStringList, messages);
    QFETCH(QString, expected);

    MountState state;
    for (const QString& xml : messages)
        state.apply(message_of(xml));
    QCOMPARE(describe(state), expected);
}

void MountStateTest::changes_name_what_changed() {
    MountState state;
    // apply returns the changes as bits that can be combined. The first message of a device sets
    // two: the device is there now, and its connection is known.
    QCOMPARE(state.apply(message_of(CONNECTED)),
             unsigned(MountState::Presence | MountState::Connection));
    QCOMPARE(state.apply(message_of(NS)), unsigned(MountState::Motion));
    QCOMPARE(state.apply(message_of(R"(<defNumberVector device="M" name="FOCUS"/>)")),
             unsigned(MountState::NothingChanged));
    QCOMPARE(state.apply(message_of(POSITION)), unsigned(MountState::Position));
    // The set has no members, yet two bits come back: one for the property it names and one for
    // the text that came with it.
    QCOMPARE(state.apply(message_of(
                 R"(<setNumberVector device="M" name="EQUATORIAL_EOD_COORD" message="hi"/>)")),
             unsigned(MountState::Position | MountState::DriverMessage));
    QCOMPARE(state.apply(message_of(R"(<delProperty device="M" name="TELESCOPE_MOTION_NS"/>)")),
             unsigned(MountState::Motion));
    // This counts the driver's texts, not the messages applied: six went in and one of them had
    // words.
    QCOMPARE(state.message_count(), quint64(1));
}

void MountStateTest::kind_data() {
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<int>("kind"); // MountKind
    QTest::addColumn<QString>("horizontal");

    const QString no_side = switches("def TELESCOPE_PIER_SIDE Idle PIER_WEST=Off PIER_EAST=Off");
    const auto type = [](const QString& state, const QString& on) {
        QString members;
        for (const QString member : {"ALTAZ", "EQ_FORK", "EQ_GEM"})
            members += QStringLiteral(" %1=%2").arg(member, member == on ? "On" : "Off");
        return switches("def TELESCOPE_MOUNT_TYPE " + state + members);
    };
    const int unknown = int(MountKind::Unknown), equatorial = int(MountKind::Equatorial),
              altaz = int(MountKind::AltAz);
    QTest::newRow("nothing said") << QStringList{CONNECTED, no_side} << unknown << "";
    QTest::newRow("a pier side reported") << QStringList{PIER_EAST} << equatorial << "";
    // INDI's base class defines EQ_GEM for every mount, Idle, where the driver knows no better.
    QTest::newRow("the base class's EQ_GEM")
        << QStringList{type("Idle", "EQ_GEM")} << unknown << "";
    // The switches are those of the row above. Only the state differs, Ok where that was Idle, and
    // this is what makes the type count.
    QTest::newRow("EQ_GEM the driver set") << QStringList{type("Ok", "EQ_GEM")} << equatorial << "";
    QTest::newRow("EQ_FORK the driver set, no pier side")
        << QStringList{no_side, type("Ok", "EQ_FORK")} << equatorial << "";
    QTest::newRow("EQ_FORK in an alert") << QStringList{type("Alert", "EQ_FORK")} << unknown << "";
    // ALTAZ needs no Ok from the driver: the default that the Idle rule guards against is EQ_GEM,
    // so an ALTAZ that is On cannot be that default.
    QTest::newRow("ALTAZ, whatever its state") << QStringList{type("Idle", "ALTAZ")} << altaz << "";
    QTest::newRow("ALTAZ wins over a pier side")
        << QStringList{PIER_EAST, type("Idle", "ALTAZ")} << altaz << "";
    QTest::newRow("alt-az with horizontal coordinates")
        << QStringList{type("Idle", "ALTAZ"), numbers("def HORIZONTAL_COORD Idle ALT=61.5 AZ=2")}
        << altaz << "61.5,2";
    // Horizontal coordinates alone do not make the mount alt-az: the kind stays Unknown while the
    // position is given. The set's 12.25 and 359.5 replace the zeros of the definition.
    QTest::newRow("horizontal coordinates set later")
        << QStringList{numbers("def HORIZONTAL_COORD Idle ALT=0 AZ=0"),
                       numbers("set HORIZONTAL_COORD Ok ALT=12.25 AZ=359.5")}
        << unknown << "12.25,359.5";
}

void MountStateTest::kind() {
    QFETCH(QStringList, messages);
    QFETCH(int, kind);
    QFETCH(QString, horizontal);

    MountState state;
    unsigned changes = 0;
    // The bits of every message are gathered, so the last check does not depend on which message
    // brought the coordinates.
    for (const QString& xml : messages)
        changes |= state.apply(message_of(xml));
    QCOMPARE(int(state.kind()), kind);
    const std::optional<HorizontalPosition> position = state.horizontal_position();
    QCOMPARE(position ? QStringLiteral("%1,%2").arg(position->alt_degrees).arg(position->az_degrees)
                      : QString(),
             horizontal);
    if (!horizontal.isEmpty())
        QVERIFY(changes & MountState::HorizontalPosition);
}

void MountStateTest::texts_are_bounded() {
    // A driver's texts may be any length and hold anything; what is kept is one line, cut.
    MountState state;
    // The same long text goes in as a label and as a message, because each of the two has a bound
    // of its own.
    const QString huge(900 * 1024, QLatin1Char('x'));
    state.apply(
        message_of(QStringLiteral("<defSwitchVector device=\"M\" name=\"TELESCOPE_SLEW_RATE\">"
                                  "<defSwitch name=\"1x\" label=\"&lt;b&gt;%1\">On</defSwitch>"
                                  "<defSwitch name=\"2x\" label=\"a&#10;b\">Off</defSwitch>"
                                  "</defSwitchVector>")
                       .arg(huge)));
    state.apply(message_of(QStringLiteral("<message device=\"M\" message=\"%1\"/>").arg(huge)));
    const SlewRates rates = state.slew_rates();
    // The size takes in the ellipsis: MAX_LABEL_CHARS - 1 characters of the driver's text, then
    // U+2026. Comparing it exactly catches a mark that is added on top of the bound.
    QCOMPARE(rates.labels[0].size(), MountState::MAX_LABEL_CHARS);
    // The tag is kept as plain characters, so whatever shows a label has to treat it as text and
    // not as markup.
    QVERIFY(rates.labels[0].startsWith(QLatin1String("<b>xxx")));
    QVERIFY(rates.labels[0].endsWith(QChar(0x2026)));
    QCOMPARE(rates.labels[1], QStringLiteral("a b"));
    QCOMPARE(state.last_message().size(), MountState::MAX_MESSAGE_CHARS);

    // Members past the bound are left out.
    QString many = QStringLiteral("<defSwitchVector device=\"M\" name=\"TELESCOPE_SLEW_RATE\">");
    // The count has to lie above MAX_MEMBERS for the check below to mean anything. This definition
    // replaces the two rates from above, so they are not in the total.
    for (int i = 0; i < 1000; ++i)
        many += QStringLiteral("<defSwitch name=\"R%1\">Off</defSwitch>").arg(i);
    state.apply(message_of(many + QStringLiteral("</defSwitchVector>")));
    QCOMPARE(state.slew_rates().names.size(), MountState::MAX_MEMBERS);
}

// Each row gives the reports before the command, the answers after it, and the verdict and words
// the check must end with. Answers are judged one at a time until one settles the command, so a
// row that expects Pending has to stay so through its whole list.
void MountStateTest::commands_data() {
    QTest::addColumn<MakeCheck>("make_check");
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<Verdict>("verdict");
    QTest::addColumn<QString>("words");

    const QString west_busy =
        switches("set TELESCOPE_MOTION_WE Busy MOTION_WEST=On MOTION_EAST=Off");
    const QString west_idle =
        switches("set TELESCOPE_MOTION_WE Idle MOTION_WEST=Off MOTION_EAST=Off");
    const QString ns_idle =
        switches("set TELESCOPE_MOTION_NS Idle MOTION_NORTH=Off MOTION_SOUTH=Off");
    const QString unpark_words = R"(<message device="M" message="Please unpark the mount"/>)";

    const QString parked_alert = switches("set TELESCOPE_PARK Alert PARK=On UNPARK=Off");
    const auto park_check = [](bool parking) {
        return MakeCheck([parking] { return CommandCheck::park(parking); });
    };
    QTest::newRow("unpark: the driver's Ok with UNPARK on")
        << park_check(false)
        << MOUNT + QStringList{switches("set TELESCOPE_PARK Ok PARK=On UNPARK=Off")}
        << QStringList{switches("set TELESCOPE_PARK Ok PARK=Off UNPARK=On")} << Verdict::Confirmed
        << QString();
    // Busy already confirms: the check judges whether the driver took the command, not whether the
    // mount has finished. Where the park stands after that is for park::progress, which park_data
    // covers.
    QTest::newRow("unpark: the driver's Busy with UNPARK on, its end followed apart")
        << park_check(false) << MOUNT
        << QStringList{switches("set TELESCOPE_PARK Busy PARK=Off UNPARK=On")} << Verdict::Confirmed
        << QString();
    QTest::newRow("unpark: refused, the driver's words with the Alert")
        << park_check(false) << MOUNT
        << QStringList{R"(<message device="M" message="[WARNING] Cannot unpark mount when dome is locking."/>)",
                       parked_alert}
        << Verdict::Refused << "[WARNING] Cannot unpark mount when dome is locking.";
    // The state of the vector outweighs its members. UNPARK is On as asked, but with an Alert that
    // is no more than the request sent back. Going by the switches would confirm an unpark that
    // was refused.
    QTest::newRow("unpark: an Alert with our request echoed is a refusal")
        << park_check(false) << MOUNT
        << QStringList{switches("set TELESCOPE_PARK Alert PARK=Off UNPARK=On")} << Verdict::Refused
        << QString();
    // The Alert was there before the command and so belongs to something earlier. The first look
    // at the state leaves the verdict Pending, and the check waits for an answer of its own.
    QTest::newRow("unpark: an Alert before it settles nothing before the answer")
        << park_check(false) << MOUNT + QStringList{parked_alert} << QStringList{}
        << Verdict::Pending << QString();
    QTest::newRow("park: Busy with PARK on: on its way")
        << park_check(true) << MOUNT
        << QStringList{switches("set TELESCOPE_PARK Busy PARK=On UNPARK=Off")} << Verdict::Confirmed
        << QString();
    QTest::newRow("park: the members left at UNPARK")
        << park_check(true) << MOUNT
        << QStringList{switches("set TELESCOPE_PARK Idle PARK=Off UNPARK=On")} << Verdict::Refused
        << QString();
    QTest::newRow("move: the driver's Busy with the member on")
        << MakeCheck([] { return CommandCheck::move(Motion::West); }) << MOUNT
        << QStringList{west_busy} << Verdict::Confirmed << QString();
    // judge_state settles this one before any answer: MOTION_WEST is On in the reports that came
    // ahead of the command. move_again, further down, must not take this short way.
    QTest::newRow("move: already made, so the driver will not answer")
        << MakeCheck([] { return CommandCheck::move(Motion::West); })
        << MOUNT + QStringList{west_busy} << QStringList{} << Verdict::Confirmed << QString();
    // Switches off and Idle would be a refusal on the west-east axis, as the next row shows. On
    // the north-south axis they say nothing about a move west.
    QTest::newRow("move: other properties and devices' answers wait")
        << MakeCheck([] { return CommandCheck::move(Motion::West); }) << MOUNT
        << QStringList{ns_idle, coordinates("set", "Ok", "1", "2")} << Verdict::Pending
        << QString();
    QTest::newRow("move: parked, the driver's words and the members left off")
        << MakeCheck([] { return CommandCheck::move(Motion::West); }) << MOUNT
        << QStringList{unpark_words, west_idle} << Verdict::Refused << "Please unpark the mount";
    QTest::newRow("move: an Alert")
        << MakeCheck([] { return CommandCheck::move(Motion::North); }) << MOUNT
        << QStringList{switches("set TELESCOPE_MOTION_NS Alert MOTION_NORTH=Off MOTION_SOUTH=Off")}
        << Verdict::Refused << QString();
    // The north-south axis stood still, yet its answer is awaited as well, since the stop goes out
    // to both axes.
    QTest::newRow("stop: both axes off, in either order")
        << MakeCheck([] { return CommandCheck::stop(); }) << MOUNT + QStringList{west_busy}
        << QStringList{west_idle, ns_idle} << Verdict::Confirmed << QString();
    QTest::newRow("stop: one axis is not enough")
        << MakeCheck([] { return CommandCheck::stop(); }) << MOUNT << QStringList{ns_idle}
        << Verdict::Pending << QString();
    // Three answers come for two axes. The first has MOTION_WEST On and does not count as
    // west-east's answer to the stop; its later Idle with both members off does.
    QTest::newRow("stop: a move's answer that comes first is not the stop's")
        << MakeCheck([] { return CommandCheck::stop(); }) << MOUNT
        << QStringList{west_busy, ns_idle, west_idle} << Verdict::Confirmed << QString();
    QTest::newRow("stop: still on after both answers waits")
        << MakeCheck([] { return CommandCheck::stop(); }) << MOUNT
        << QStringList{ns_idle, west_busy} << Verdict::Pending << QString();
    // Both axes have answered, but MOTION_NORTH is On again by the time west-east goes off. A
    // check that only ticked off answers would confirm here, so the state is read as well.
    QTest::newRow("stop: an axis moving again after its answer waits")
        << MakeCheck([] { return CommandCheck::stop(); }) << MOUNT
        << QStringList{ns_idle,
                       switches("set TELESCOPE_MOTION_NS Busy MOTION_NORTH=On MOTION_SOUTH=Off"),
                       west_idle}
        << Verdict::Pending << QString();
    QTest::newRow("stop: an Alert on an axis")
        << MakeCheck([] { return CommandCheck::stop(); }) << MOUNT
        << QStringList{switches("set TELESCOPE_MOTION_NS Alert MOTION_NORTH=Off MOTION_SOUTH=Off")}
        << Verdict::Refused << QString();
    // INDI's base class writes the request (all Off) before it asks the mount: on an Alert
    // vector that is our stop echoed, refused. iOptronV3 in its simulation says so.
    const QString ns_alert =
        switches("set TELESCOPE_MOTION_NS Alert MOTION_NORTH=Off MOTION_SOUTH=Off");
    const QString west_alert =
        switches("set TELESCOPE_MOTION_WE Alert MOTION_WEST=Off MOTION_EAST=Off");
    // Names west-east as the only axis that moved. With such a set an Alert refuses the stop only
    // on a moved axis, whereas stop() without one took the Alert in the row above as a refusal
    // although nothing had moved.
    const auto west_moved = [] {
        MotionAxes moved;
        moved.insert(MotionAxis::WestEast);
        return CommandCheck::stop(moved);
    };
    // The north-south Alert comes first and must not settle the row, or the words that follow it
    // would be missed. The west-east Alert does settle it, and the check still has the text that
    // came between the two.
    QTest::newRow("stop: the moved axis's Alert with every switch off is the stop refused")
        << MakeCheck(west_moved) << MOUNT + QStringList{west_busy}
        << QStringList{ns_alert,
                       R"(<message device="M" message="[ERROR] Error stopping W/E motion."/>)",
                       west_alert}
        << Verdict::Refused << "[ERROR] Error stopping W/E motion.";
    // PMC8 answers a stop of an axis it does not move with Alert.
    QTest::newRow("stop: an Alert on an axis that did not move answers it")
        << MakeCheck(west_moved) << MOUNT + QStringList{west_busy}
        << QStringList{ns_alert, west_idle} << Verdict::Confirmed << QString();
    QTest::newRow("stop: the moved axis Busy with every switch off is still at it")
        << MakeCheck(west_moved) << MOUNT + QStringList{west_busy}
        << QStringList{ns_idle,
                       switches("set TELESCOPE_MOTION_WE Busy MOTION_WEST=Off MOTION_EAST=Off")}
        << Verdict::Pending << QString();
    // A pulse does not show in the motion switches: both axes answer Idle with everything off
    // while the west-east guide property is still Busy. Going by the switches alone would call a
    // mount stopped that is still being moved.
    QTest::newRow("stop: a guide pulse still running waits for its end")
        << MakeCheck([] { return CommandCheck::stop(); })
        << MOUNT + GUIDED_MOUNT +
               QStringList{numbers("set TELESCOPE_TIMED_GUIDE_WE Busy TIMED_GUIDE_W=1000")}
        << QStringList{west_idle, ns_idle} << Verdict::Pending << QString();
    // The third answer settles the stop although it is for a guide property and not a motion one,
    // so the check has to look again on those messages too.
    QTest::newRow("stop: confirmed once the pulse has ended")
        << MakeCheck([] { return CommandCheck::stop(); })
        << MOUNT + GUIDED_MOUNT +
               QStringList{numbers("set TELESCOPE_TIMED_GUIDE_NS Busy TIMED_GUIDE_N=1000")}
        << QStringList{west_idle, ns_idle,
                       numbers("set TELESCOPE_TIMED_GUIDE_NS Idle TIMED_GUIDE_N=0 TIMED_GUIDE_S=0")}
        << Verdict::Confirmed << QString();
    QTest::newRow("tracking: on as asked")
        << MakeCheck([] { return CommandCheck::tracking(true); }) << MOUNT
        << QStringList{switches("set TELESCOPE_TRACK_STATE Busy TRACK_ON=On TRACK_OFF=Off")}
        << Verdict::Confirmed << QString();
    QTest::newRow("tracking: the driver kept it off")
        << MakeCheck([] { return CommandCheck::tracking(true); }) << MOUNT
        << QStringList{R"(<setSwitchVector device="M" name="TELESCOPE_TRACK_STATE" state="Alert" )"
                       R"(message="cannot track"><oneSwitch name="TRACK_ON">Off</oneSwitch>)"
                       R"(<oneSwitch name="TRACK_OFF">On</oneSwitch></setSwitchVector>)"}
        << Verdict::Refused << "cannot track";
    // The text can be read while the verdict is still Pending; it is not held back for a refusal.
    // It settles nothing, because only the tracking property's own answer shows what the driver
    // did.
    QTest::newRow("tracking: words alone wait for the answer")
        << MakeCheck([] { return CommandCheck::tracking(true); }) << MOUNT
        << QStringList{unpark_words} << Verdict::Pending << "Please unpark the mount";
    QTest::newRow("slew rate: the member on")
        << MakeCheck([] { return CommandCheck::slew_rate("3x"); }) << MOUNT
        << QStringList{switches("set TELESCOPE_SLEW_RATE Ok 1x=Off 2x=Off 3x=On 4x=Off")}
        << Verdict::Confirmed << QString();
    QTest::newRow("slew rate: the driver went back to the old one")
        << MakeCheck([] { return CommandCheck::slew_rate("3x"); }) << MOUNT
        << QStringList{switches("set TELESCOPE_SLEW_RATE Alert 1x=Off 2x=On 3x=Off 4x=Off")}
        << Verdict::Refused << QString();
    // The north-south Busy comes first and is passed over: West belongs to the west-east axis, and
    // a pulse on the other one confirms nothing.
    QTest::newRow("guide pulse: the driver's Busy for the axis")
        << MakeCheck([] { return CommandCheck::guide_pulse(Motion::West); }) << MOUNT + GUIDED_MOUNT
        << QStringList{numbers("set TELESCOPE_TIMED_GUIDE_NS Busy TIMED_GUIDE_N=500"),
                       numbers("set TELESCOPE_TIMED_GUIDE_WE Busy TIMED_GUIDE_W=1000")}
        << Verdict::Confirmed << QString();
    // Unlike a move, a pulse is not refused by an Idle. The report may be the end of a pulse sent
    // before this one, so the check goes on waiting for a Busy or an Alert.
    QTest::newRow("guide pulse: the end of an earlier pulse is no answer")
        << MakeCheck([] { return CommandCheck::guide_pulse(Motion::South); })
        << MOUNT + GUIDED_MOUNT
        << QStringList{numbers("set TELESCOPE_TIMED_GUIDE_NS Idle TIMED_GUIDE_N=0 TIMED_GUIDE_S=0")}
        << Verdict::Pending << QString();
    QTest::newRow("guide pulse: an Alert")
        << MakeCheck([] { return CommandCheck::guide_pulse(Motion::East); }) << MOUNT + GUIDED_MOUNT
        << QStringList{R"(<setNumberVector device="M" name="TELESCOPE_TIMED_GUIDE_WE" )"
                       R"(state="Alert" message="guiding failed"/>)"}
        << Verdict::Refused << "guiding failed";
    // ABORT reads Off in the confirming answer, so this check goes by the state of the vector and
    // not by its member, unlike park or tracking.
    QTest::newRow("abort: the driver's answer")
        << MakeCheck([] { return CommandCheck::abort(); }) << MOUNT
        << QStringList{switches("set TELESCOPE_ABORT_MOTION Ok ABORT=Off")} << Verdict::Confirmed
        << QString();

    // A focuser's move: its Ok, at once or after Busy; an Idle only after Busy stops it short.
    const auto focus_move = [] {
        return CommandCheck::focus_move(QStringLiteral("ABS_FOCUS_POSITION"));
    };
    const QString focus_busy = numbers("set ABS_FOCUS_POSITION Busy FOCUS_ABSOLUTE_POSITION=510");
    const QString focus_ok = numbers("set ABS_FOCUS_POSITION Ok FOCUS_ABSOLUTE_POSITION=510");
    const QString focus_idle = numbers("set ABS_FOCUS_POSITION Idle FOCUS_ABSOLUTE_POSITION=505");
    QTest::newRow("focus move: Busy then Ok")
        << MakeCheck(focus_move) << MOUNT << QStringList{focus_busy, focus_ok} << Verdict::Confirmed
        << QString();
    QTest::newRow("focus move: Ok at once")
        << MakeCheck(focus_move) << MOUNT << QStringList{focus_ok} << Verdict::Confirmed
        << QString();
    QTest::newRow("focus move: Busy alone waits")
        << MakeCheck(focus_move) << MOUNT << QStringList{focus_busy} << Verdict::Pending
        << QString();
    // The same Idle refuses the move in the next row. Its meaning hangs on whether a Busy has been
    // judged before it, so the check has to remember the Busy from one message to the next.
    QTest::newRow("focus move: an Idle before its Busy is an earlier report")
        << MakeCheck(focus_move) << MOUNT << QStringList{focus_idle, focus_busy, focus_ok}
        << Verdict::Confirmed << QString();
    QTest::newRow("focus move: Busy then Idle, stopped short")
        << MakeCheck(focus_move) << MOUNT << QStringList{focus_busy, focus_idle} << Verdict::Refused
        << QString();
    QTest::newRow("focus move: an Alert in the driver's words")
        << MakeCheck(focus_move) << MOUNT
        << QStringList{R"(<setNumberVector device="M" name="ABS_FOCUS_POSITION" )"
                       R"(state="Alert" message="Requested position out of bound"/>)"}
        << Verdict::Refused << "Requested position out of bound";
    QTest::newRow("focus abort: the driver's Ok")
        << MakeCheck([] { return CommandCheck::focus_abort(); }) << MOUNT
        << QStringList{switches("set FOCUS_ABORT_MOTION Ok ABORT=Off")} << Verdict::Confirmed
        << QString();
    const auto outward = [] {
        return CommandCheck::switch_on(QStringLiteral("FOCUS_MOTION"),
                                       QStringLiteral("FOCUS_OUTWARD"));
    };
    // FOCUS_INWARD is On at the start, so the first look at the state cannot confirm outward and
    // the answer has to decide.
    const QStringList focuser{CONNECTED,
                              switches("def FOCUS_MOTION Ok FOCUS_INWARD=On FOCUS_OUTWARD=Off")};
    QTest::newRow("focus direction: outward on")
        << MakeCheck(outward) << focuser
        << QStringList{switches("set FOCUS_MOTION Ok FOCUS_INWARD=Off FOCUS_OUTWARD=On")}
        << Verdict::Confirmed << QString();
    QTest::newRow("focus direction: left inward")
        << MakeCheck(outward) << focuser
        << QStringList{switches("set FOCUS_MOTION Ok FOCUS_INWARD=On FOCUS_OUTWARD=Off")}
        << Verdict::Refused << QString();

    // The axis off, then the move once more: the driver answers both.
    const auto west_again = [] {
        // Two requests go out, so two answers are due on the same axis. The first, with the
        // switches off, is what was asked for and not a refusal, so the check has to tell the two
        // answers apart.
        return CommandCheck::move_again(Motion::West);
    };
    QTest::newRow("move again: a move already made still waits for the answers")
        << MakeCheck(west_again) << MOUNT + QStringList{west_busy} << QStringList{}
        << Verdict::Pending << QString();
    QTest::newRow("move again: the off's answer, then the move's")
        << MakeCheck(west_again) << MOUNT + QStringList{west_busy}
        << QStringList{west_idle, west_busy} << Verdict::Confirmed << QString();
    QTest::newRow("move again: the off's answer alone waits")
        << MakeCheck(west_again) << MOUNT + QStringList{west_busy} << QStringList{west_idle}
        << Verdict::Pending << QString();
    // The two west_idle reports are the same message with different meanings: the first answers
    // the off, the second answers the move and shows that MOTION_WEST was not taken.
    QTest::newRow("move again: the move's answer with the members left off is a refusal")
        << MakeCheck(west_again) << MOUNT + QStringList{west_busy}
        << QStringList{west_idle, unpark_words, west_idle} << Verdict::Refused
        << "Please unpark the mount";
    QTest::newRow("move again: an Alert")
        << MakeCheck(west_again) << MOUNT + QStringList{west_busy}
        << QStringList{switches("set TELESCOPE_MOTION_WE Alert MOTION_WEST=Off MOTION_EAST=Off")}
        << Verdict::Refused << QString();
}

void MountStateTest::commands() {
    QFETCH(MakeCheck, make_check);
    CommandCheck check = make_check();
    QFETCH(QStringList, before);
    QFETCH(QStringList, answers);
    QFETCH(Verdict, verdict);
    QFETCH(QString, words);

    MountState state;
    for (const QString& xml : before)
        state.apply(message_of(xml));
    // The first look, before any answer, confirms a command that the state already meets. A row
    // whose answers matter has to come out Pending here, or the loop below ends at once.
    Verdict found = check.judge_state(state);
    for (const QString& xml : answers) {
        // A settled verdict is final: later answers are neither applied nor judged, so a following
        // report cannot turn a refusal into a success.
        if (found != Verdict::Pending)
            break;
        const IndiMessage message = message_of(xml);
        // The state takes the message before the check sees it, because judge reads both. A stop,
        // for one, needs the other axis and the guide pulses as they stand after this message.
        state.apply(message);
        found = check.judge(message, state);
    }
    QCOMPARE(found, verdict);
    QCOMPARE(check.words(), words);
}

Q_DECLARE_METATYPE(MountAnswer::Kind)

void MountStateTest::stop_state_data() {
    QTest::addColumn<QStringList>("reports"); // after MOUNT: both axes Idle, every switch off
    QTest::addColumn<QString>("moved");       // "NS", "WE", "NS WE" or ""
    QTest::addColumn<MountAnswer::Kind>("expected");

    using Stop = MountAnswer::Kind;
    const QString ns_alert =
        switches("set TELESCOPE_MOTION_NS Alert MOTION_NORTH=Off MOTION_SOUTH=Off");
    const QString we_ok = switches("set TELESCOPE_MOTION_WE Ok MOTION_WEST=Off MOTION_EAST=Off");
    QTest::newRow("Idle on both") << QStringList{} << "NS WE" << Stop::Confirmed;
    QTest::newRow("Ok on the moved axis") << QStringList{we_ok} << "WE" << Stop::Confirmed;
    QTest::newRow("Alert on the moved axis: refused")
        << QStringList{ns_alert} << "NS" << Stop::Refused;
    QTest::newRow("Alert on an axis that did not move")
        << QStringList{ns_alert} << "WE" << Stop::Confirmed;
    // Nothing is named as moved, as when the motion was not started from here. A member On with a
    // state other than Alert counts as motion by itself.
    QTest::newRow("a member on, whoever moves it")
        << QStringList{switches("set TELESCOPE_MOTION_NS Ok MOTION_NORTH=On MOTION_SOUTH=Off")}
        << "" << Stop::Moving;
    // The request written into the switches before the driver refused it: the axis is as
    // it was, so only an axis that moved holds the stop up.
    QTest::newRow("a move refused (Alert, its member on) on an axis that moved")
        << QStringList{switches("set TELESCOPE_MOTION_NS Alert MOTION_NORTH=On MOTION_SOUTH=Off")}
        << "NS" << Stop::Refused;
    // The report is the one from the row above and only the moved axes differ. With none moved,
    // the Alert and its echoed MOTION_NORTH are ignored and the mount counts as stopped.
    QTest::newRow("a move refused (Alert, its member on) on an axis that did not move")
        << QStringList{switches("set TELESCOPE_MOTION_NS Alert MOTION_NORTH=On MOTION_SOUTH=Off")}
        << "" << Stop::Confirmed;
    QTest::newRow("Busy with every switch off: the driver is still at it")
        << QStringList{switches("set TELESCOPE_MOTION_WE Busy MOTION_WEST=Off MOTION_EAST=Off")}
        << "" << Stop::Moving;
    // A property that is gone proves nothing: the axis was set moving and no report shows that it
    // stopped, so the answer is Moving and not Confirmed.
    QTest::newRow("a moved axis the driver no longer defines")
        << QStringList{R"(<delProperty device="M" name="TELESCOPE_MOTION_WE"/>)"} << "WE"
        << Stop::Moving;
    QTest::newRow("a guide pulse running")
        << GUIDED_MOUNT +
               QStringList{numbers("set TELESCOPE_TIMED_GUIDE_NS Busy TIMED_GUIDE_N=500")}
        << "NS WE" << Stop::GuidePulse;
    // Both conditions hold at once. Refused has to win, since the end of the pulse would not
    // settle the axis whose stop was refused.
    QTest::newRow("a refusal outweighs a pulse")
        << GUIDED_MOUNT +
               QStringList{numbers("set TELESCOPE_TIMED_GUIDE_NS Busy TIMED_GUIDE_N=500"), ns_alert}
        << "NS" << Stop::Refused;
}

Q_DECLARE_METATYPE(ParkState)
Q_DECLARE_METATYPE(MotionBlocker)
Q_DECLARE_METATYPE(park::Progress)

void MountStateTest::park_data() {
    QTest::addColumn<QStringList>("reports"); // after MOUNT: unparked, Ok
    QTest::addColumn<ParkState>("expected");
    QTest::addColumn<MotionBlocker>("blocker");
    // Where a park, and an unpark, that the driver took stand now.
    QTest::addColumn<park::Progress>("park");
    QTest::addColumn<park::Progress>("unpark");

    using P = park::Progress;
    const QString parked = switches("set TELESCOPE_PARK Ok PARK=On UNPARK=Off");
    const QString parking = switches("set TELESCOPE_PARK Busy PARK=On UNPARK=Off");
    const QString unparking = switches("set TELESCOPE_PARK Busy PARK=Off UNPARK=On");
    // The two progress columns read one state from opposite ends: Unparked means that a park the
    // driver took came to nothing, and that an unpark is done.
    QTest::newRow("unparked") << QStringList{} << ParkState::Unparked << MotionBlocker::None
                              << P::Failed << P::Done;
    QTest::newRow("parked") << QStringList{parked} << ParkState::Parked << MotionBlocker::Parked
                            << P::Done << P::Failed;
    QTest::newRow("on the way to the park position")
        << QStringList{parking} << ParkState::Parking << MotionBlocker::Parking << P::UnderWay
        << P::UnderWay;
    // The parked report comes first so that the unpark starts from a settled park. Both progress
    // columns are UnderWay, because between the two ends neither request is settled.
    QTest::newRow("an unpark under way: no move yet")
        << QStringList{parked, unparking} << ParkState::Unparking << MotionBlocker::Unparking
        << P::UnderWay << P::UnderWay;
    // INDI's base class writes the request into the switches before it asks the mount.
    QTest::newRow("an unpark refused with the request echoed: still parked")
        << QStringList{parked, switches("set TELESCOPE_PARK Alert PARK=Off UNPARK=On")}
        << ParkState::Parked << MotionBlocker::Parked << P::Done << P::Failed;
    QTest::newRow("an unpark refused as the base class does it: still parked")
        << QStringList{parked, switches("set TELESCOPE_PARK Alert PARK=On UNPARK=Off")}
        << ParkState::Parked << MotionBlocker::Parked << P::Done << P::Failed;
    // PARK=On is only the request here. With an Alert the state falls back on the last settled
    // report, the Ok of MOUNT. Going by the switch would block every move of a mount that is not
    // parked.
    QTest::newRow("a park refused with the request echoed: still unparked")
        << QStringList{switches("set TELESCOPE_PARK Alert PARK=On UNPARK=Off")}
        << ParkState::Unparked << MotionBlocker::None << P::Failed << P::Done;
    // Parking is not a settled state, so the fallback goes past it to the Unparked of MOUNT and
    // not to the report just before.
    QTest::newRow("a park aborted on its way (Alert, both off): where it was before")
        << QStringList{parking, switches("set TELESCOPE_PARK Alert PARK=Off UNPARK=Off")}
        << ParkState::Unparked << MotionBlocker::None << P::Failed << P::Done;
    QTest::newRow("an unpark broken off on its way: still parked")
        << QStringList{parked, unparking, switches("set TELESCOPE_PARK Alert PARK=Off UNPARK=Off")}
        << ParkState::Parked << MotionBlocker::Parked << P::Done << P::Failed;
    const QString park_gone = R"(<delProperty device="M" name="TELESCOPE_PARK"/>)";
    // Defining the property again does not wipe what was settled while it still stands: Unparked
    // outlives the new definition, and the Alert falls back on it.
    QTest::newRow("defined again while it stands, Busy: the settled park stays")
        << QStringList{switches("def TELESCOPE_PARK Busy PARK=On UNPARK=Off"),
                       switches("set TELESCOPE_PARK Alert PARK=Off UNPARK=Off")}
        << ParkState::Unparked << MotionBlocker::None << P::Failed << P::Done;
    // The deletion takes the settled park with it. There is nothing to fall back on, so PARK=On is
    // read as it stands in spite of the Alert.
    QTest::newRow("defined anew with an Alert after it was gone: the members as they are")
        << QStringList{park_gone, switches("def TELESCOPE_PARK Alert PARK=On UNPARK=Off")}
        << ParkState::Parked << MotionBlocker::Parked << P::Done << P::Failed;
    // Unknown settles neither request in its favour, so both are Failed, but it does not block a
    // move either.
    QTest::newRow("defined anew, both off: not known")
        << QStringList{park_gone, switches("def TELESCOPE_PARK Idle PARK=Off UNPARK=Off")}
        << ParkState::Unknown << MotionBlocker::None << P::Failed << P::Failed;
    // Without the property there is no news either way, so both requests stay UnderWay, where
    // Unknown in the row above makes them Failed.
    QTest::newRow("no park at all") << QStringList{park_gone} << ParkState::NoPark
                                    << MotionBlocker::None << P::UnderWay << P::UnderWay;
}

void MountStateTest::park() {
    QFETCH(QStringList, reports);
    MountState state;
    for (const QString& xml : MOUNT + reports)
        state.apply(message_of(xml));
    // QTEST fetches the named column itself and compares with it, so these four columns have no
    // QFETCH.
    QTEST(state.park_state(), "expected");
    QTEST(motion_blocker(state), "blocker");
    QTEST(park::progress(true, state.park_state()), "park");
    QTEST(park::progress(false, state.park_state()), "unpark");
    // parked() is an optional, and comparing it with true turns unknown into false. It therefore
    // has to be true for Parked and for no other state, Parking and Unknown included.
    QCOMPARE(state.parked() == true, state.park_state() == ParkState::Parked);
}

void MountStateTest::stop_state() {
    QFETCH(QStringList, reports);
    QFETCH(QString, moved);
    QFETCH(MountAnswer::Kind, expected);

    MountState state;
    for (const QString& xml : MOUNT + reports)
        state.apply(message_of(xml));
    // Turns the column's text into a set: "NS WE" gives both axes and an empty text gives none.
    MotionAxes axes;
    if (moved.contains(QLatin1String("NS")))
        axes.insert(MotionAxis::NorthSouth);
    if (moved.contains(QLatin1String("WE")))
        axes.insert(MotionAxis::WestEast);
    QCOMPARE(state.stop_state(axes), expected);
}

void MountStateTest::stop_limit_follows_the_round_trip() {
    using std::chrono::milliseconds;
    RoundTripEstimate estimate;
    QCOMPARE(estimate.stop_limit(), RoundTripEstimate::UNMEASURED_STOP_LIMIT);
    // A quick, steady link: room for two retransmissions and little more.
    for (int i = 0; i < 10; ++i)
        estimate.add_sample(milliseconds(2));
    // Ten samples of 2 ms have to give at least 400 and less than 420 ms: the limit keeps its
    // floor although the round trip is tiny, and a steady link adds next to nothing for spread.
    QVERIFY(estimate.stop_limit() >= milliseconds(400));
    QVERIFY(estimate.stop_limit() < milliseconds(420));
    // 20 ms each way with a lost segment now and then: more room, within the bound.
    RoundTripEstimate lossy;
    // Seven answers near 43 ms and two of 250 and 260. A median of three would drop both slow
    // ones, as they are not neighbours; this estimate has to let them widen the limit.
    for (const int sample : {42, 41, 45, 250, 43, 44, 41, 260, 42})
        lossy.add_sample(milliseconds(sample));
    QVERIFY(lossy.stop_limit() > estimate.stop_limit() + milliseconds(100));
    QVERIFY(lossy.stop_limit() <= RoundTripEstimate::MAX_STOP_LIMIT);
    // Never more than a few hundred milliseconds, however slow.
    RoundTripEstimate slow;
    slow.add_sample(milliseconds(5000));
    QCOMPARE(slow.stop_limit(), RoundTripEstimate::MAX_STOP_LIMIT);
}

void MountStateTest::link_round_trip_from_medians_data() {
    QTest::addColumn<QVector<int>>("samples"); // ms
    QTest::addColumn<int>("smoothed");         // ms, rounded; -1: not measured yet

    QTest::newRow("nothing before three samples") << QVector<int>{5, 5} << -1;
    QTest::newRow("a slow first answer is outvoted") << QVector<int>{2000, 1, 1} << 1;
    QTest::newRow("a steady link") << QVector<int>{40, 42, 38, 40, 41} << 40;
    // The windows of three are 10,10,10, then 10,10,3000, then 10,3000,10, then 3000,10,10. The
    // median is 10 in each, so the slow sample does not reach the average.
    QTest::newRow("one slow answer later moves nothing")
        << QVector<int>{10, 10, 10, 3000, 10, 10} << 10;
    // The median of three: the second slow answer in a row is taken, at the lower of the two.
    QTest::newRow("two slow answers in a row count") << QVector<int>{10, 10, 10, 800, 900} << 109;
    QTest::newRow("a slow link") << QVector<int>{640, 650, 630, 640} << 640;
}

// The link's own estimate, which the window shows and the health judges: each sample the
// median of it and the two before it.
void MountStateTest::link_round_trip_from_medians() {
    QFETCH(QVector<int>, samples);
    QFETCH(int, smoothed);
    // The median has to be asked for. The stop limit test uses the default, where a single slow
    // sample does count.
    RoundTripEstimate estimate(RoundTripEstimate::Samples::MedianOfThree);
    for (const int sample : samples)
        estimate.add_sample(std::chrono::milliseconds(sample));
    // Rows with -1 end here, since smoothed() is empty until three samples are in and must not be
    // read below.
    if (smoothed < 0) {
        QVERIFY(!estimate.smoothed());
        return;
    }
    QVERIFY(estimate.smoothed());
    // For 10, 10, 10, 800, 900 the medians are 10, 10 and 800. A step of one eighth takes 10 to 10
    // + 790/8 = 108.75, which qRound makes the 109 of the table.
    QCOMPARE(qRound(estimate.smoothed()->count()), smoothed);
}

QTEST_GUILESS_MAIN(MountStateTest)
#include "test_mount_state.moc"
