// The messages the mount link builds: the quoted device name, the switch vectors of every
// mount command, the slew-rate choice and the slew-rate query.

#include "mount/indi_xml.h"
#include "mount/slew_rate_reply.h"
#include "tests/support/indi/recording_mount_proxy.h"
#include "tests/support/indi/slew_rate_replies.h"

#include <QXmlStreamReader>
#include <QtTest>
#include <functional>

using Command = std::function<void(EkosMountProxy&)>;
// Lets a std::function travel inside a QVariant, which is how a test table stores its cells. The
// Command column and its QFETCH would not compile without it.
Q_DECLARE_METATYPE(Command)

// Declared before the raw string literals below: moc loses its way in one that holds a
// double quote.
class MountCommandsTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test pairs slots by name: a slot ending in _data fills the table and is not run as a test
    // itself, and the slot without the suffix then runs once per row. Renaming one of a pair means
    // renaming the other.
    void device_name_is_quoted_data();
    void device_name_is_quoted();
    void commands_send_their_switch_vectors_data();
    void commands_send_their_switch_vectors();
    void switch_vector_keeps_duplicates_and_escapes_names();
    void set_slew_rate_clamps_and_sends_the_whole_list_data();
    void set_slew_rate_clamps_and_sends_the_whole_list();
    void query_asks_for_one_property_of_one_device();
};

namespace {

// The attribute value an XML reader sees in `<x device=QUOTED/>`.
QString read_back_attribute(const QString& quoted) {
    // The quoted text brings its own delimiters, so none are added here. The reader undoes the
    // escapes just as a receiver would.
    QXmlStreamReader xml(QStringLiteral("<x device=") + quoted + QStringLiteral("/>"));
    xml.readNextStartElement();
    // A parse error is returned as text, so the failing comparison prints the reason instead of an
    // empty string.
    return xml.hasError() ? QStringLiteral("<parse error: %1>").arg(xml.errorString())
                          : xml.attributes().value(QLatin1String("device")).toString();
}

// The caller decides which switch comes first, and messages are compared as exact text. Swapping
// the two pairs therefore gives a different message, even with the same states.
QString motion(const char* property, const char* first, const char* first_state, const char* second,
               const char* second_state) {
    // The line end sits in an ordinary literal because a raw one would keep the backslash and the
    // n as two characters.
    return QString(R"(<newSwitchVector device="Skywatcher Alt-Az" name="%1">)"
                   R"(<oneSwitch name="%2">%3</oneSwitch><oneSwitch name="%4">%5</oneSwitch>)"
                   "</newSwitchVector>\n")
        .arg(property, first, first_state, second, second_state);
}

// Each entry is already a complete oneSwitch element, so they are joined with nothing between
// them.
QString rate_message(const QStringList& states) {
    return R"(<newSwitchVector device="Skywatcher Alt-Az" name="TELESCOPE_SLEW_RATE">)" +
           states.join(QString()) + "</newSwitchVector>\n";
}

} // namespace

void MountCommandsTest::device_name_is_quoted_data() {
    QTest::addColumn<QString>("device_name");
    QTest::addColumn<QString>("quoted");

    QTest::newRow("plain") << "Skywatcher Alt-Az"
                           << R"("Skywatcher Alt-Az")";
    QTest::newRow("empty") << ""
                           << R"("")";
    QTest::newRow("ampersand") << "Sky & Tel"
                               << R"("Sky &amp; Tel")";
    // Without the second escape, a reader would turn the text into a bare ampersand and the device
    // name would no longer match.
    QTest::newRow("entity-like text is escaped again") << "&amp;"
                                                       << R"("&amp;amp;")";
    QTest::newRow("angle brackets") << "<EQMod>"
                                    << R"("&lt;EQMod&gt;")";
    // These go out as character references because XML readers normalise literal white space in
    // attributes: a raw line feed or tab would come back as a space.
    QTest::newRow("line feed, carriage return, tab") << "a\nb\rc\td"
                                                     << R"("a&#10;b&#13;c&#9;d")";
    QTest::newRow("single quote only") << "Bob's Mount"
                                       << R"("Bob's Mount")";
    QTest::newRow("double quote only: single quotes, left unescaped") << R"(The "Big" One)"
                                                                      << R"('The "Big" One')";
    // With both kinds of quote in the name neither delimiter is free, so the default double quotes
    // are used and only the inner double quotes are escaped. The apostrophe stays as it is.
    QTest::newRow("both quotes: double quotes escaped") << R"(Bob's "Big" One)"
                                                        << R"("Bob's &quot;Big&quot; One")";
    QTest::newRow("everything at once") << "a&b<c>\"d'\n"
                                        << R"("a&amp;b&lt;c&gt;&quot;d'&#10;")";
    QTest::newRow("non-ASCII") << QString::fromUtf8("Teleskop Süd ☾")
                               << QString::fromUtf8("\"Teleskop Süd ☾\"");
}

void MountCommandsTest::device_name_is_quoted() {
    QFETCH(QString, device_name);
    QFETCH(QString, quoted);

    EkosMountProxy proxy(QStringLiteral("127.0.0.1"), 7624, device_name);
    // The exact form is checked apart from the round trip, because several different escapings
    // would read back to the same name.
    QCOMPARE(proxy._dev(), quoted);
    // Whatever the name holds, an XML reader gets it back unchanged.
    QCOMPARE(read_back_attribute(proxy._dev()), device_name);
}

void MountCommandsTest::commands_send_their_switch_vectors_data() {
    QTest::addColumn<Command>("command");
    QTest::addColumn<QStringList>("messages");

    // The lambda is wrapped in Command because the cell's type has to match the column's type
    // exactly. Holding code instead of a method name lets a row set up the proxy and check return
    // values too.
    QTest::newRow("move_north") << Command([](EkosMountProxy& p) {
        p.move_north();
    }) << QStringList{motion("TELESCOPE_MOTION_NS", "MOTION_NORTH", "On", "MOTION_SOUTH", "Off")};
    QTest::newRow("move_south") << Command([](EkosMountProxy& p) {
        p.move_south();
    }) << QStringList{motion("TELESCOPE_MOTION_NS", "MOTION_SOUTH", "On", "MOTION_NORTH", "Off")};
    QTest::newRow("move_east") << Command([](EkosMountProxy& p) {
        p.move_east();
    }) << QStringList{motion("TELESCOPE_MOTION_WE", "MOTION_EAST", "On", "MOTION_WEST", "Off")};
    QTest::newRow("move_west") << Command([](EkosMountProxy& p) {
        p.move_west();
    }) << QStringList{motion("TELESCOPE_MOTION_WE", "MOTION_WEST", "On", "MOTION_EAST", "Off")};
    QTest::newRow("stop: north-south first, then west-east")
        << Command([](EkosMountProxy& p) { p.stop(); })
        << QStringList{motion("TELESCOPE_MOTION_NS", "MOTION_NORTH", "Off", "MOTION_SOUTH", "Off"),
                       motion("TELESCOPE_MOTION_WE", "MOTION_WEST", "Off", "MOTION_EAST", "Off")};
    // QVERIFY and QCOMPARE leave only the lambda when they fail, which is why it must return void.
    // The failure is still recorded, and the test goes on to compare the messages.
    QTest::newRow("abort_motion: the driver's abort")
        << Command([](EkosMountProxy& p) { QVERIFY(p.abort_motion()); })
        << QStringList{
               R"(<newSwitchVector device="Skywatcher Alt-Az" name="TELESCOPE_ABORT_MOTION">)"
               R"(<oneSwitch name="ABORT">On</oneSwitch></newSwitchVector>)"
               "\n"};
    // TRACK_ON comes first in both messages and only the states swap, unlike the motion commands,
    // where the switch turned on leads.
    QTest::newRow("toggle_tracking twice: on, then off")
        << Command([](EkosMountProxy& p) {
               // The result has three cases: on, off, and empty for a message that was not
               // delivered. Comparing whole optionals keeps "off" apart from "not delivered".
               QCOMPARE(p.toggle_tracking(), std::optional<bool>(true));
               QCOMPARE(p.tracking_active, true);
               QCOMPARE(p.toggle_tracking(), std::optional<bool>(false));
               QCOMPARE(p.tracking_active, false);
           })
        << QStringList{motion("TELESCOPE_TRACK_STATE", "TRACK_ON", "On", "TRACK_OFF", "Off"),
                       motion("TELESCOPE_TRACK_STATE", "TRACK_ON", "Off", "TRACK_OFF", "On")};
    QTest::newRow("toggle_tracking flips the belief, not the mount's state")
        << Command([](EkosMountProxy& p) {
               p.tracking_active = true;
               QCOMPARE(p.toggle_tracking(), std::optional<bool>(false));
           })
        << QStringList{motion("TELESCOPE_TRACK_STATE", "TRACK_ON", "Off", "TRACK_OFF", "On")};
    QTest::newRow("toggle_tracking the server never got: the belief stays, asked again next")
        << Command([](EkosMountProxy& p) {
               // The cast holds because the test passes a RecordingMountProxy to every row.
               // Running these commands on a plain EkosMountProxy would be undefined behaviour.
               auto& recording = static_cast<RecordingMountProxy&>(p);
               // An undelivered message is still recorded, so the expected list has two entries.
               // Both ask for On: the belief stayed false after the failure, so the second toggle
               // starts from the same place.
               recording.deliver = false;
               QCOMPARE(p.toggle_tracking(), std::optional<bool>());
               QCOMPARE(p.tracking_active, false);
               recording.deliver = true;
               QCOMPARE(p.toggle_tracking(), std::optional<bool>(true));
           })
        << QStringList{motion("TELESCOPE_TRACK_STATE", "TRACK_ON", "On", "TRACK_OFF", "Off"),
                       motion("TELESCOPE_TRACK_STATE", "TRACK_ON", "On", "TRACK_OFF", "Off")};
    QTest::newRow("stop: true only when the server has both halves")
        << Command([](EkosMountProxy& p) {
               auto& recording = static_cast<RecordingMountProxy&>(p);
               // Delivery fails for the north-south half and works for the west-east half.
               // Returning only the last result would give true here, and giving up after the
               // first failure would leave the second message out of the list.
               recording.on_send = [&recording](const QString& xml) {
                   recording.deliver = !xml.contains(QLatin1String("MOTION_NS"));
               };
               QVERIFY(!p.stop());
           })
        << QStringList{motion("TELESCOPE_MOTION_NS", "MOTION_NORTH", "Off", "MOTION_SOUTH", "Off"),
                       motion("TELESCOPE_MOTION_WE", "MOTION_WEST", "Off", "MOTION_EAST", "Off")};
    QTest::newRow("device name with a double quote goes in single quotes")
        << Command([](EkosMountProxy& p) {
               // The name is changed after construction and the message still carries it, so the
               // quoted form must not be fixed once in the constructor.
               p.device_name = R"(The "Big" One)";
               p.move_west();
           })
        << QStringList{
               R"(<newSwitchVector device='The "Big" One' name="TELESCOPE_MOTION_WE">)"
               R"(<oneSwitch name="MOTION_WEST">On</oneSwitch><oneSwitch name="MOTION_EAST">Off</oneSwitch>)"
               "</newSwitchVector>\n"};
}

void MountCommandsTest::commands_send_their_switch_vectors() {
    QFETCH(Command, command);
    QFETCH(QStringList, messages);

    RecordingMountProxy proxy;
    command(proxy);
    QCOMPARE(proxy.sent, messages);
}

void MountCommandsTest::switch_vector_keeps_duplicates_and_escapes_names() {
    RecordingMountProxy proxy(QStringLiteral("127.0.0.1"), 7624, QStringLiteral("M&M"));
    const QString xml = proxy._switch_xml(
        QStringLiteral(R"(P&<"Q>)"), {{"A", true}, {"A", false}, {R"(x"&<y>)", true}, {"", false}});
    // Property and switch names follow a different rule from the device name: always in double
    // quotes, with an inner double quote escaped and the closing angle bracket left alone.
    // Repeated and empty switch names keep their places.
    QCOMPARE(xml, QStringLiteral(
                      R"(<newSwitchVector device="M&amp;M" name="P&amp;&lt;&quot;Q>">)"
                      R"(<oneSwitch name="A">On</oneSwitch><oneSwitch name="A">Off</oneSwitch>)"
                      R"(<oneSwitch name="x&quot;&amp;&lt;y>">On</oneSwitch>)"
                      R"(<oneSwitch name="">Off</oneSwitch>)"
                      "</newSwitchVector>\n"));
    QVERIFY(proxy.sent.isEmpty());

    // The escaped names read back as they were given.
    QXmlStreamReader reader(xml);
    QStringList names;
    // atEnd() is also true after a parse error, so malformed XML ends the loop early. The error
    // check below has to come before the names are trusted.
    while (!reader.atEnd()) {
        if (reader.readNext() == QXmlStreamReader::StartElement)
            names << reader.attributes().value(QLatin1String("name")).toString();
    }
    QVERIFY2(!reader.hasError(), qPrintable(reader.errorString()));
    QCOMPARE(names, (QStringList{R"(P&<"Q>)", "A", "A", R"(x"&<y>)", ""}));
}

void MountCommandsTest::set_slew_rate_clamps_and_sends_the_whole_list_data() {
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("labels");
    QTest::addColumn<int>("start_index");
    QTest::addColumn<int>("requested");
    QTest::addColumn<int>("selected");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QStringList>("sent");

    const QString on = R"(<oneSwitch name="%1">On</oneSwitch>)";
    const QString off = R"(<oneSwitch name="%1">Off</oneSwitch>)";
    // Marks the switch by position, which is enough while the default names differ from one
    // another. With index 2, the third switch is On and the rest are Off.
    auto default_with_on = [&](int index) {
        QStringList states;
        for (int i = 0; i < DEFAULT_RATE_NAMES.size(); ++i)
            states << (i == index ? on : off).arg(DEFAULT_RATE_NAMES[i]);
        return QStringList{rate_message(states)};
    };

    QTest::newRow("index 1 to 2") << DEFAULT_RATE_NAMES << DEFAULT_RATE_LABELS << 1 << 2 << 2
                                  << "3x (Find)" << default_with_on(2);
    QTest::newRow("the same index is sent again") << DEFAULT_RATE_NAMES << DEFAULT_RATE_LABELS << 2
                                                  << 2 << 2 << "3x (Find)" << default_with_on(2);
    QTest::newRow("below the first: the first rate")
        << DEFAULT_RATE_NAMES << DEFAULT_RATE_LABELS << 0 << -1 << 0 << "1x (Guide)"
        << default_with_on(0);
    QTest::newRow("far past the end: the last rate")
        << DEFAULT_RATE_NAMES << DEFAULT_RATE_LABELS << 3 << 10 << 3 << "4x (Max)"
        << default_with_on(3);
    // The label is a null QString, not an empty one: the test reads null as "no value returned".
    QTest::newRow("empty list: nothing sent, no label")
        << QStringList{} << QStringList{} << 0 << 1 << 0 << QString() << QStringList{};
    // States go by name, while the label and index go by position. Requesting index 2 selects the
    // last "A", so the first "A" is On as well, yet the label is "a again".
    QTest::newRow("a name listed twice is on at both places")
        << QStringList{"A", "B", "A"} << QStringList{"a", "b", "a again"} << 0 << 2 << 2
        << "a again" << QStringList{rate_message({on.arg("A"), off.arg("B"), on.arg("A")})};
}

void MountCommandsTest::set_slew_rate_clamps_and_sends_the_whole_list() {
    QFETCH(QStringList, names);
    QFETCH(QStringList, labels);
    QFETCH(int, start_index);
    QFETCH(int, requested);
    QFETCH(int, selected);
    QFETCH(QString, label);
    QFETCH(QStringList, sent);

    RecordingMountProxy proxy;
    proxy.slew_rate_names = names;
    proxy.slew_rates = labels;
    proxy.current_rate_idx = start_index;

    const std::optional<QString> returned = proxy.set_slew_rate(requested);
    // The presence of a value is compared first, so that an unexpected empty result fails here and
    // is never dereferenced below.
    QCOMPARE(returned.has_value(), !label.isNull());
    if (returned)
        QCOMPARE(*returned, label);
    QCOMPARE(proxy.current_rate_idx, selected);
    QCOMPARE(proxy.sent, sent);
}

void MountCommandsTest::query_asks_for_one_property_of_one_device() {
    // Version 1.7: INDI 1.9 drivers restart when a client announces a newer one.
    EkosMountProxy proxy(QStringLiteral("127.0.0.1"), 7624, QStringLiteral(R"(A "B")"));
    QCOMPARE(
        property_query_xml(proxy._dev(), QLatin1String(SLEW_RATE_PROPERTY)),
        QStringLiteral(R"(<getProperties version="1.7" device='A "B"' name="TELESCOPE_SLEW_RATE"/>)"
                       "\n"));
}

QTEST_GUILESS_MAIN(MountCommandsTest)
#include "test_mount_commands.moc"
