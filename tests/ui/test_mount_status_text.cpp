// What the window says about the link and the mount, and why a start was refused, worked
// out from the link's reports: the sky position as a hand controller shows it, which of
// the mount's conditions the status line names first, and the boxes' texts.

#include "mount/indi_message.h"
#include "ui/mount_check_text.h"
#include "ui/mount_status_text.h"

#include <QtTest>

namespace {

void apply(MountState* mount, const QString& xml) {
    const ParsedIndiMessage parsed = parse_indi_message(xml.toUtf8());
    QVERIFY2(parsed.outcome == ParsedIndiMessage::Outcome::Parsed, qPrintable(xml));
    mount->apply(parsed.message);
}

QString switches(const QString& property, const QString& state, const QString& members) {
    QString xml = QStringLiteral("<defSwitchVector device=\"M\" name=\"%1\" state=\"%2\">")
                      .arg(property, state);
    for (const QString& member : members.split(' ', Qt::SkipEmptyParts)) {
        const QStringList pair = member.split('=');
        xml += QStringLiteral("<defSwitch name=\"%1\">%2</defSwitch>").arg(pair[0], pair[1]);
    }
    return xml + QStringLiteral("</defSwitchVector>");
}

MountState mount_with(const QStringList& extra) {
    MountState mount;
    apply(&mount, switches("CONNECTION", "Ok", "CONNECT=On DISCONNECT=Off"));
    apply(&mount, switches("TELESCOPE_MOTION_NS", "Idle", "MOTION_NORTH=Off MOTION_SOUTH=Off"));
    apply(&mount, switches("TELESCOPE_MOTION_WE", "Idle", "MOTION_WEST=Off MOTION_EAST=Off"));
    for (const QString& xml : extra)
        apply(&mount, xml);
    return mount;
}

} // namespace

class MountStatusTextTest : public QObject {
    Q_OBJECT

private slots:
    void sky_position_data();
    void sky_position();
    void status_line_data();
    void status_line();
    void refused_start_data();
    void refused_start();
    void refused_start_names_what_the_server_sent();
};

void MountStatusTextTest::sky_position_data() {
    QTest::addColumn<double>("ra");
    QTest::addColumn<double>("dec");
    QTest::addColumn<QString>("text");

    QTest::newRow("ordinary") << 5.5786711 << 22.0147
                              << QString::fromUtf8("RA 05h 34m 43s   Dec +22° 00′ 53″");
    QTest::newRow("southern, under a degree")
        << 0.0 << -0.5 << QString::fromUtf8("RA 00h 00m 00s   Dec -00° 30′ 00″");
    QTest::newRow("seconds that round up carry into minutes and hours")
        << 23.9999999 << 89.99999999 << QString::fromUtf8("RA 00h 00m 00s   Dec +90° 00′ 00″");
    QTest::newRow("a sign only where there is something south")
        << 12.0 << -0.0000001 << QString::fromUtf8("RA 12h 00m 00s   Dec +00° 00′ 00″");
}

void MountStatusTextTest::sky_position() {
    QFETCH(double, ra);
    QFETCH(double, dec);
    QFETCH(QString, text);
    QCOMPARE(sky_position_text({ra, dec}), text);
}

void MountStatusTextTest::status_line_data() {
    QTest::addColumn<int>("link");
    QTest::addColumn<QStringList>("extra");
    QTest::addColumn<QString>("line");

    const QString parked = switches("TELESCOPE_PARK", "Ok", "PARK=On UNPARK=Off");
    QTest::newRow("no server named yet") << int(LinkStatus::NoServer) << QStringList{} << "";
    QTest::newRow("connecting") << int(LinkStatus::Connecting) << QStringList{}
                                << "Link: connecting to h:1...";
    QTest::newRow("a session that failed") << int(LinkStatus::Reconnecting) << QStringList{}
                                           << "Link lost (why): reconnecting to h:1...";
    QTest::newRow("a server that never answered")
        << int(LinkStatus::Unreachable) << QStringList{}
        << "Link: no answer from h:1 (why); trying again...";
    QTest::newRow("ready") << int(LinkStatus::Connected) << QStringList{} << "Mount: ready (h:1)";
    QTest::newRow("parked") << int(LinkStatus::Connected) << QStringList{parked}
                            << "Mount: PARKED: unpark it first";
    QTest::newRow("on its way to park")
        << int(LinkStatus::Connected)
        << QStringList{switches("TELESCOPE_PARK", "Busy", "PARK=On UNPARK=Off")}
        << "Mount: slewing to a target (goto)";
    QTest::newRow("a driver not connected comes before parked")
        << int(LinkStatus::Connected)
        << QStringList{parked, switches("CONNECTION", "Idle", "CONNECT=Off DISCONNECT=On")}
        << "Mount: driver not connected to the mount";
    QTest::newRow("a link that is lost comes before everything")
        << int(LinkStatus::Reconnecting) << QStringList{parked}
        << "Link lost (why): reconnecting to h:1...";
}

void MountStatusTextTest::status_line() {
    QFETCH(int, link);
    QFETCH(QStringList, extra);
    QFETCH(QString, line);

    const MountSnapshot snapshot{LinkStatus(link), QStringLiteral("h:1"), QStringLiteral("why"),
                                 mount_with(extra)};
    QCOMPARE(describe_mount(snapshot).link.text, line);
}

void MountStatusTextTest::refused_start_data() {
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QStringList>("devices");
    QTest::addColumn<QString>("devices_error");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");

    QTest::newRow("no server")
        << int(MountCheck::Outcome::Unreachable) << QStringList{} << QString() << "No INDI Server"
        << "Could not reach the INDI server at 127.0.0.1:7624: Connection refused.\n\n"
           "Start the INDI server (Ekos starts it with a profile) and check the address and "
           "port, then start again.";
    QTest::newRow("unknown name: the devices there, quoted and cut")
        << int(MountCheck::Outcome::UnknownDevice)
        << QStringList{"Telescope Simulator", QString(70, 'x')} << QString() << "Unknown Mount"
        << "The INDI server at 127.0.0.1:7624 has no device named \"Skywatcher Alt-Az\".\n\n"
           "Devices on this server: \"Telescope Simulator\", \"" +
               QString(59, 'x') + QChar(0x2026) +
               "\".\n\nType the mount's name as Ekos shows it, then start again.";
    QTest::newRow("unknown name on a server without devices")
        << int(MountCheck::Outcome::UnknownDevice) << QStringList{} << QString() << "Unknown Mount"
        << "The INDI server at 127.0.0.1:7624 has no device named \"Skywatcher Alt-Az\".\n\n"
           "It has no devices at all: is the mount's driver running?\n\n"
           "Type the mount's name as Ekos shows it, then start again.";
    QTest::newRow("unknown name, the list could not be read")
        << int(MountCheck::Outcome::UnknownDevice) << QStringList{} << "Connection reset by peer"
        << "Unknown Mount"
        << "The INDI server at 127.0.0.1:7624 has no device named \"Skywatcher Alt-Az\".\n\n"
           "Its devices could not be listed (Connection reset by peer).\n\n"
           "Type the mount's name as Ekos shows it, then start again.";
    QTest::newRow("driver not connected")
        << int(MountCheck::Outcome::NotConnected) << QStringList{} << QString()
        << "Mount Not Connected"
        << "The driver of \"Skywatcher Alt-Az\" on 127.0.0.1:7624 is not connected to the "
           "mount.\n\nConnect it in Ekos (or in INDI's control panel), then start again.";
}

void MountStatusTextTest::refused_start() {
    QFETCH(int, outcome);
    QFETCH(QStringList, devices);
    QFETCH(QString, devices_error);
    QFETCH(QString, title);
    QFETCH(QString, text);

    MountCheck check;
    check.outcome = MountCheck::Outcome(outcome);
    check.server = QStringLiteral("127.0.0.1:7624");
    check.device = QStringLiteral("Skywatcher Alt-Az");
    check.error = QStringLiteral("Connection refused");
    check.devices = devices;
    check.devices_error = devices_error;
    const CheckBoxText box = refused_start_text(check);
    QCOMPARE(box.title, title);
    QCOMPARE(box.text, text);
}

void MountStatusTextTest::refused_start_names_what_the_server_sent() {
    // Reached, so not "could not reach"; and silent, so not "no devices".
    MountCheck check;
    check.outcome = MountCheck::Outcome::ServerFault;
    check.server = QStringLiteral("127.0.0.1:7624");
    check.device = QStringLiteral("Skywatcher Alt-Az");
    check.error = QStringLiteral("the server answered nothing within 4 s");
    const CheckBoxText box = refused_start_text(check);
    QCOMPARE(box.title, QStringLiteral("INDI Server Problem"));
    QCOMPARE(box.text,
             QStringLiteral("The INDI server at 127.0.0.1:7624 was reached, but the server "
                            "answered nothing within 4 s.\n\nCheck that the address and port "
                            "are the INDI server's and that the mount's driver runs, then start "
                            "again."));
}

QTEST_GUILESS_MAIN(MountStatusTextTest)
#include "test_mount_status_text.moc"
