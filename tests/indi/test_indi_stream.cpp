// Reading what an INDI server sends on a live session: the stream cut into its elements
// however the bytes arrive, each element read into a message, the numbers drivers write,
// and text that is not UTF-8.

#include "indi/indi_message.h"
#include "indi/indi_stream_splitter.h"
#include "indi/utf8.h"

#include <QtTest>

using Status = IndiStreamSplitter::Status;
// Lets Status be a column type in the data tables: addColumn and QFETCH carry each cell through
// Qt's meta-type system, which has to know an enum declared elsewhere.
Q_DECLARE_METATYPE(Status)

namespace {

// A few seconds of what Debian's server sends the telescope simulator's clients, as it
// lays it out: definitions with line breaks, a message, a set and a deletion.
const QByteArray SIMULATOR_STREAM =
    R"stream(<defSwitchVector device="Telescope Simulator" name="CONNECTION" label="Connection" group="Main Control" state="Ok" perm="rw" rule="OneOfMany" timeout="60" timestamp="2026-12-15T18:00:00">
    <defSwitch name="CONNECT" label="Connect">
On
    </defSwitch>
    <defSwitch name="DISCONNECT" label="Disconnect">
Off
    </defSwitch>
</defSwitchVector>
<message device="Telescope Simulator" timestamp="2026-12-15T18:00:00" message="[INFO] Telescope simulator is online. "/>
<defNumberVector device="Telescope Simulator" name="EQUATORIAL_EOD_COORD" label="Eq. Coordinates" group="Main Control" state="Idle" perm="rw" timeout="60" timestamp="2026-12-15T18:00:00">
    <defNumber name="RA" label="RA (hh:mm:ss)" format="%010.6m" min="0" max="24" step="0">
5.5786711290000001247
    </defNumber>
    <defNumber name="DEC" label="DEC (dd:mm:ss)" format="%010.6m" min="-90" max="90" step="0">
90
    </defNumber>
</defNumberVector>
<setSwitchVector device="Telescope Simulator" name="TELESCOPE_MOTION_WE" state="Busy" timeout="60" timestamp="2026-12-15T18:00:01">
    <oneSwitch name="MOTION_WEST">
On
    </oneSwitch>
    <oneSwitch name="MOTION_EAST">
Off
    </oneSwitch>
</setSwitchVector>
<delProperty device="Telescope Simulator" name="TELESCOPE_PARK" timestamp="2026-12-15T18:00:02"/>
)stream";

// Feeds the stream as one piece to a fresh splitter. The status is dropped, so a stream that
// failed half way would only give a shorter list; pieces_give_the_same_elements checks the count
// and the status for SIMULATOR_STREAM, and parse_data relies on that when it indexes the result.
QByteArrayList split_whole(const QByteArray& stream) {
    IndiStreamSplitter splitter;
    QByteArrayList elements;
    splitter.feed(stream, &elements);
    return elements;
}

// The message in short: "Set Switch Telescope Simulator TELESCOPE_MOTION_WE Busy
// [MOTION_WEST=On MOTION_EAST=Off]".
QString summary(const IndiMessage& message) {
    // These three tables are indexed by the integer value of the enumerators, so their order must
    // follow the enums of IndiMessage. An enumerator added in the middle shifts every later name,
    // and one added at the end reads past its table until a string is added here too.
    static const char* const KINDS[] = {"Define", "Set", "Delete", "Message", "PingReply", "Other"};
    static const char* const TYPES[] = {"-", "Switch", "Number", "Text", "Light", "Blob"};
    static const char* const STATES[] = {"Idle", "Ok", "Busy", "Alert"};
    QStringList members;
    for (const IndiMember& member : message.members) {
        // The label shows in parentheses only where there is one: "CONNECT(Connect)=On" from a
        // definition, "MOTION_WEST=On" from a set.
        members << member.name + (member.label.isEmpty() ? QString() : "(" + member.label + ")") +
                       "=" + member.value;
    }
    // An empty device or name still takes its place in the join, so it shows as an extra space:
    // the deletion of device M with no name reads "Delete - M  - []". The state prints as "-" when
    // has_state is false, which keeps a missing state apart from Idle.
    QStringList parts = {QLatin1String(KINDS[int(message.kind)]),
                         QLatin1String(TYPES[int(message.type)]), message.device, message.name,
                         message.has_state ? QLatin1String(STATES[int(message.state)])
                                           : QStringLiteral("-")};
    // The quotes make blanks at either end of the text visible in the expected strings.
    if (!message.message.isEmpty())
        parts << "'" + message.message + "'";
    if (!message.uid.isEmpty())
        parts << "uid=" + message.uid;
    return parts.join(' ') + " [" + members.join(' ') + "]";
}

} // namespace

// Tests the reading of a stream stage by stage: the splitter that cuts bytes into elements, the
// parser that turns one element into a message, then the number and UTF-8 helpers on their own. Qt
// Test runs each private slot as a test, and a slot whose name ends in _data fills the table for
// the slot it is named after, which then runs once per row.
class IndiStreamTest : public QObject {
    Q_OBJECT

private slots:
    void splitter_data();
    void splitter();
    void pieces_give_the_same_elements();
    void too_large_stays_failed();
    void parse_data();
    void parse();
    void other_devices_are_passed_over();
    void numbers_data();
    void numbers();
    void decode_drops_invalid_utf8_data();
    void decode_drops_invalid_utf8();
};

// Each row gives the pieces in the order they are fed, the elements expected from all of them
// together, and the status of the last feed alone.
void IndiStreamTest::splitter_data() {
    QTest::addColumn<QByteArrayList>("pieces");
    QTest::addColumn<QByteArrayList>("elements");
    QTest::addColumn<Status>("status");

    QTest::newRow("two elements in one piece")
        << QByteArrayList{"<a x='1'><b/></a>\n<c/>"} << QByteArrayList{"<a x='1'><b/></a>", "<c/>"}
        << Status::Ok;
    // The element is complete only in the third piece, whose tail "<d" already belongs to the next
    // one. That tail is neither an element nor an error: it waits for more bytes, and the status
    // stays Ok.
    QTest::newRow("an element over three pieces, the next one started")
        << QByteArrayList{"<defSwitchVector n", "ame=\"X\"><defSwitch/></defSwitch", "Vector><d"}
        << QByteArrayList{R"(<defSwitchVector name="X"><defSwitch/></defSwitchVector>)"}
        << Status::Ok;
    // A splitter that ended a tag at the first '>' would cut after "a >", and one that counted
    // tags inside quotes would take </x> for a closing tag.
    QTest::newRow("markup characters inside quotes")
        << QByteArrayList{R"(<message device="M" message="a > b </x> <c/>"/>)"}
        << QByteArrayList{R"(<message device="M" message="a > b </x> <c/>"/>)"} << Status::Ok;
    // Only the kind of quote that opened a value closes it. Were the apostrophe in "it's" taken
    // for an opening quote, the tag's real end would be hidden.
    QTest::newRow("a single quote inside double quotes")
        << QByteArrayList{R"(<a b="it's"><c d='say "hi"'/></a>)"}
        << QByteArrayList{R"(<a b="it's"><c d='say "hi"'/></a>)"} << Status::Ok;
    // XML allows a bare '>' in text, so it has a meaning only inside a tag.
    QTest::newRow("text with '>' inside an element")
        << QByteArrayList{"<a>1 > 0</a>"} << QByteArrayList{"<a>1 > 0</a>"} << Status::Ok;
    // The <a> in the comment must not open an element: nothing closes it, and the real <a/> and
    // <b/> would be swallowed as its children.
    QTest::newRow("declaration, comment and instruction between elements are skipped")
        << QByteArrayList{"<?xml version=\"1.0\"?>\n<!-- <a> -->\n<a/><!DOCTYPE x><?pi ?><b/>"}
        << QByteArrayList{"<a/>", "<b/>"} << Status::Ok;
    // Neither </a> inside the comment or the CDATA section may close the element. The bytes come
    // out unchanged, comment and CDATA marks included, since the splitter only cuts.
    QTest::newRow("a comment and CDATA inside an element belong to it")
        << QByteArrayList{"<a><!-- </a> --><![CDATA[</a>]]></a>"}
        << QByteArrayList{"<a><!-- </a> --><![CDATA[</a>]]></a>"} << Status::Ok;
    // The closing "-->" comes one character per piece, so how much of it has matched must be
    // remembered from one feed to the next.
    QTest::newRow("a comment's end split over pieces")
        << QByteArrayList{"<!-- x -", "-", "><a/>"} << QByteArrayList{"<a/>"} << Status::Ok;
    QTest::newRow("nothing but white space")
        << QByteArrayList{" \r\n\t "} << QByteArrayList{} << Status::Ok;
    // What was complete before the fault is still handed over; <b/>, after it in the same piece,
    // is not.
    QTest::newRow("text between elements")
        << QByteArrayList{"<a/>hello<b/>"} << QByteArrayList{"<a/>"} << Status::NotXml;
    QTest::newRow("a closing tag that closes nothing")
        << QByteArrayList{"</a><b/>"} << QByteArrayList{} << Status::NotXml;
    QTest::newRow("an empty tag") << QByteArrayList{"<a/><>"} << QByteArrayList{"<a/>"}
                                  << Status::NotXml;
    QTest::newRow("a tag opened inside a tag")
        << QByteArrayList{"<a <b>"} << QByteArrayList{} << Status::NotXml;
    // The second piece would be fine on its own, but a failure lasts: feed goes on returning
    // NotXml and adds no element.
    QTest::newRow("after a failure nothing more")
        << QByteArrayList{"x", "<a/>"} << QByteArrayList{} << Status::NotXml;
}

// The same list goes to every feed, which appends to it, so found gathers the elements of all
// pieces. Only the last status is kept; an earlier failure shows in it because failures last.
void IndiStreamTest::splitter() {
    QFETCH(QByteArrayList, pieces);
    QFETCH(QByteArrayList, elements);
    QFETCH(Status, status);

    IndiStreamSplitter splitter;
    QByteArrayList found;
    Status last = Status::Ok;
    for (const QByteArray& piece : pieces)
        last = splitter.feed(piece, &found);
    QCOMPARE(found, elements);
    QCOMPARE(last, status);
}

void IndiStreamTest::pieces_give_the_same_elements() {
    const QByteArrayList whole = split_whole(SIMULATOR_STREAM);
    // Guards the comparisons below: two empty lists would be equal as well.
    QCOMPARE(whole.size(), 5);
    QVERIFY(whole[0].startsWith("<defSwitchVector") && whole[0].endsWith("</defSwitchVector>"));
    // Cut in two at every place, and byte by byte: the same elements.
    for (int cut = 0; cut <= SIMULATOR_STREAM.size(); ++cut) {
        // A new splitter for every cut, so that nothing carries over from the one before. The cuts
        // at 0 and at the full size also feed an empty piece, which must return Ok.
        IndiStreamSplitter splitter;
        QByteArrayList found;
        QCOMPARE(splitter.feed(SIMULATOR_STREAM.left(cut), &found), Status::Ok);
        QCOMPARE(splitter.feed(SIMULATOR_STREAM.mid(cut), &found), Status::Ok);
        QCOMPARE(found, whole);
        // The stream ends in a line break after its last element, so zero also shows that white
        // space between elements is not held.
        QCOMPARE(splitter.pending_bytes(), 0);
    }
    // The hardest split: every tag name, quote and closing mark is broken up, and all state has to
    // live in the splitter between calls.
    IndiStreamSplitter splitter;
    QByteArrayList found;
    for (const char byte : SIMULATOR_STREAM)
        QCOMPARE(splitter.feed(&byte, 1, &found), Status::Ok);
    QCOMPARE(found, whole);
}

// An element that never ends must not grow without bound. Two tags are left open here and filled
// with text until the splitter refuses, after which only reset() makes it usable again.
void IndiStreamTest::too_large_stays_failed() {
    IndiStreamSplitter splitter;
    QByteArrayList found;
    const QByteArray start = R"(<defTextVector device="M" name="BIG"><defText name="T">)";
    QCOMPARE(splitter.feed(start, &found), Status::Ok);
    const QByteArray filler(64 * 1024, 'x');
    Status status = Status::Ok;
    int fed = start.size();
    // The upper bound ends the loop even if the splitter never refuses: once more than the limit
    // and one extra filler have gone in, it stops with status Ok and the comparison below fails,
    // instead of filling the memory.
    while (status == Status::Ok && fed <= IndiStreamSplitter::MAX_ELEMENT_BYTES + filler.size()) {
        status = splitter.feed(filler, &found);
        fed += filler.size();
    }
    QCOMPARE(status, Status::TooLarge);
    // Nothing of it is held any more, and the stream cannot be followed again.
    QCOMPARE(splitter.pending_bytes(), 0);
    // These closing tags would complete the element, and <a/> is a good one after it, yet neither
    // comes out: the failure outlasts the bytes that caused it.
    QCOMPARE(splitter.feed(QByteArray("</defText></defTextVector><a/>"), &found), Status::TooLarge);
    QVERIFY(found.isEmpty());
    splitter.reset();
    QCOMPARE(splitter.feed(QByteArray("<a/>"), &found), Status::Ok);
    QCOMPARE(found, QByteArrayList{"<a/>"});
}

// The first rows take their elements from the splitter, so the simulator's stream goes through
// both stages. The expected text is in the form summary() gives; a null QString stands for an
// element the parser must refuse.
void IndiStreamTest::parse_data() {
    QTest::addColumn<QByteArray>("element");
    QTest::addColumn<QString>("parsed");

    const QByteArrayList stream = split_whole(SIMULATOR_STREAM);
    // The values arrive with line breaks and indentation around them, as "\nOn\n    ", and must be
    // read as "On".
    QTest::newRow("switch definition, labels and values trimmed")
        << stream[0]
        << "Define Switch Telescope Simulator CONNECTION Ok [CONNECT(Connect)=On "
           "DISCONNECT(Disconnect)=Off]";
    // Unlike a member's value, the message attribute keeps its trailing blank.
    QTest::newRow("message element") << stream[1]
                                     << "Message - Telescope Simulator  - "
                                        "'[INFO] Telescope simulator is online. ' []";
    // The value stays text with all its digits, more than a double can hold; turning it into a
    // number is left to parse_indi_number.
    QTest::newRow("number definition")
        << stream[2]
        << "Define Number Telescope Simulator EQUATORIAL_EOD_COORD Idle "
           "[RA(RA (hh:mm:ss))=5.5786711290000001247 DEC(DEC (dd:mm:ss))=90]";
    QTest::newRow("switch set") << stream[3]
                                << "Set Switch Telescope Simulator TELESCOPE_MOTION_WE Busy "
                                   "[MOTION_WEST=On MOTION_EAST=Off]";
    QTest::newRow("deletion of one property")
        << stream[4] << "Delete - Telescope Simulator TELESCOPE_PARK - []";
    // The empty name is the one thing that tells the deletion of a whole device from that of a
    // single property.
    QTest::newRow("deletion of a whole device")
        << QByteArray(R"(<delProperty device="M"/>)") << "Delete - M  - []";
    QTest::newRow("a set with the driver's words and an Alert")
        << QByteArray(R"(<setSwitchVector device="M" name="TELESCOPE_TRACK_STATE" state="Alert" )"
                      R"(message="Tracking failed"><oneSwitch name="TRACK_ON">Off</oneSwitch>)"
                      R"(</setSwitchVector>)")
        << "Set Switch M TELESCOPE_TRACK_STATE Alert 'Tracking failed' [TRACK_ON=Off]";
    QTest::newRow("text, light and BLOB vectors")
        << QByteArray(R"(<setLightVector device="M" name="L" state="Ok"><oneLight name="A">Busy)"
                      R"(</oneLight></setLightVector>)")
        << "Set Light M L Ok [A=Busy]";
    // An unknown state does not make the element malformed: its members are still read, and
    // has_state is false.
    QTest::newRow("a state INDI does not have reads as none")
        << QByteArray(R"(<setTextVector device="M" name="T" state="Sunny"><oneText name="A">x)"
                      R"(</oneText></setTextVector>)")
        << "Set Text M T - [A=x]";
    // Device and name are both empty, hence the three spaces between the dashes.
    QTest::newRow("the server's answer to a ping")
        << QByteArray(R"(<pingReply uid="corvalen-7"/>)") << "PingReply -   - uid=corvalen-7 []";
    // A new...Vector is of kind Other and gets no type, though its name says Switch; device, name
    // and members are read all the same.
    QTest::newRow("another client's command, echoed")
        << QByteArray(R"(<newSwitchVector device="M" name="P"><oneSwitch name="A">On</oneSwitch>)"
                      R"(</newSwitchVector>)")
        << "Other - M P - [A=On]";
    QTest::newRow("entities read")
        << QByteArray(R"(<message device="M" message="a &amp; &lt;b&gt;"/>)")
        << "Message - M  - 'a & <b>' []";
    // C3 A9 is a valid "é" and stays. FF and FE can occur nowhere in UTF-8 and are dropped before
    // they can make the whole element malformed.
    QTest::newRow("bytes that are not UTF-8 are left out")
        << QByteArray("<message device=\"M\" message=\"caf\xC3\xA9 \xFF\xFEok\"/>")
        << QString::fromUtf8("Message - M  - 'café ok' []");
    QTest::newRow("not well-formed: a bare ampersand")
        << QByteArray(R"(<setSwitchVector device="M" name="P" message="Fast & far"/>)")
        << QString();
    QTest::newRow("not well-formed: an unclosed member")
        << QByteArray(R"(<setSwitchVector device="M" name="P"><oneSwitch name="A">On)")
        << QString();
    // Put together from parts because a QByteArray made from a plain literal ends at the first
    // null byte.
    QTest::newRow("not well-formed: a null byte")
        << QByteArray("<message device=\"M\" message=\"a") + '\0' + QByteArray("b\"/>")
        << QString();
}

void IndiStreamTest::parse() {
    QFETCH(QByteArray, element);
    QFETCH(QString, parsed);

    const ParsedIndiMessage result = parse_indi_message(element);
    // isNull, not isEmpty: only a row that gave QString() expects a failure. The parser must then
    // also say what was wrong.
    if (parsed.isNull()) {
        QCOMPARE(int(result.outcome), int(ParsedIndiMessage::Outcome::Malformed));
        QVERIFY(!result.error.isEmpty());
        return;
    }
    // QVERIFY2 so that a failing row prints the parser's own error.
    QVERIFY2(result.outcome == ParsedIndiMessage::Outcome::Parsed, qPrintable(result.error));
    QCOMPARE(summary(result.message), parsed);
}

// The second argument names the one device whose messages are wanted. The parse test leaves it out
// and gets the messages of every device in its table; here the same element is passed over for one
// name and read for the other.
void IndiStreamTest::other_devices_are_passed_over() {
    const QByteArray set = R"(<setSwitchVector device="CCD Simulator" name="P" state="Ok">)"
                           R"(<oneSwitch name="A">On</oneSwitch></setSwitchVector>)";
    QCOMPARE(int(parse_indi_message(set, QStringLiteral("Mount")).outcome),
             int(ParsedIndiMessage::Outcome::OtherDevice));
    QCOMPARE(int(parse_indi_message(set, QStringLiteral("CCD Simulator")).outcome),
             int(ParsedIndiMessage::Outcome::Parsed));
    // A message for no device is for no mount; a ping's answer names none, and is the
    // session's own.
    QCOMPARE(
        int(parse_indi_message(R"(<message message="hello"/>)", QStringLiteral("Mount")).outcome),
        int(ParsedIndiMessage::Outcome::OtherDevice));
    const ParsedIndiMessage ping =
        parse_indi_message(R"(<pingReply uid="1"/>)", QStringLiteral("Mount"));
    QCOMPARE(int(ping.outcome), int(ParsedIndiMessage::Outcome::Parsed));
    QCOMPARE(int(ping.message.kind), int(IndiMessage::Kind::PingReply));
    QCOMPARE(ping.message.uid, QStringLiteral("1"));
}

// Where read is false the value column is only a filler, and numbers() does not compare it.
void IndiStreamTest::numbers_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("read");
    QTest::addColumn<double>("value");

    QTest::newRow("decimal") << "5.5786711290000001247" << true << 5.5786711290000001247;
    QTest::newRow("decimal with spaces") << "  -12.25 \n" << true << -12.25;
    QTest::newRow("exponent") << "1e-3" << true << 0.001;
    // Sexagesimal fields add up as 5 + 34/60 + 32/3600, about 5.5756.
    QTest::newRow("hours, minutes, seconds") << "5:34:32" << true << 5 + 34 / 60.0 + 32 / 3600.0;
    // Gives -12.51. With the sign on the first field alone it would be -12 + 0.51 = -11.49, a
    // wrong position that still looks plausible.
    QTest::newRow("the sign applies to all fields")
        << "-12:30:36" << true << -(12 + 30 / 60.0 + 36 / 3600.0);
    // Separators may be mixed within one number: 5, 34 and 30 give 5 + 34.5/60 = 5.575.
    QTest::newRow("blank and semicolon separators") << "5 34;30" << true << 5 + 34.5 / 60.0;
    QTest::newRow("two fields") << "+1:30" << true << 1.5;
    QTest::newRow("fractional seconds") << "0:0:1.5" << true << 1.5 / 3600.0;
    QTest::newRow("four fields") << "1:2:3:4" << false << 0.0;
    QTest::newRow("words") << "north" << false << 0.0;
    QTest::newRow("empty") << "" << false << 0.0;
    QTest::newRow("not a number") << "nan" << false << 0.0;
    QTest::newRow("infinite") << "inf" << false << 0.0;
}

void IndiStreamTest::numbers() {
    QFETCH(QString, text);
    QFETCH(bool, read);
    QFETCH(double, value);

    // Starts at a value no row expects, so a parser that returns true without writing its result
    // is caught. QCOMPARE allows doubles a tiny relative difference, which absorbs the rounding of
    // the sums in the table.
    double found = -1;
    QCOMPARE(parse_indi_number(text, &found), read);
    if (read)
        QCOMPARE(found, value);
}

// Invalid bytes must vanish without a replacement character and without taking valid neighbours
// along, so most rows set a bad sequence between "a" and "b" and expect "ab".
void IndiStreamTest::decode_drops_invalid_utf8_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");

    QTest::newRow("ASCII") << QByteArray("Find") << "Find";
    QTest::newRow("two, three and four bytes kept")
        << QByteArray("\xC3\xBC \xE2\x98\xBE \xF0\x9F\x94\xAD") << QString::fromUtf8("ü ☾ 🔭");
    // The literal is split before "b" because b is a hex digit: "\x80b" would be read as a single
    // escape. The rows below are split for the same reason.
    QTest::newRow("lone continuation byte") << QByteArray("a\x80"
                                                          "b")
                                            << "ab";
    QTest::newRow("byte never valid") << QByteArray("a\xFF\xFE"
                                                    "b")
                                      << "ab";
    // C0 AF is '/' spread over two bytes. UTF-8 allows only the shortest form of a character, so
    // both bytes go.
    QTest::newRow("overlong two-byte form") << QByteArray("a\xC0\xAF"
                                                          "b")
                                            << "ab";
    QTest::newRow("overlong three-byte form") << QByteArray("a\xE0\x80\xAF"
                                                            "b")
                                              << "ab";
    // ED A0 80 would be U+D800, half of a UTF-16 pair, which is no character of its own.
    QTest::newRow("surrogate") << QByteArray("a\xED\xA0\x80"
                                             "b")
                               << "ab";
    // F4 90 80 80 would be U+110000, the first value past the end of Unicode. F4 itself is a valid
    // lead byte, so the second byte has to be checked as well.
    QTest::newRow("above U+10FFFF") << QByteArray("a\xF4\x90\x80\x80"
                                                  "b")
                                    << "ab";
    // E2 announces two more bytes, but "b" cannot be one of them. Only E2 is dropped; skipping the
    // announced length would lose "bc".
    QTest::newRow("lead byte followed by ASCII keeps the ASCII") << QByteArray("a\xE2"
                                                                               "bc")
                                                                 << "abc";
    // The third byte of the sequence never comes. The decoder must not read past the end, and
    // drops the two it has.
    QTest::newRow("sequence cut at the end") << QByteArray("ab\xE2\x98") << "ab";
    // The explicit length of 3 is needed on both sides, since without it both strings would end at
    // the null byte and the row would only compare "a" with "a".
    QTest::newRow("null byte is valid UTF-8, and what follows it is kept")
        << QByteArray("a\0b", 3) << QString::fromUtf8("a\0b", 3);
}

void IndiStreamTest::decode_drops_invalid_utf8() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QCOMPARE(decode_utf8_dropping_invalid(bytes), text);
}

// The main without a GUI needs no display. The moc output is included below because the class with
// Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(IndiStreamTest)
#include "test_indi_stream.moc"
