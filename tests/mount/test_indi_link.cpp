// The mount link on a real socket, against a stand-in INDI server on loopback: the bytes
// that reach the server, the printed line of every failure, the time-outs, and slew-rate
// discovery with replies that come whole, in pieces, wrong or not at all.

#include "tests/support/indi/recording_indi_server.h"
#include "tests/support/indi/recording_mount_proxy.h"
#include "tests/support/indi/slew_rate_replies.h"
#include "tests/support/indi/stdout_capture.h"

#include <QtTest>
#include <chrono>
#include <functional>
#include <memory>

using Command = std::function<void(EkosMountProxy&)>;
Q_DECLARE_METATYPE(Command)

enum class Server { Replying, Absent, NeverAccepting, NeverReading, NeverClosing };
// addColumn<Server>() and QFETCH carry the value through Qt's meta-type system, which this opens
// to the enum.
Q_DECLARE_METATYPE(Server)

// Declared before the raw string literals below: moc loses its way in one that holds a
// double quote.
class IndiLinkTest : public QObject {
    Q_OBJECT

private slots:
    void commands_arrive_byte_for_byte();
    void large_message_arrives_whole();
    void empty_host_reaches_the_local_server();
    // Qt Test calls a slot ending in _data for the rows of the test with the same name, not as a
    // test, so the two names must change together.
    void send_failures_data();
    void send_failures();
    void stop_without_server_prints_both_lines();
    void fetch_slew_rates_data();
    void fetch_slew_rates();
    void reading_ends_early_data();
    void reading_ends_early();
};

namespace {

using Clock = std::chrono::steady_clock;

// The one message discovery sends, compared byte for byte: attribute order, quotes and the final
// newline all count. The device is the one a proxy takes when its constructor is given none.
const QString QUERY =
    R"(<getProperties version="1.7" device="Skywatcher Alt-Az" name="TELESCOPE_SLEW_RATE"/>)"
    "\n";
const QString FALLBACK =
    QStringLiteral("INDI did not respond to Slew Rate query, using default values.");
const QString FALLBACK_SERVER =
    QStringLiteral("  (server: 127.0.0.1:%1, device: 'Skywatcher Alt-Az' - verify that the device "
                   "is connected in Ekos!)");
// On the steady clock, so that a change of the system time during a test cannot shift the measured
// span.
double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Returns null for Absent. The callers then take a port that nobody listens on, so the connection
// is refused.
std::unique_ptr<RecordingIndiServer> make_server(Server kind) {
    switch (kind) {
    case Server::Replying:
        return std::make_unique<RecordingIndiServer>();
    case Server::NeverAccepting:
        return std::make_unique<RecordingIndiServer>(RecordingIndiServer::Mode::NeverAccept);
    case Server::NeverReading:
        return std::make_unique<RecordingIndiServer>(RecordingIndiServer::Mode::AcceptNeverRead);
    case Server::NeverClosing:
        return std::make_unique<RecordingIndiServer>(RecordingIndiServer::Mode::ReadNeverClose);
    case Server::Absent:
        break;
    }
    return nullptr;
}

// Printed lines compared exactly, except that an expected line ending in "*" matches
// any line that begins with the text before it (the parser's own wording).
void compare_lines(const QStringList& printed, const QStringList& expected) {
    // On a mismatch QCOMPARE returns from this helper, which keeps the loop from reading past the
    // end of printed. It does not return from the calling test, which goes on to its own checks.
    QCOMPARE(printed.size(), expected.size());
    for (int i = 0; i < expected.size(); ++i) {
        // The star counts as one character in the size check, so at least one must follow the
        // prefix: a bare "Slew rate query error: " without the parser's words fails.
        if (expected[i].endsWith('*'))
            QVERIFY2(printed[i].startsWith(expected[i].chopped(1)) &&
                         printed[i].size() >= expected[i].size(),
                     qPrintable(printed[i]));
        else
            QCOMPARE(printed[i], expected[i]);
    }
}

} // namespace

// Runs the same commands on the real link and on a proxy that records its messages, then compares
// the record with what the server took. As that only shows that the two agree, the first message
// is also spelled out in bytes. The recording proxy must send nothing itself, or the server would
// hold more messages than expected.
void IndiLinkTest::commands_arrive_byte_for_byte() {
    RecordingIndiServer server;
    // The name needs both UTF-8 encoding and care with quotes: it holds double quotes, so the
    // device attribute has to be written in single ones.
    const QString device = QString::fromUtf8("Süd \"Mount\"");
    EkosMountProxy proxy(QStringLiteral("127.0.0.1"), server.port(), device);
    RecordingMountProxy expected(QStringLiteral("127.0.0.1"), server.port(), device);
    const Command commands = [](EkosMountProxy& p) {
        // Filled by hand because no discovery runs here; set_slew_rate(1) needs a second rate to
        // choose.
        p.slew_rate_names = QStringList{"A", "B"};
        p.slew_rates = QStringList{"a", "b"};
        p.move_west();
        p.stop();
        p.toggle_tracking();
        p.set_slew_rate(1);
    };

    StdoutCapture output;
    commands(proxy);
    commands(expected);
    // A failed send prints a line, so an empty capture means that no command reported a failure.
    QCOMPARE(output.finish(), QStringList());

    // One connection per message, closed right after it, in UTF-8.
    QList<QByteArray> expected_bytes;
    for (const QString& message : expected.sent)
        expected_bytes << message.toUtf8();
    QVERIFY(server.wait_for_messages(expected_bytes.size(), 5000));
    QCOMPARE(server.messages(), expected_bytes);
    // The literal is broken after \xBC because a hex escape takes in every hex digit that follows,
    // and the d of the name is one.
    QCOMPARE(server.messages().first(),
             QByteArray("<newSwitchVector device='S\xC3\xBC"
                        "d \"Mount\"' name=\"TELESCOPE_MOTION_WE\">"
                        "<oneSwitch name=\"MOTION_WEST\">On</oneSwitch><oneSwitch "
                        "name=\"MOTION_EAST\">Off</oneSwitch>"
                        "</newSwitchVector>\n"));
}

void IndiLinkTest::large_message_arrives_whole() {
    // Far more than the socket buffers hold: the write is finished in many parts.
    RecordingIndiServer server;
    EkosMountProxy proxy(QStringLiteral("127.0.0.1"), server.port());
    // 4 MiB of ASCII, so one byte per character. Every 4099th character is a marker running
    // through a to z: index 0 gets a, 4099 gets b, and after 26 markers, at 106574, it starts
    // again. As 4099 is no power of two, blocks of a usual buffer size that were swapped or
    // repeated would move the markers and show.
    QString message(4 << 20, 'x');
    for (int i = 0; i < message.size(); i += 4099)
        message[i] = QChar('a' + (i / 4099) % 26);

    QVERIFY(proxy.send_indi_command(message));
    QVERIFY(server.wait_for_messages(1, 5000));
    QVERIFY(server.messages().first() == message.toUtf8());
}

void IndiLinkTest::empty_host_reaches_the_local_server() {
    RecordingIndiServer server;
    EkosMountProxy proxy(QString(), server.port());
    StdoutCapture output;
    proxy.move_north();
    QCOMPARE(output.finish(), QStringList());
    QVERIFY(server.wait_for_messages(1, 5000));
    // Checks for On right after the name, as a motion message can name a direction just to switch
    // it off.
    QVERIFY(server.messages().first().contains("MOTION_NORTH\">On<"));
}

void IndiLinkTest::send_failures_data() {
    QTest::addColumn<Server>("server");
    QTest::addColumn<int>("port"); // 0: the port of the server or of no server
    QTest::addColumn<int>("message_bytes");
    QTest::addColumn<QString>("line"); // %1: host and port
    QTest::addColumn<bool>("waits_for_time_out");

    QTest::newRow("refused") << Server::Absent << 0 << 10
                             << "INDI Socket error (%1): Connection refused" << false;
    // This port and the negative one below would turn into valid numbers if cut to 16 bits, 65536
    // into 0 and -1 into 65535. They have to be refused as given, and the line shows them
    // unchanged.
    QTest::newRow("port above 65535")
        << Server::Absent << 65536 << 10 << "INDI Socket error (%1): port must be 0-65535" << false;
    QTest::newRow("negative port")
        << Server::Absent << -1 << 10 << "INDI Socket error (%1): port must be 0-65535" << false;
    QTest::newRow("connect never accepted")
        << Server::NeverAccepting << 0 << 10 << "INDI Socket error (%1): Connection timed out"
        << true;
    // 32 MiB is more than the socket buffers take while nobody reads, so the write itself stalls.
    // Ten bytes would fit into the buffers and never get it stuck.
    QTest::newRow("write never read") << Server::NeverReading << 0 << (32 << 20)
                                      << "INDI Socket error (%1): Connection timed out" << true;
    // Read whole, but the server's close never comes: nothing says it has passed it on.
    QTest::newRow("read, never closed") << Server::NeverClosing << 0 << 10
                                        << "INDI Socket error (%1): Connection timed out" << true;
}

void IndiLinkTest::send_failures() {
    QFETCH(Server, server);
    QFETCH(int, port);
    QFETCH(int, message_bytes);
    QFETCH(QString, line);
    QFETCH(bool, waits_for_time_out);

    const std::unique_ptr<RecordingIndiServer> listener = make_server(server);
    // Replaces the 0 of the row before the proxy is built, and the expected line below uses the
    // same number.
    if (port == 0)
        port = listener ? listener->port() : unused_loopback_port();
    EkosMountProxy proxy(QStringLiteral("127.0.0.1"), port);

    StdoutCapture output;
    const auto start = Clock::now();
    QVERIFY(!proxy.send_indi_command(QString(message_bytes, 'x')));
    // Taken before the capture is finished, so that only the send is timed.
    const double elapsed = seconds_since(start);
    QCOMPARE(output.finish(), QStringList{line.arg(QStringLiteral("127.0.0.1:%1").arg(port))});

    // Each blocking step gives up after 1 s; a refusal comes back at once. The bounds
    // are loose: they tell a time-out from a hang, not a fast machine from a slow one.
    if (waits_for_time_out) {
        QVERIFY2(elapsed > 0.9 && elapsed < 2.5, qPrintable(QString::number(elapsed)));
    } else {
        QVERIFY2(elapsed < 0.5, qPrintable(QString::number(elapsed)));
    }
    // Holds for the server that reads and never closes too: bytes it has read on a connection
    // still open must not show up as a message.
    if (listener)
        QCOMPARE(listener->messages(), QList<QByteArray>());
}

// One line is printed for each message that fails. Two equal lines show that stop() sends its
// second message even though the first has failed.
void IndiLinkTest::stop_without_server_prints_both_lines() {
    const int port = unused_loopback_port();
    EkosMountProxy proxy(QStringLiteral("127.0.0.1"), port);
    StdoutCapture output;
    proxy.stop();
    const QString line =
        QStringLiteral("INDI Socket error (127.0.0.1:%1): Connection refused").arg(port);
    QCOMPARE(output.finish(), (QStringList{line, line}));
}

void IndiLinkTest::fetch_slew_rates_data() {
    QTest::addColumn<Server>("server");
    QTest::addColumn<QList<QByteArray>>("pieces");
    QTest::addColumn<bool>("server_closes");
    QTest::addColumn<double>("timeout");
    QTest::addColumn<int>("index_before");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("labels");
    QTest::addColumn<int>("index");
    QTest::addColumn<QStringList>("lines"); // %1: the port

    const QStringList fallback = {FALLBACK, FALLBACK_SERVER};
    // Five characters into the closing tag, so one piece ends with "</def" and the next begins
    // with "SwitchVector>". A reader that looks for the tag in each piece alone would miss it.
    const int split = SIMULATOR_SLEW_RATE_REPLY.indexOf("</defSwitchVector>") + 5;

    QTest::newRow("simulator's reply in one piece")
        << Server::Replying << QList<QByteArray>{SIMULATOR_SLEW_RATE_REPLY} << false << 3.0 << 0
        << SIMULATOR_RATE_NAMES << SIMULATOR_RATE_LABELS << 2 << QStringList{};
    QTest::newRow("reply in pieces, the closing tag split")
        << Server::Replying
        << QList<QByteArray>{SIMULATOR_SLEW_RATE_REPLY.left(40),
                             SIMULATOR_SLEW_RATE_REPLY.mid(40, split - 40),
                             SIMULATOR_SLEW_RATE_REPLY.mid(split)}
        << false << 3.0 << 0 << SIMULATOR_RATE_NAMES << SIMULATOR_RATE_LABELS << 2 << QStringList{};
    // The first two elements name the right property and hold a rate, but neither defines it. If
    // one were taken for the reply, the list would be 1x alone.
    QTest::newRow("other elements come first")
        << Server::Replying
        << QList<
               QByteArray>{R"(<newSwitchVector device="M" name="TELESCOPE_SLEW_RATE"><oneSwitch name="1x">On</oneSwitch></newSwitchVector>)",
                           R"(<setSwitchVector device="M" name="TELESCOPE_SLEW_RATE"><oneSwitch name="1x">On</oneSwitch></setSwitchVector>)",
                           SIMULATOR_SLEW_RATE_REPLY}
        << false << 3.0 << 0 << SIMULATOR_RATE_NAMES << SIMULATOR_RATE_LABELS << 2 << QStringList{};
    // Four members and an earlier index of 5: the highest valid index is 3, so 5 becomes 3. The
    // members carry no label, so their names serve as labels.
    QTest::newRow("no member on: the index kept from before, cut to the list")
        << Server::Replying
        << QList<QByteArray>{slew_rate_definition(
               R"(<defSwitch name="A">Off</defSwitch><defSwitch name="B">Off</defSwitch><defSwitch name="C">Off</defSwitch><defSwitch name="D">Off</defSwitch>)")}
        << false << 3.0 << 5 << QStringList{"A", "B", "C", "D"} << QStringList{"A", "B", "C", "D"}
        << 3 << QStringList{};
    QTest::newRow("first discovery, no member on: index 0")
        << Server::Replying
        << QList<QByteArray>{slew_rate_definition(
               R"(<defSwitch name="A" label="">Off</defSwitch><defSwitch name="B">Off</defSwitch>)")}
        << false << 3.0 << 0 << QStringList{"A", "B"} << QStringList{"A", "B"} << 0
        << QStringList{};
    // \xFF can never occur in UTF-8, and \xE2\x98 is a three-byte sequence that lacks its last
    // byte. Both go without a replacement character, while \xC3\xBC between them stays as the ü.
    // The broken sequence stands right before the closing quote, which must not be lost with it.
    QTest::newRow("invalid UTF-8 in a label is dropped")
        << Server::Replying
        << QList<QByteArray>{slew_rate_definition(
               "<defSwitch name=\"A\" label=\"F\xFF\xC3\xBCnf\xE2\x98\">On</defSwitch>")}
        << false << 3.0 << 0 << QStringList{"A"} << QStringList{QString::fromUtf8("Fünf")} << 0
        << QStringList{};
    // The index was 2 before and is 1 after: the fallback sets its own index and does not keep the
    // old one, unlike a definition with no member on.
    QTest::newRow("only other properties, then the server closes")
        << Server::Replying
        << QList<
               QByteArray>{R"(<defNumberVector device="M" name="EQUATORIAL_EOD_COORD"><defNumber name="RA">0</defNumber></defNumberVector>)"}
        << true << 3.0 << 2 << DEFAULT_RATE_NAMES << DEFAULT_RATE_LABELS << 1 << fallback;
    QTest::newRow("definition without members")
        << Server::Replying << QList<QByteArray>{slew_rate_definition("")} << false << 3.0 << 0
        << DEFAULT_RATE_NAMES << DEFAULT_RATE_LABELS << 1 << fallback;
    // A member without a name is left out even when it is on, which leaves the list empty and
    // brings the fallback.
    QTest::newRow("only a nameless member, on: fallback index 1")
        << Server::Replying << QList<QByteArray>{slew_rate_definition("<defSwitch>On</defSwitch>")}
        << false << 3.0 << 0 << DEFAULT_RATE_NAMES << DEFAULT_RATE_LABELS << 1 << fallback;
    // The closing tag does not match the opening one. The parser's error is printed first, then
    // both fallback lines.
    QTest::newRow("ill-formed definition")
        << Server::Replying
        << QList<QByteArray>{slew_rate_definition(R"(<defSwitch name="A">On</defSwitchX>)")}
        << false << 3.0 << 0 << DEFAULT_RATE_NAMES << DEFAULT_RATE_LABELS << 1
        << QStringList{"Slew rate query error: *", FALLBACK, FALLBACK_SERVER};
    QTest::newRow("server closes without a word")
        << Server::Replying << QList<QByteArray>{} << true << 3.0 << 0 << DEFAULT_RATE_NAMES
        << DEFAULT_RATE_LABELS << 1 << fallback;
    // The server neither answers nor closes, so only the time-out can end the wait. It is 0.2 s
    // because the test has to sit through it.
    QTest::newRow("silence until the window closes")
        << Server::Replying << QList<QByteArray>{} << false << 0.2 << 3 << DEFAULT_RATE_NAMES
        << DEFAULT_RATE_LABELS << 1 << fallback;
    QTest::newRow("refused") << Server::Absent << QList<QByteArray>{} << false << 3.0 << 0
                             << DEFAULT_RATE_NAMES << DEFAULT_RATE_LABELS << 1
                             << QStringList{"Slew rate query error: Connection refused", FALLBACK,
                                            FALLBACK_SERVER};
    QTest::newRow("connect never accepted")
        << Server::NeverAccepting << QList<QByteArray>{} << false << 3.0 << 0 << DEFAULT_RATE_NAMES
        << DEFAULT_RATE_LABELS << 1
        << QStringList{"Slew rate query error: Connection timed out", FALLBACK, FALLBACK_SERVER};
}

// The call returns true in every row, even when nothing could be read, because the fallback rates
// are usable too. The outcome therefore shows only in the lists, the index and the printed lines.
void IndiLinkTest::fetch_slew_rates() {
    QFETCH(Server, server);
    QFETCH(QList<QByteArray>, pieces);
    QFETCH(bool, server_closes);
    QFETCH(double, timeout);
    QFETCH(int, index_before);
    QFETCH(QStringList, names);
    QFETCH(QStringList, labels);
    QFETCH(int, index);
    QFETCH(QStringList, lines);

    const std::unique_ptr<RecordingIndiServer> listener = make_server(server);
    if (listener) {
        // Has to be set before the proxy connects, as the server answers the query from it.
        listener->reply_with(pieces, 20);
        listener->close_after_reply(server_closes);
    }
    const int port = listener ? listener->port() : unused_loopback_port();
    EkosMountProxy proxy(QStringLiteral("127.0.0.1"), port);
    // Stands for the index left by an earlier discovery or choice.
    proxy.current_rate_idx = index_before;

    StdoutCapture output;
    QVERIFY(proxy.fetch_slew_rates(timeout));
    QStringList expected_lines;
    // Only lines with a %1 go through arg(), which warns about a string without a place marker.
    for (const QString& line : lines)
        expected_lines << (line.contains("%1") ? line.arg(port) : line);
    compare_lines(output.finish(), expected_lines);
    QCOMPARE(proxy.slew_rate_names, names);
    QCOMPARE(proxy.slew_rates, labels);
    QCOMPARE(proxy.current_rate_idx, index);

    // The other kinds have no query to show: there is no server, or it never accepts. The server
    // works beside the test, so wait for the message before comparing.
    if (server == Server::Replying) {
        QVERIFY(listener->wait_for_messages(1, 5000));
        QCOMPARE(listener->messages(), QList<QByteArray>{QUERY.toUtf8()});
    }
}

void IndiLinkTest::reading_ends_early_data() {
    QTest::addColumn<QList<QByteArray>>("pieces");
    QTest::addColumn<bool>("server_closes");
    QTest::addColumn<QStringList>("names");

    // The last piece comes long after the others: reading must not wait for it.
    QTest::newRow("at the piece that completes the closing tag")
        << QList<QByteArray>{SIMULATOR_SLEW_RATE_REPLY.left(300),
                             SIMULATOR_SLEW_RATE_REPLY.mid(300),
                             slew_rate_definition(R"(<defSwitch name="late">On</defSwitch>)")}
        << false << SIMULATOR_RATE_NAMES;
    // The element is complete but defines no slew rates, so reading has to go on until the close.
    QTest::newRow("when the server closes")
        << QList<QByteArray>{R"(<defNumberVector device="M" name="X"></defNumberVector>)"} << true
        << DEFAULT_RATE_NAMES;
}

void IndiLinkTest::reading_ends_early() {
    QFETCH(QList<QByteArray>, pieces);
    QFETCH(bool, server_closes);
    QFETCH(QStringList, names);

    RecordingIndiServer server;
    server.reply_with(pieces, 1500);
    server.close_after_reply(server_closes);
    EkosMountProxy proxy(QStringLiteral("127.0.0.1"), server.port());

    StdoutCapture output;
    const auto start = Clock::now();
    // The window of 30 s is far above the bound below, so a reader that ends only with its window
    // fails the test.
    QVERIFY(proxy.fetch_slew_rates(30.0));
    const double elapsed = seconds_since(start);
    // The lines are compared in fetch_slew_rates(); here the capture only keeps them out of the
    // test's own output.
    output.finish();

    QCOMPARE(proxy.slew_rate_names, names);
    // With 1.5 s between pieces, the definition is whole after about 1.5 s and the late piece
    // would come at about 3 s. The bound lies between the two, so raising it or shortening the gap
    // would let a reader that waits pass.
    QVERIFY2(elapsed < 2.9, qPrintable(QString::number(elapsed)));
}

QTEST_GUILESS_MAIN(IndiLinkTest)
#include "test_indi_link.moc"
