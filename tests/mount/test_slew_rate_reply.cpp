// Reading the mount's slew rates out of what the INDI server sends back: finding the
// definition, its members, the member that is on, and text that is not valid UTF-8.

#include "mount/slew_rate_reply.h"
#include "mount/utf8.h"
#include "tests/support/indi/slew_rate_replies.h"

#include <QtTest>

// Lets an Outcome be stored in a QVariant, which is how addColumn and QFETCH carry it from the
// table to the test. It has to stand outside any namespace and before the first use as a column
// type.
Q_DECLARE_METATYPE(SlewRateReply::Outcome)

// Declared before the raw string literals below: moc loses its way in one that holds a
// double quote.
class SlewRateReplyTest : public QObject {
    Q_OBJECT

private slots:
    // QTest pairs each test slot with the slot of the same name plus _data and runs it once for
    // each row, so the two have to be renamed together.
    void parse_data();
    void parse();
    void decode_drops_invalid_utf8_data();
    void decode_drops_invalid_utf8();
    void reply_is_complete_data();
    void reply_is_complete();
};

namespace {

using Outcome = SlewRateReply::Outcome;

// The support helper works in bytes while the parser takes a QString, hence the conversion to
// UTF-8 and back.
QString definition(const QString& members) {
    return QString::fromUtf8(slew_rate_definition(members.toUtf8()));
}

} // namespace

// Expected names and labels run in parallel, and on_index counts from 0 into both, with -1 for no
// member on. Rows with an outcome other than Found expect empty lists and -1, so a failed parse
// hands over no partial result.
void SlewRateReplyTest::parse_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<Outcome>("outcome");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("labels");
    QTest::addColumn<int>("on_index");

    // A complete definition of another property with its member on: a parser that took the first
    // switch vector, or the first "On", would be caught by it.
    const QString track_state =
        R"(<defSwitchVector device="M" name="TELESCOPE_TRACK_STATE"><defSwitch name="TRACK_ON">On</defSwitch></defSwitchVector>)";

    QTest::newRow("simulator's reply: third member on")
        << QString::fromUtf8(SIMULATOR_SLEW_RATE_REPLY) << Outcome::Found << SIMULATOR_RATE_NAMES
        << SIMULATOR_RATE_LABELS << 2;
    // The echoed command carries the very name that is sought and a member that is on. Only its
    // element, newSwitchVector instead of defSwitchVector, tells it from the definition.
    QTest::newRow("after an echoed command and other definitions")
        << R"(<newSwitchVector device="M" name="TELESCOPE_SLEW_RATE"><oneSwitch name="x">On</oneSwitch></newSwitchVector>)" +
               track_state + R"(<defNumberVector device="M" name="EQUATORIAL_EOD_COORD"/>)" +
               QString::fromUtf8(SIMULATOR_SLEW_RATE_REPLY)
        << Outcome::Found << SIMULATOR_RATE_NAMES << SIMULATOR_RATE_LABELS << 2;
    QTest::newRow("no member on")
        << definition(
               R"(<defSwitch name="A" label="a">Off</defSwitch><defSwitch name="B" label="b">Off</defSwitch>)")
        << Outcome::Found << QStringList{"A", "B"} << QStringList{"a", "b"} << -1;
    // An empty label and an absent one are treated alike, so the labels list has no gaps and stays
    // as long as names.
    QTest::newRow("empty or missing label: the name serves")
        << definition(
               R"(<defSwitch name="A" label="">On</defSwitch><defSwitch name="B">Off</defSwitch>)")
        << Outcome::Found << QStringList{"A", "B"} << QStringList{"A", "B"} << 0;
    // An ordinary literal, because the line breaks, tab and carriage return must be real
    // characters. The state is compared without regard to case or to white space at its ends.
    QTest::newRow("ON in capitals with white space around it")
        << definition("<defSwitch name=\"A\">Off</defSwitch><defSwitch name=\"B\">\n\t  ON "
                      "\r\n</defSwitch>")
        << Outcome::Found << QStringList{"A", "B"} << QStringList{"A", "B"} << 1;
    // The whole state has to match: "Online" is no prefix match, and the blank inside "O n" is not
    // taken out.
    QTest::newRow("text that merely starts with on")
        << definition(
               R"(<defSwitch name="A">Online</defSwitch><defSwitch name="B">O n</defSwitch>)")
        << Outcome::Found << QStringList{"A", "B"} << QStringList{"A", "B"} << -1;
    // A at 0 and C at 2 are both on, and the expected index is 2. C's state is also in lower case.
    QTest::newRow("a later member on overrides an earlier one")
        << definition(
               R"(<defSwitch name="A">On</defSwitch><defSwitch name="B">Off</defSwitch><defSwitch name="C">on</defSwitch>)")
        << Outcome::Found << QStringList{"A", "B", "C"} << QStringList{"A", "B", "C"} << 2;
    // B is the third element but the second name kept, so its index is 1. Counting elements
    // instead of kept names would give 2, past the end of the list.
    QTest::newRow("a nameless member is left out and shifts no index")
        << definition(
               R"(<defSwitch label="ghost">On</defSwitch><defSwitch name="A">Off</defSwitch><defSwitch name="B">On</defSwitch>)")
        << Outcome::Found << QStringList{"A", "B"} << QStringList{"A", "B"} << 1;
    // The state of a member that is left out must not be credited to the one before it, which
    // would give 0 here.
    QTest::newRow("only a nameless member on: none on")
        << definition(R"(<defSwitch name="A">Off</defSwitch><defSwitch>On</defSwitch>)")
        << Outcome::Found << QStringList{"A"} << QStringList{"A"} << -1;
    // A definition without members is still Found, which keeps it apart from a reply that holds no
    // definition.
    QTest::newRow("no members") << definition("") << Outcome::Found << QStringList{}
                                << QStringList{} << -1;
    // B is neither appended to the lists nor able to move the index, although it is on as well.
    QTest::newRow("the first of two definitions counts")
        << definition(R"(<defSwitch name="A">On</defSwitch>)") +
               definition(R"(<defSwitch name="B">On</defSwitch>)")
        << Outcome::Found << QStringList{"A"} << QStringList{"A"} << 0;
    QTest::newRow("entities in labels are decoded")
        << definition(R"(<defSwitch name="A" label="Fast &amp; far">On</defSwitch>)")
        << Outcome::Found << QStringList{"A"} << QStringList{"Fast & far"} << 0;
    // The number vector has the right name but the wrong element, so both have to match.
    QTest::newRow("only other properties")
        << track_state +
               R"(<defNumberVector device="M" name="TELESCOPE_SLEW_RATE"></defNumberVector>)"
        << Outcome::NotFound << QStringList{} << QStringList{} << -1;
    QTest::newRow("the name in a member of another vector does not count")
        << R"(<defSwitchVector device="M" name="OTHER"><defSwitch name="TELESCOPE_SLEW_RATE">On</defSwitch></defSwitchVector>)"
        << Outcome::NotFound << QStringList{} << QStringList{} << -1;
    // XML allows either kind of quote, but the search is expected to accept only name="..." in
    // double quotes.
    QTest::newRow("single-quoted name does not count")
        << R"(<defSwitchVector device="M" name='TELESCOPE_SLEW_RATE'><defSwitch name="A">On</defSwitch></defSwitchVector>)"
        << Outcome::NotFound << QStringList{} << QStringList{} << -1;
    // A reply that has not fully arrived counts as NotFound rather than Malformed, even though its
    // one member is complete.
    QTest::newRow("definition cut off before its closing tag")
        << R"(<defSwitchVector device="M" name="TELESCOPE_SLEW_RATE"><defSwitch name="A">On</defSwitch>)"
        << Outcome::NotFound << QStringList{} << QStringList{} << -1;
    QTest::newRow("empty text") << "" << Outcome::NotFound << QStringList{} << QStringList{} << -1;
    // Member A is well formed and comes before the error, yet the lists are expected empty: one
    // error discards the whole definition.
    QTest::newRow("ill-formed: unclosed member")
        << definition(R"(<defSwitch name="A">On</defSwitch><defSwitch name="B">Off)")
        << Outcome::Malformed << QStringList{} << QStringList{} << -1;
    QTest::newRow("ill-formed: bare ampersand")
        << definition(R"(<defSwitch name="A" label="Fast & far">On</defSwitch>)")
        << Outcome::Malformed << QStringList{} << QStringList{} << -1;
}

void SlewRateReplyTest::parse() {
    QFETCH(QString, text);
    QFETCH(Outcome, outcome);
    QFETCH(QStringList, names);
    QFETCH(QStringList, labels);
    QFETCH(int, on_index);

    const SlewRateReply reply = parse_slew_rate_reply(text);
    QCOMPARE(reply.outcome, outcome);
    QCOMPARE(reply.names, names);
    QCOMPARE(reply.labels, labels);
    QCOMPARE(reply.on_index, on_index);
    // The error text is filled exactly when the outcome is Malformed. Found and NotFound both
    // leave it empty.
    QCOMPARE(reply.error.isEmpty(), outcome != Outcome::Malformed);
}

// Invalid bytes are expected to vanish without a replacement character, and the valid text on both
// sides closes up.
void SlewRateReplyTest::decode_drops_invalid_utf8_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");

    QTest::newRow("ASCII") << QByteArray("Find") << "Find";
    QTest::newRow("two, three and four bytes kept")
        << QByteArray("\xC3\xBC \xE2\x98\xBE \xF0\x9F\x94\xAD") << QString::fromUtf8("ü ☾ 🔭");
    // The literal is split because a hex escape takes in every hex digit that follows: "\x80b"
    // would be read as one escape. The same holds for the rows below that put "b" in a literal of
    // its own.
    QTest::newRow("lone continuation byte") << QByteArray("a\x80"
                                                          "b")
                                            << "ab";
    QTest::newRow("byte never valid") << QByteArray("a\xFF\xFE"
                                                    "b")
                                      << "ab";
    // C0 AF would decode to U+002F, the slash, which fits in one byte. The longer spelling is
    // invalid and both bytes go.
    QTest::newRow("overlong two-byte form") << QByteArray("a\xC0\xAF"
                                                          "b")
                                            << "ab";
    // The same slash spelled in three bytes. The two continuation bytes have to go along with the
    // lead byte.
    QTest::newRow("overlong three-byte form") << QByteArray("a\xE0\x80\xAF"
                                                            "b")
                                              << "ab";
    // ED A0 80 would be U+D800, half of a UTF-16 pair and no character by itself.
    QTest::newRow("surrogate") << QByteArray("a\xED\xA0\x80"
                                             "b")
                               << "ab";
    // F4 90 80 80 would be U+110000, the first value past the end of Unicode.
    QTest::newRow("above U+10FFFF") << QByteArray("a\xF4\x90\x80\x80"
                                                  "b")
                                    << "ab";
    // E2 announces two more bytes, but "b" is not a continuation byte. Only E2 is dropped;
    // skipping three bytes by the announced length would swallow "bc".
    QTest::newRow("lead byte followed by ASCII keeps the ASCII") << QByteArray("a\xE2"
                                                                               "bc")
                                                                 << "abc";
    QTest::newRow("sequence cut at the end") << QByteArray("ab\xE2\x98") << "ab";
    // The length 3 is given on both sides because a conversion from a plain char pointer would
    // stop at the null byte and compare just "a".
    QTest::newRow("null byte is valid UTF-8")
        << QByteArray("a\0b", 3) << QString::fromUtf8("a\0b", 3);
}

void SlewRateReplyTest::decode_drops_invalid_utf8() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QCOMPARE(decode_utf8_dropping_invalid(bytes), text);
}

// The buffer holds all that has arrived, and new_bytes says how many bytes at its end are new.
void SlewRateReplyTest::reply_is_complete_data() {
    QTest::addColumn<QByteArray>("buffer");
    QTest::addColumn<int>("new_bytes");
    QTest::addColumn<bool>("complete");

    QTest::newRow("tag in the new piece") << QByteArray("<a></defSwitchVector>") << 21 << true;
    // Of the 22 bytes the first 10, "xx</defSwi", came earlier. Searching only the 12 new ones
    // would not find the tag.
    QTest::newRow("tag split across pieces") << QByteArray("xx</defSwitchVector>yy") << 12 << true;
    // The longest reach back: 17 of the tag's 18 bytes were there before the new piece.
    QTest::newRow("tag's last byte is the only new one")
        << QByteArray("</defSwitchVector>") << 1 << true;
    QTest::newRow("tag not there yet") << QByteArray("</defSwitchVecto") << 16 << false;
    // Both tags are 18 bytes long, like the one sought, so length alone cannot decide.
    QTest::newRow("other closing tags")
        << QByteArray("</defNumberVector></newSwitchVector>") << 36 << false;
    QTest::newRow("opening tag only") << QByteArray("<defSwitchVector>") << 17 << false;
}

void SlewRateReplyTest::reply_is_complete() {
    QFETCH(QByteArray, buffer);
    QFETCH(int, new_bytes);
    QFETCH(bool, complete);
    // The leading colons pick the free function. Without them the name would mean this test slot,
    // which takes no arguments.
    QCOMPARE(::reply_is_complete(buffer, new_bytes), complete);
}

QTEST_GUILESS_MAIN(SlewRateReplyTest)
#include "test_slew_rate_reply.moc"
