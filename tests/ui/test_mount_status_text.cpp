// What the window says about the link and the mount, and why a start was refused, worked
// out from the link's reports: the sky position as a hand controller shows it (and what
// cannot be one as unknown), which of the mount's conditions the status line names first,
// the names of devices as what they are, and the boxes' texts.

#include "indi/display_text.h"
#include "indi/indi_message.h"
#include "ui/direction_after_stop.h"
#include "ui/mount_check_text.h"
#include "ui/mount_status_text.h"
#include "ui/palette.h"

#include <QtTest>
#include <limits>

namespace {

// Feeds one message through the real parser, so a test's mount learns its state the way a driver
// would tell it. QVERIFY2 returns from this helper alone: after a message that does not parse, the
// mount stays as it was and the calling test runs on, already marked as failed.
void apply(MountState* mount, const QString& xml) {
    const ParsedIndiMessage parsed = parse_indi_message(xml.toUtf8());
    QVERIFY2(parsed.outcome == ParsedIndiMessage::Outcome::Parsed, qPrintable(xml));
    mount->apply(parsed.message);
}

// Builds a switch vector from a short list: "PARK=On UNPARK=Off" becomes two defSwitch elements,
// PARK holding On and UNPARK holding Off, inside a vector with the given name and state. Nothing
// is escaped, so names and values must be plain text without spaces, '=' or XML's special
// characters.
QString switches(const QString& property, const QString& state, const QString& members) {
    QString xml = QStringLiteral("<defSwitchVector device=\"M\" name=\"%1\" state=\"%2\">")
                      .arg(property, state);
    for (const QString& member : members.split(' ', Qt::SkipEmptyParts)) {
        const QStringList pair = member.split('=');
        // Each member needs its '=': without one the split gives a single part, and pair[1] would
        // be out of range.
        xml += QStringLiteral("<defSwitch name=\"%1\">%2</defSwitch>").arg(pair[0], pair[1]);
    }
    return xml + QStringLiteral("</defSwitchVector>");
}

// Starts from a mount whose driver is connected and whose two axes are at rest, then applies
// `extra` in the order given. An extra for a property already told here comes later and replaces
// it, which is how a row makes the driver not connected or sets an axis moving.
MountState mount_with(const QStringList& extra) {
    MountState mount;
    apply(&mount, switches("CONNECTION", "Ok", "CONNECT=On DISCONNECT=Off"));
    apply(&mount, switches("TELESCOPE_MOTION_NS", "Idle", "MOTION_NORTH=Off MOTION_SOUTH=Off"));
    apply(&mount, switches("TELESCOPE_MOTION_WE", "Idle", "MOTION_WEST=Off MOTION_EAST=Off"));
    for (const QString& xml : extra)
        apply(&mount, xml);
    return mount;
}

// The link's snapshot of `mount` on server "h:1", with "why" as the link's last error.
MountSnapshot snapshot_of(LinkStatus link, const MountState& mount) {
    // The round trip and the health are left at their defaults, so a connected snapshot reads
    // "Link: —" until a test sets them. The error is set for every link status, which also shows
    // that a live link's line leaves it out.
    MountSnapshot snapshot;
    snapshot.link = link;
    snapshot.server = QStringLiteral("h:1");
    snapshot.link_error = QStringLiteral("why");
    snapshot.mount = mount;
    return snapshot;
}

} // namespace

class MountStatusTextTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls the slot ending in _data first to fill the table, then the slot of the same
    // name once for each row. A column's name and type must match its QFETCH exactly, or the row
    // fails when it is fetched.
    void sky_position_data();
    void sky_position();
    void implausible_coordinates_data();
    void implausible_coordinates();
    void names_shown_as_they_are_data();
    void names_shown_as_they_are();
    void status_line_data();
    void status_line();
    void link_health_line_data();
    void link_health_line();
    void refused_start_data();
    void refused_start();
    void direction_after_stop_data();
    void direction_after_stop();
    void motion_the_session_reported_before_the_stop_is_stale();
    void refused_start_names_what_the_server_sent();
};

void MountStatusTextTest::sky_position_data() {
    QTest::addColumn<double>("ra");
    QTest::addColumn<double>("dec");
    QTest::addColumn<QString>("text");

    // 0.5786711 h is 34.7203 min, and 0.7203 min is 43.2 s, shown as 43. In declination 0.0147° is
    // 52.9″, shown as 53: seconds are rounded, not cut.
    QTest::newRow("ordinary") << 5.5786711 << 22.0147
                              << QString::fromUtf8("RA 05h 34m 43s   Dec +22° 00′ 53″");
    // The whole degrees are zero here and zero has no sign, so the minus has to come from the
    // value itself. Taken from the degrees, -0.5 would read as half a degree north.
    QTest::newRow("southern, under a degree")
        << 0.0 << -0.5 << QString::fromUtf8("RA 00h 00m 00s   Dec -00° 30′ 00″");
    // 23.9999999 h is 86399.9996 s, which rounds to 86400 and so to 24 h, shown as 00h. Rounding
    // the seconds last, on their own, would give 60s. The declination carries the same way, up to
    // +90°.
    QTest::newRow("seconds that round up carry into minutes and hours")
        << 23.9999999 << 89.99999999 << QString::fromUtf8("RA 00h 00m 00s   Dec +90° 00′ 00″");
    // -0.0000001° is -0.00036″, which rounds to zero: the sign is chosen after the rounding, so no
    // "-00° 00′ 00″" appears.
    QTest::newRow("a sign only where there is something south")
        << 12.0 << -0.0000001 << QString::fromUtf8("RA 12h 00m 00s   Dec +00° 00′ 00″");
}

void MountStatusTextTest::sky_position() {
    QFETCH(double, ra);
    QFETCH(double, dec);
    QFETCH(QString, text);
    QCOMPARE(sky_position_text({ra, dec}), text);
}

void MountStatusTextTest::implausible_coordinates_data() {
    QTest::addColumn<double>("ra");
    QTest::addColumn<double>("dec");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("fault");

    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // One half that cannot be right does not hide the other: the declination is still shown beside
    // the unknown right ascension. The fault column says whether sky_position_fault must have
    // something to say.
    QTest::newRow("RA 1e30") << 1e30 << 10.0 << "RA —   Dec +10° 00′ 00″" << true;
    QTest::newRow("RA -1e30") << -1e30 << 10.0 << "RA —   Dec +10° 00′ 00″" << true;
    QTest::newRow("Dec 1e30") << 1.0 << 1e30 << "RA 01h 00m 00s   Dec —" << true;
    QTest::newRow("Dec -1e30") << 1.0 << -1e30 << "RA 01h 00m 00s   Dec —" << true;
    QTest::newRow("NaN both") << nan << nan << "RA —   Dec —" << true;
    QTest::newRow("infinite") << inf << -inf << "RA —   Dec —" << true;
    // Right ascension is a circle of 24 h, so a value a little outside it is brought back in and
    // is no fault: -1.5 + 24 = 22.5 h, and below 24 gives 0 and 25.5 gives 1.5 h.
    QTest::newRow("RA -1.5 h wraps") << -1.5 << 0.0 << "RA 22h 30m 00s   Dec +00° 00′ 00″" << false;
    QTest::newRow("RA 24 h exactly") << 24.0 << 0.0 << "RA 00h 00m 00s   Dec +00° 00′ 00″" << false;
    QTest::newRow("RA 25.5 h wraps") << 25.5 << 0.0 << "RA 01h 30m 00s   Dec +00° 00′ 00″" << false;
    // Declination does not wrap. Both poles are still positions, and the rows at 91 and -91 show
    // that going past either one is a fault.
    QTest::newRow("Dec +90") << 0.0 << 90.0 << "RA 00h 00m 00s   Dec +90° 00′ 00″" << false;
    QTest::newRow("Dec -90") << 0.0 << -90.0 << "RA 00h 00m 00s   Dec -90° 00′ 00″" << false;
    QTest::newRow("Dec +91") << 0.0 << 91.0 << "RA 00h 00m 00s   Dec —" << true;
    QTest::newRow("Dec -91") << 0.0 << -91.0 << "RA 00h 00m 00s   Dec —" << true;
}

// What cannot be a coordinate is shown as unknown, and said once in words.
void MountStatusTextTest::implausible_coordinates() {
    QFETCH(double, ra);
    QFETCH(double, dec);
    QFETCH(QString, text);
    QFETCH(bool, fault);
    QCOMPARE(sky_position_text({ra, dec}), text);
    const QString said = sky_position_fault({ra, dec});
    // The text and the fault must agree: words only when a coordinate is shown as unknown, and an
    // empty string otherwise. Where both are unknown, the check below asks for the right ascension
    // to be named.
    QCOMPARE(!said.isEmpty(), fault);
    if (fault)
        QVERIFY2(said.contains(text.contains(QStringLiteral("RA —")) ? "RA " : "Dec "),
                 qPrintable(said));
}

void MountStatusTextTest::names_shown_as_they_are_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("max_chars");
    QTest::addColumn<QString>("shown");

    // A character that would reorder the text is replaced by its code in angle brackets, so the
    // letters keep the order in which they were sent.
    QTest::newRow("a right-to-left override cannot turn a name around")
        << QString::fromUtf8("A\u202Eevil\u202C") << 60 << "A<U+202E>evil<U+202C>";
    QTest::newRow("isolates and marks")
        << QString::fromUtf8("\u2067EQ6\u2069 \u200F") << 60 << "<U+2067>EQ6<U+2069> <U+200F>";
    QTest::newRow("zero-width characters do not vanish")
        << QString::fromUtf8("Mo\u200Bunt\u200D\u2060\uFEFF") << 60
        << "Mo<U+200B>unt<U+200D><U+2060><U+FEFF>";
    // In UTF-16 this character is a surrogate pair. It has to be read as one code point to give
    // <U+E0041>; taken unit by unit it would give two surrogates and no format character at all.
    QTest::newRow("a format character beyond the first plane")
        << QString::fromUcs4(U"Tag\U000E0041") << 60 << "Tag<U+E0041>";
    // Each white-space character becomes a space of its own and runs are not joined: the "\r\n"
    // leaves two spaces between "One" and "CCD". Only the ends are trimmed.
    QTest::newRow("tabs and new lines become spaces, and go at either end")
        << "\t Mount\tOne\r\nCCD\u2028x \n"
        << 60 << "Mount One  CCD x";
    // The limit holds for the text as shown. Six letters and the eight characters of <U+202E> make
    // 14, over the limit of 10, so the code is dropped whole and the ellipsis follows the letters.
    QTest::newRow("a code is never cut in half")
        << QString::fromUtf8("abcdef\u202Eghi") << 10 << QString::fromUtf8("abcdef\u2026");
    // The length is counted in UTF-16 units: eight letters and two pairs make 12, though they are
    // only ten characters. With one unit kept for the ellipsis, nine remain, and a pair after the
    // eight letters would need ten. The result is therefore one unit shorter than allowed.
    QTest::newRow("nor a character outside the first plane")
        << QString::fromUcs4(U"abcdefgh\U0001F52D\U0001F52D") << 10
        << QString::fromUcs4(U"abcdefgh\u2026");
    QTest::newRow("plain names as they are")
        << "Telescope Simulator" << 60 << "Telescope Simulator";
}

// The names of devices and the driver's labels, wherever they are shown, read as what they
// are: what would hide or reorder characters is shown as its code.
void MountStatusTextTest::names_shown_as_they_are() {
    QFETCH(QString, name);
    QFETCH(int, max_chars);
    QFETCH(QString, shown);
    QCOMPARE(shorten_for_display(name, max_chars), shown);

    // The same in the box that lists the server's devices.
    MountCheck check;
    // This outcome puts the name in the box twice, as the device asked for and as one the server
    // has, so both ways into the text are covered.
    check.outcome = MountCheck::Outcome::UnknownDevice;
    check.server = QStringLiteral("h:1");
    check.device = name;
    check.devices = QStringList{name};
    const QString box = refused_start_text(check).text;
    // Newlines are the box's own layout and a plain space is ordinary text; any other white space,
    // or a format character, must have come from the name unconverted. The failure message gives
    // its code, since the character itself might not be visible.
    for (const QChar c : box)
        QVERIFY2(c.category() != QChar::Other_Format && (c == '\n' || !c.isSpace() || c == ' '),
                 qPrintable(QStringLiteral("U+%1").arg(c.unicode(), 4, 16, QLatin1Char('0'))));
}

void MountStatusTextTest::status_line_data() {
    QTest::addColumn<int>("link");
    QTest::addColumn<QStringList>("extra");
    QTest::addColumn<QString>("line");

    // The vector's state tells a finished park from one under way: PARK=On with Ok is parked,
    // while the same switches with Busy are "parking...". With Busy, the switch that is on tells
    // parking from unparking.
    const QString parked = switches("TELESCOPE_PARK", "Ok", "PARK=On UNPARK=Off");
    QTest::newRow("no server named yet: nothing known")
        << int(LinkStatus::NoServer) << QStringList{} << "Mount: —";
    QTest::newRow("connecting") << int(LinkStatus::Connecting) << QStringList{}
                                << "Link: connecting to h:1...";
    QTest::newRow("a session that failed") << int(LinkStatus::Reconnecting) << QStringList{}
                                           << "Link lost (why): reconnecting to h:1...";
    QTest::newRow("a server that never answered")
        << int(LinkStatus::Unreachable) << QStringList{}
        << "Link: no answer from h:1 (why); trying again...";
    // A live session's round trip, not measured yet in these.
    QTest::newRow("ready") << int(LinkStatus::Connected) << QStringList{}
                           << "Mount: ready (h:1)   Link: —";
    QTest::newRow("parked") << int(LinkStatus::Connected) << QStringList{parked}
                            << "Mount: PARKED: unpark it first   Link: —";
    QTest::newRow("on its way to park")
        << int(LinkStatus::Connected)
        << QStringList{switches("TELESCOPE_PARK", "Busy", "PARK=On UNPARK=Off")}
        << "Mount: parking... (Escape stops it)   Link: —";
    QTest::newRow("an unpark under way")
        << int(LinkStatus::Connected)
        << QStringList{switches("TELESCOPE_PARK", "Busy", "PARK=Off UNPARK=On")}
        << "Mount: unparking...   Link: —";
    // Both conditions hold at once here, since the later CONNECTION message replaces the connected
    // one from mount_with. The row fixes which of them is named.
    QTest::newRow("a driver not connected comes before parked")
        << int(LinkStatus::Connected)
        << QStringList{parked, switches("CONNECTION", "Idle", "CONNECT=Off DISCONNECT=On")}
        << "Mount: driver not connected to the mount   Link: —";
    QTest::newRow("a link that is lost comes before everything")
        << int(LinkStatus::Reconnecting) << QStringList{parked}
        << "Link lost (why): reconnecting to h:1...";
}

void MountStatusTextTest::status_line() {
    QFETCH(int, link);
    QFETCH(QStringList, extra);
    QFETCH(QString, line);

    // The link's status is kept in the table as an int and cast back here. Only the link line is
    // compared; what describe_mount says on its other lines is not this test's concern.
    QCOMPARE(describe_mount(snapshot_of(LinkStatus(link), mount_with(extra))).link.text, line);
}

void MountStatusTextTest::link_health_line_data() {
    using Cause = LinkHealthReport::Cause;
    using std::chrono::milliseconds;
    QTest::addColumn<int>("link");
    QTest::addColumn<bool>("parked");
    QTest::addColumn<int>("round_trip"); // -1: not measured
    QTest::addColumn<LinkHealthReport>("health");
    QTest::addColumn<QString>("line");
    // True asks for BAD_LINE_STYLE; false leaves the style unchecked. The row for the lost link is
    // true although its text has no poor-link warning, because a lost link is itself shown in that
    // style.
    QTest::addColumn<bool>("warns");

    const int connected = int(LinkStatus::Connected);
    QTest::newRow("measured") << connected << false << 23 << LinkHealthReport{}
                              << "Mount: ready (h:1)   Link: 23 ms" << false;
    // Zero is a measurement and must not be taken for "not measured": it reads "< 1 ms", where an
    // unset round trip reads "—".
    QTest::newRow("under a millisecond, on loopback")
        << connected << false << 0 << LinkHealthReport{} << "Mount: ready (h:1)   Link: < 1 ms"
        << false;
    QTest::newRow("poor by the round trip: the warning first")
        << connected << false << 640
        << LinkHealthReport{Cause::RoundTrip, milliseconds(640), milliseconds(0)}
        << "Poor link: round trip 640 ms\nMount: ready (h:1)   Link: 640 ms" << true;
    // The report's cause picks the sentence, so a good round trip of 40 ms is not blamed. The
    // stop's 1849 ms are shown in seconds with one decimal, 1.8 s.
    QTest::newRow("poor by a slow stop, the round trip good")
        << connected << false << 40
        << LinkHealthReport{Cause::SlowStop, milliseconds(40), milliseconds(1849)}
        << "Poor link: the last stop took 1.8 s to be confirmed\nMount: ready (h:1)   Link: 40 ms"
        << true;
    QTest::newRow("poor and parked: both said")
        << connected << true << 640
        << LinkHealthReport{Cause::RoundTrip, milliseconds(640), milliseconds(0)}
        << "Poor link: round trip 640 ms\nMount: PARKED: unpark it first   Link: 640 ms" << true;
    // The last measure of a session that has failed tells nothing of the next.
    QTest::newRow("lost: neither the round trip nor the warning")
        << int(LinkStatus::Reconnecting) << false << 640
        << LinkHealthReport{Cause::RoundTrip, milliseconds(640), milliseconds(0)}
        << "Link lost (why): reconnecting to h:1..." << true;
}

void MountStatusTextTest::link_health_line() {
    QFETCH(int, link);
    QFETCH(bool, parked);
    QFETCH(int, round_trip);
    QFETCH(LinkHealthReport, health);
    QFETCH(QString, line);
    QFETCH(bool, warns);

    MountSnapshot snapshot = snapshot_of(
        LinkStatus(link),
        mount_with(parked ? QStringList{switches("TELESCOPE_PARK", "Ok", "PARK=On UNPARK=Off")}
                          : QStringList{}));
    // A negative number leaves the round trip unset, as it is before the first measurement.
    if (round_trip >= 0)
        snapshot.round_trip = std::chrono::milliseconds(round_trip);
    snapshot.health = health;
    const StatusLine status = describe_mount(snapshot).link;
    QCOMPARE(status.text, line);
    // Said in the alarm's colour as well as in words.
    if (warns)
        QCOMPARE(status.style, BAD_LINE_STYLE);
}

void MountStatusTextTest::refused_start_data() {
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QStringList>("devices");
    QTest::addColumn<int>("device_count");
    QTest::addColumn<QString>("devices_error");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");

    QTest::newRow("no server")
        << int(MountCheck::Outcome::Unreachable) << QStringList{} << 0 << QString()
        << "No INDI Server"
        << "Could not reach the INDI server at 127.0.0.1:7624: Connection refused.\n\n"
           "Start the INDI server (Ekos starts it with a profile) and check the address and "
           "port, then start again.";
    // The 70-character name is cut to 40: 39 letters and the ellipsis. The count is 0 here
    // although two devices are listed, and the text must then have no "and ... more" line.
    QTest::newRow("unknown name: the devices there, quoted and cut")
        << int(MountCheck::Outcome::UnknownDevice)
        << QStringList{"Telescope Simulator", QString(70, 'x')} << 0 << QString() << "Unknown Mount"
        << "The INDI server at 127.0.0.1:7624 has no device named \"Skywatcher Alt-Az\".\n\n"
           "Devices on this server:\n\"Telescope Simulator\"\n\"" +
               QString(39, 'x') + QChar(0x2026) +
               "\"\n\nType the mount's name as Ekos shows it, then start again.";
    // The list holds fewer names than the server has devices: 32 against a count of 5000. Eight
    // are shown, and the rest is worked out from the count, 5000 - 8 = 4992, not from the list's
    // length.
    QStringList many;
    for (int i = 0; i < 32; ++i)
        many << QStringLiteral("CCD %1").arg(i);
    QTest::newRow("thousands of devices: some listed, the rest counted")
        << int(MountCheck::Outcome::UnknownDevice) << many << 5000 << QString() << "Unknown Mount"
        << "The INDI server at 127.0.0.1:7624 has no device named \"Skywatcher Alt-Az\".\n\n"
           "Devices on this server:\n\"CCD 0\"\n\"CCD 1\"\n\"CCD 2\"\n\"CCD 3\"\n\"CCD 4\"\n"
           "\"CCD 5\"\n\"CCD 6\"\n\"CCD 7\"\nand 4992 more.\n\n"
           "Type the mount's name as Ekos shows it, then start again.";
    QTest::newRow("unknown name on a server without devices")
        << int(MountCheck::Outcome::UnknownDevice) << QStringList{} << 0 << QString()
        << "Unknown Mount"
        << "The INDI server at 127.0.0.1:7624 has no device named \"Skywatcher Alt-Az\".\n\n"
           "It has no devices at all: is the mount's driver running?\n\n"
           "Type the mount's name as Ekos shows it, then start again.";
    // The list is empty here too, as in the row before, but the error says that it was never read.
    // The box must not claim that the server has no devices.
    QTest::newRow("unknown name, the list could not be read")
        << int(MountCheck::Outcome::UnknownDevice) << QStringList{} << 0
        << "Connection reset by peer"
        << "Unknown Mount"
        << "The INDI server at 127.0.0.1:7624 has no device named \"Skywatcher Alt-Az\".\n\n"
           "Its devices could not be listed (Connection reset by peer).\n\n"
           "Type the mount's name as Ekos shows it, then start again.";
    QTest::newRow("driver not connected")
        << int(MountCheck::Outcome::NotConnected) << QStringList{} << 0 << QString()
        << "Mount Not Connected"
        << "The driver of \"Skywatcher Alt-Az\" on 127.0.0.1:7624 is not connected to the "
           "mount.\n\nConnect it in Ekos (or in INDI's control panel), then start again.";
}

void MountStatusTextTest::refused_start() {
    QFETCH(int, outcome);
    QFETCH(QStringList, devices);
    QFETCH(int, device_count);
    QFETCH(QString, devices_error);
    QFETCH(QString, title);
    QFETCH(QString, text);

    // Each row gets the same error, yet only the text for the unreachable server quotes it. The
    // other rows thus also check that it stays out of boxes where it does not belong.
    MountCheck check;
    check.outcome = MountCheck::Outcome(outcome);
    check.server = QStringLiteral("127.0.0.1:7624");
    check.device = QStringLiteral("Skywatcher Alt-Az");
    check.error = QStringLiteral("Connection refused");
    check.devices = devices;
    check.device_count = device_count;
    check.devices_error = devices_error;
    const CheckBoxText box = refused_start_text(check);
    QCOMPARE(box.title, title);
    QCOMPARE(box.text, text);
}

void MountStatusTextTest::direction_after_stop_data() {
    QTest::addColumn<QStringList>("extra");
    QTest::addColumn<bool>("in_control_mode");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("alarm");

    const QString reported = QStringLiteral("\nReported by the mount, not sent from here.");
    // Control mode changes only the words for a mount at rest. A motion reported after the stop
    // raises the alarm with the mode on or off, as the last two rows show.
    QTest::newRow("at rest, in control mode") << QStringList{} << true << "STOPPED (Stop)" << false;
    QTest::newRow("at rest, after control mode") << QStringList{} << false << "STOPPED" << false;
    QTest::newRow("moving north again")
        << QStringList{switches("TELESCOPE_MOTION_NS", "Busy", "MOTION_NORTH=On MOTION_SOUTH=Off")}
        << true << "MOVING NORTH / UP" + reported << true;
    // The west-east report is applied first, yet north-south is named first: the order is the
    // text's own and does not depend on which message came before.
    QTest::newRow("both axes, north-south first")
        << QStringList{switches("TELESCOPE_MOTION_WE", "Busy", "MOTION_WEST=Off MOTION_EAST=On"),
                       switches("TELESCOPE_MOTION_NS", "Busy", "MOTION_NORTH=Off MOTION_SOUTH=On")}
        << false << "MOVING SOUTH / DOWN + EAST / RIGHT" + reported << true;
}

void MountStatusTextTest::direction_after_stop() {
    QFETCH(QStringList, extra);
    QFETCH(bool, in_control_mode);
    QFETCH(QString, text);
    QFETCH(bool, alarm);

    // The leading :: is needed because this slot has the same name as the free function, and
    // inside the class the slot's name would be found first.
    const DirectionLine line = ::direction_after_stop(mount_with(extra), in_control_mode);
    QCOMPARE(line.text, text);
    QCOMPARE(line.alarm, alarm);
}

void MountStatusTextTest::motion_the_session_reported_before_the_stop_is_stale() {
    // The stop was confirmed on a connection of its own while the session still held the
    // west move: that is no motion of the mount's own, until the session says otherwise.
    const QString west_on =
        switches("TELESCOPE_MOTION_WE", "Busy", "MOTION_WEST=On MOTION_EAST=Off");
    const QString west_off =
        switches("TELESCOPE_MOTION_WE", "Idle", "MOTION_WEST=Off MOTION_EAST=Off");
    const QString stopped = QStringLiteral("STOPPED (Stop)");
    // One object goes through the whole sequence, since it remembers between calls what was stale
    // at the stop. The order matters: the same west move is ignored before the session has
    // reported the axis at rest and raises the alarm after it.
    DirectionAfterStop direction;
    direction.stop_confirmed(mount_with({west_on}));
    QCOMPARE(direction.follow(mount_with({west_on}), true).text, stopped);
    QCOMPARE(direction.follow(mount_with({west_off}), true).text, stopped);
    // Once the session has caught up, every report is the mount's own.
    const DirectionLine again = direction.follow(mount_with({west_on}), true);
    // Only the beginning is compared, as the text goes on with the note that the motion was
    // reported by the mount.
    QVERIFY2(again.text.startsWith(QStringLiteral("MOVING WEST / LEFT")), qPrintable(again.text));
    QVERIFY(again.alarm);
}

void MountStatusTextTest::refused_start_names_what_the_server_sent() {
    // Reached, so not "could not reach"; and silent, so not "no devices".
    MountCheck check;
    check.outcome = MountCheck::Outcome::ServerFault;
    check.server = QStringLiteral("127.0.0.1:7624");
    check.device = QStringLiteral("Skywatcher Alt-Az");
    // The error is set into the middle of a sentence, after "was reached, but", which is why it
    // begins in lower case and has no full stop; the box adds that itself.
    check.error = QStringLiteral("the server answered nothing within 4 s");
    const CheckBoxText box = refused_start_text(check);
    QCOMPARE(box.title, QStringLiteral("INDI Server Problem"));
    QCOMPARE(box.text,
             QStringLiteral("The INDI server at 127.0.0.1:7624 was reached, but the server "
                            "answered nothing within 4 s.\n\nCheck that the address and port "
                            "are the INDI server's and that the mount's driver runs, then start "
                            "again."));
}

// Runs the tests with a QCoreApplication, so no display is needed. The .moc file is included below
// because the class with Q_OBJECT is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(MountStatusTextTest)
#include "test_mount_status_text.moc"
