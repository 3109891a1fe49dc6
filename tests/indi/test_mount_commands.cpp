// The messages the mount link builds: the quoted device name, the switch vectors of every
// mount command, the slew-rate choice and the queries.

#include "indi/indi_commands.h"
#include "indi/indi_xml.h"
#include "tests/support/indi/recording_mount_proxy.h"

#include <QXmlStreamReader>
#include <QtTest>
#include <functional>

using Command = std::function<void(EkosMountProxy&)>;
// Lets QTest::addColumn and QFETCH carry a callable, so a table row can hold the command itself.
// The macro has to stand at global scope, ahead of the first column of this type.
Q_DECLARE_METATYPE(Command)

// Declared before the raw string literals below: moc loses its way in one that holds a
// double quote.
class MountCommandsTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test pairs the slots by name: it runs device_name_is_quoted_data once, then
    // device_name_is_quoted for each row. A test and its table have to be renamed together, or the
    // test loses its rows.
    void device_name_is_quoted_data();
    void device_name_is_quoted();
    void identifiers_are_double_quoted_data();
    void identifiers_are_double_quoted();
    void commands_send_their_switch_vectors_data();
    void commands_send_their_switch_vectors();
    void switch_vector_keeps_duplicates_and_escapes_names();
    void session_sends_the_same_bytes();
    void slew_rate_sends_the_whole_list_data();
    void slew_rate_sends_the_whole_list();
    void queries_data();
    void queries();
};

namespace {

// The attribute value an XML reader sees in `<x device=QUOTED/>`.
QString read_back_attribute(const QString& quoted) {
    // The value goes in without added quotes because it brings its own. An inner quote left bare
    // breaks the XML here: in "a"b" the value ends after a, and the rest does not parse.
    QXmlStreamReader xml(QStringLiteral("<x device=") + quoted + QStringLiteral("/>"));
    xml.readNextStartElement();
    // A parse error comes back as text, so bad quoting fails the comparison with the reader's own
    // reason and cannot pass for an empty device name.
    return xml.hasError() ? QStringLiteral("<parse error: %1>").arg(xml.errorString())
                          : xml.attributes().value(QLatin1String("device")).toString();
}

// The expected bytes of a vector of two switches, in the order the caller names them. The device
// name is fixed, so it has to match the one RecordingMountProxy starts with.
QString motion(const char* property, const char* first, const char* first_state, const char* second,
               const char* second_state) {
    // The line break sits in an ordinary literal because a raw one would hold a backslash and an
    // n. The arg call with five arguments fills %1 to %5 in one pass.
    return QString(R"(<newSwitchVector device="Skywatcher Alt-Az" name="%1">)"
                   R"(<oneSwitch name="%2">%3</oneSwitch><oneSwitch name="%4">%5</oneSwitch>)"
                   "</newSwitchVector>\n")
        .arg(property, first, first_state, second, second_state);
}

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
    // The input is not searched for escapes already made: its ampersand is escaped like any other
    // and the rest follows as it is. The reader undoes one level, which gives back the text that
    // went in.
    QTest::newRow("entity-like text is escaped again") << "&amp;"
                                                       << R"("&amp;amp;")";
    QTest::newRow("angle brackets") << "<EQMod>"
                                    << R"("&lt;EQMod&gt;")";
    // An XML reader turns a raw line feed, carriage return or tab in an attribute into a space, so
    // these go out as character references, which survive the reading.
    QTest::newRow("line feed, carriage return, tab") << "a\nb\rc\td"
                                                     << R"("a&#10;b&#13;c&#9;d")";
    QTest::newRow("single quote only") << "Bob's Mount"
                                       << R"("Bob's Mount")";
    // The quotes in the name decide the form: none or only single ones give double quotes, only
    // double ones give single quotes, and both kinds give double quotes with the inner double ones
    // escaped.
    QTest::newRow("double quote only: single quotes, left unescaped") << R"(The "Big" One)"
                                                                      << R"('The "Big" One')";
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

    QCOMPARE(indi_commands::_dev(device_name), quoted);
    // Whatever the name holds, an XML reader gets it back unchanged.
    QCOMPARE(read_back_attribute(indi_commands::_dev(device_name)), device_name);
}

// Properties and members: always double quotes, whatever quote the name holds, and the
// bytes the server has always got for them.
void MountCommandsTest::identifiers_are_double_quoted_data() {
    QTest::addColumn<QString>("identifier");
    QTest::addColumn<QString>("quoted");

    QTest::newRow("plain") << "TELESCOPE_MOTION_NS"
                           << R"("TELESCOPE_MOTION_NS")";
    QTest::newRow("double quote only: escaped, not single-quoted") << R"(a"b)"
                                                                   << R"("a&quot;b")";
    QTest::newRow("single quote only") << "a'b"
                                       << R"("a'b")";
    // Device names have this '>' escaped, as the table above shows. Both forms are valid XML but
    // differ in bytes, so neither table can stand for the other.
    QTest::newRow("markup: '>' left as it is") << "&<>"
                                               << R"("&amp;&lt;>")";
    QTest::newRow("line feed, carriage return, tab") << "a\nb\rc\td"
                                                     << R"("a&#10;b&#13;c&#9;d")";
}

void MountCommandsTest::identifiers_are_double_quoted() {
    QFETCH(QString, identifier);
    QFETCH(QString, quoted);

    // The quote style is passed outright here, where _dev goes by the name: a"b comes out in
    // double quotes with the inner one escaped, though single quotes could have held it bare.
    const QString value = quote_attribute_value(identifier, AttributeQuotes::Double);
    QCOMPARE(value, quoted);
    QCOMPARE(read_back_attribute(value), identifier);
}

void MountCommandsTest::commands_send_their_switch_vectors_data() {
    QTest::addColumn<Command>("command");
    QTest::addColumn<QStringList>("messages");

    // The member asked for is sent first and On, its opposite second and Off. North and South
    // therefore differ in the order of the members as well as in their states.
    QTest::newRow("move_north") << Command([](EkosMountProxy& p) {
        p.move(Motion::North);
    }) << QStringList{motion("TELESCOPE_MOTION_NS", "MOTION_NORTH", "On", "MOTION_SOUTH", "Off")};
    QTest::newRow("move_south") << Command([](EkosMountProxy& p) {
        p.move(Motion::South);
    }) << QStringList{motion("TELESCOPE_MOTION_NS", "MOTION_SOUTH", "On", "MOTION_NORTH", "Off")};
    QTest::newRow("move_east") << Command([](EkosMountProxy& p) {
        p.move(Motion::East);
    }) << QStringList{motion("TELESCOPE_MOTION_WE", "MOTION_EAST", "On", "MOTION_WEST", "Off")};
    QTest::newRow("move_west") << Command([](EkosMountProxy& p) {
        p.move(Motion::West);
    }) << QStringList{motion("TELESCOPE_MOTION_WE", "MOTION_WEST", "On", "MOTION_EAST", "Off")};
    QTest::newRow("stop: north-south first, then west-east")
        << Command([](EkosMountProxy& p) { p.stop(); })
        << QStringList{motion("TELESCOPE_MOTION_NS", "MOTION_NORTH", "Off", "MOTION_SOUTH", "Off"),
                       motion("TELESCOPE_MOTION_WE", "MOTION_WEST", "Off", "MOTION_EAST", "Off")};
    QTest::newRow("abort_motion: the driver's abort")
        << Command([](EkosMountProxy& p) {
               // A failed QCOMPARE returns from the lambda only. Qt has recorded the failure by
               // then, so the row fails even though the caller goes on to compare the messages.
               QCOMPARE(p.abort_motion().kind, MountAnswer::Kind::Delivered);
           })
        << QStringList{
               R"(<newSwitchVector device="Skywatcher Alt-Az" name="TELESCOPE_ABORT_MOTION">)"
               R"(<oneSwitch name="ABORT">On</oneSwitch></newSwitchVector>)"
               "\n"};
    QTest::newRow("tracking on, then off")
        << Command([](EkosMountProxy& p) {
               for (const bool on : {true, false}) {
                   QCOMPARE(
                       p.send_indi_command(indi_commands::tracking_xml(p.device_name(), on)).kind,
                       MountAnswer::Kind::Delivered);
               }
           })
        << QStringList{motion("TELESCOPE_TRACK_STATE", "TRACK_ON", "On", "TRACK_OFF", "Off"),
                       motion("TELESCOPE_TRACK_STATE", "TRACK_ON", "Off", "TRACK_OFF", "On")};
    QTest::newRow("stop: delivered only when the server has both halves")
        << Command([](EkosMountProxy& p) {
               auto& recording = static_cast<RecordingMountProxy&>(p);
               // The hook sets deliver afresh for each message: false for the north-south half,
               // true for the west-east one. The answer must be Failed although the last send went
               // through, and the expected list shows that the second half still goes out after
               // the first has failed.
               recording.on_send = [&recording](const QString& xml) {
                   recording.deliver = !xml.contains(QLatin1String("MOTION_NS"));
               };
               QCOMPARE(p.stop().kind, MountAnswer::Kind::Failed);
           })
        << QStringList{motion("TELESCOPE_MOTION_NS", "MOTION_NORTH", "Off", "MOTION_SOUTH", "Off"),
                       motion("TELESCOPE_MOTION_WE", "MOTION_WEST", "Off", "MOTION_EAST", "Off")};
    QTest::newRow("device name with a double quote goes in single quotes")
        << Command([](EkosMountProxy& p) {
               p.set_endpoint(p.indi_host(), p.indi_port(), R"(The "Big" One)");
               p.move(Motion::West);
           })
        << QStringList{
               R"(<newSwitchVector device='The "Big" One' name="TELESCOPE_MOTION_WE">)"
               R"(<oneSwitch name="MOTION_WEST">On</oneSwitch><oneSwitch name="MOTION_EAST">Off</oneSwitch>)"
               "</newSwitchVector>\n"};
}

void MountCommandsTest::commands_send_their_switch_vectors() {
    QFETCH(Command, command);
    QFETCH(QStringList, messages);

    // A new proxy for each row, so that neither recorded messages nor a changed device name or
    // deliver flag reach the next one.
    RecordingMountProxy proxy;
    command(proxy);
    QCOMPARE(proxy.sent, messages);
}

void MountCommandsTest::switch_vector_keeps_duplicates_and_escapes_names() {
    // The list is sent as given: "A" appears On and then Off, in that order, and an empty name
    // still gets its element. Collecting the switches in a map by name would lose one of the two.
    const QString xml =
        indi_commands::_switch_xml(QStringLiteral("M&M"), QStringLiteral(R"(P&<"Q>)"),
                                   {{"A", true}, {"A", false}, {R"(x"&<y>)", true}, {"", false}});
    QCOMPARE(xml, QStringLiteral(
                      R"(<newSwitchVector device="M&amp;M" name="P&amp;&lt;&quot;Q>">)"
                      R"(<oneSwitch name="A">On</oneSwitch><oneSwitch name="A">Off</oneSwitch>)"
                      R"(<oneSwitch name="x&quot;&amp;&lt;y>">On</oneSwitch>)"
                      R"(<oneSwitch name="">Off</oneSwitch>)"
                      "</newSwitchVector>\n"));

    // The escaped names read back as they were given.
    QXmlStreamReader reader(xml);
    QStringList names;
    // atEnd is also true after a parse error, so the loop ends on broken XML with the names cut
    // short. The hasError check therefore comes before they are compared.
    while (!reader.atEnd()) {
        if (reader.readNext() == QXmlStreamReader::StartElement)
            names << reader.attributes().value(QLatin1String("name")).toString();
    }
    QVERIFY2(!reader.hasError(), qPrintable(reader.errorString()));
    QCOMPARE(names, (QStringList{R"(P&<"Q>)", "A", "A", R"(x"&<y>)", ""}));
}

void MountCommandsTest::session_sends_the_same_bytes() {
    // The live session writes what the fallback's connections write, the stop's two halves
    // in one piece, north-south first.
    RecordingMountProxy proxy;
    const QString device = proxy.device_name();
    QStringList session;
    for (const Motion motion : {Motion::North, Motion::South, Motion::East, Motion::West}) {
        proxy.move(motion);
        session << indi_commands::move_xml(device, motion);
    }
    proxy.stop();
    session << indi_commands::stop_xml(device, MotionAxis::NorthSouth)
            << indi_commands::stop_xml(device, MotionAxis::WestEast);
    proxy.abort_motion();
    session << indi_commands::abort_xml(device);
    QCOMPARE(session, proxy.sent);
    // The four moves fill places 0 to 3, so the halves of the stop are at 4 and 5 and the abort at
    // 6. Another motion in the loop would shift these places.
    QCOMPARE(indi_commands::stop_xml(device), proxy.sent[4] + proxy.sent[5]);
    QVERIFY(proxy.sent[4].contains(QLatin1String("TELESCOPE_MOTION_NS")));
}

void MountCommandsTest::slew_rate_sends_the_whole_list_data() {
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("sent");

    const QString on = R"(<oneSwitch name="%1">On</oneSwitch>)";
    const QString off = R"(<oneSwitch name="%1">Off</oneSwitch>)";
    // The index counts from 0, so 2 picks SLEW_FIND. The other rates are sent too, as Off.
    QTest::newRow("the third of four")
        << QStringList{"SLEW_GUIDE", "SLEW_CENTERING", "SLEW_FIND", "SLEW_MAX"} << 2
        << rate_message({off.arg("SLEW_GUIDE"), off.arg("SLEW_CENTERING"), on.arg("SLEW_FIND"),
                         off.arg("SLEW_MAX")});
    // The choice goes by name and not by place: index 2 gives "A", so the "A" at place 0 is On as
    // well.
    QTest::newRow("a name listed twice is on at both places")
        << QStringList{"A", "B", "A"} << 2
        << rate_message({on.arg("A"), off.arg("B"), on.arg("A")});
    // Index 5 in a list of two picks no name. The vector is still built, with both members Off.
    QTest::newRow("an index past the list: every rate off")
        << QStringList{"A", "B"} << 5 << rate_message({off.arg("A"), off.arg("B")});
}

void MountCommandsTest::slew_rate_sends_the_whole_list() {
    QFETCH(QStringList, names);
    QFETCH(int, index);
    QFETCH(QString, sent);

    QCOMPARE(indi_commands::slew_rate_xml(QStringLiteral("Skywatcher Alt-Az"), names, index), sent);
}

void MountCommandsTest::queries_data() {
    QTest::addColumn<QString>("property");
    QTest::addColumn<QString>("query");

    // Version 1.7: INDI 1.9 drivers restart when a client announces a newer one.
    QTest::newRow("one property of one device")
        << "TELESCOPE_MOTION_WE"
        << R"(<getProperties version="1.7" device='A "B"' name="TELESCOPE_MOTION_WE"/>)"
           "\n";
    // A null property leaves the name attribute out altogether, which is what widens the query to
    // the whole device.
    QTest::newRow("every property of one device: the session's subscription")
        << QString()
        << R"(<getProperties version="1.7" device='A "B"'/>)"
           "\n";
}

void MountCommandsTest::queries() {
    QFETCH(QString, property);
    QFETCH(QString, query);

    QCOMPARE(indi_commands::query_xml(QStringLiteral(R"(A "B")"), property), query);
    // Every device's properties, for the list of what a server has.
    QCOMPARE(property_query_xml(QString(), QString()),
             QStringLiteral("<getProperties version=\"1.7\"/>\n"));
}

// Runs the slots under a QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(MountCommandsTest)
#include "test_mount_commands.moc"
