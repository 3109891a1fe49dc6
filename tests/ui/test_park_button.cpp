// What the button beside the mount line offers for each park the driver reports, each link
// state, and each request of the window's still without its answer.

#include "indi/indi_message.h"
#include "ui/park_button.h"

#include <QtTest>

using Action = ParkButton::Action;
// Turns a short text for the park state into INDI XML, runs it through the message parser into a
// mount state, and compares what park_button makes of it with the row's action and text. The link
// status and the request still without an answer come straight from the row. The metatype
// declarations let the table's columns carry these types.
Q_DECLARE_METATYPE(Action)
Q_DECLARE_METATYPE(LinkStatus)
Q_DECLARE_METATYPE(std::optional<bool>)

namespace {

// A connected mount of device "M" with motion controls and, unless `park` is empty,
// TELESCOPE_PARK as "<state> <PARK> <UNPARK>" says ("Ok On Off"), defined, then set as each
// such report after a ";" says; `connected` false: its driver is not connected.
MountState mount_with(const QString& park, bool connected = true) {
    // Exactly one of the two switches is On, so the connection is never ambiguous.
    QStringList xml = {
        QStringLiteral("<defSwitchVector device=\"M\" name=\"CONNECTION\" state=\"Ok\">"
                       "<defSwitch name=\"CONNECT\">%1</defSwitch>"
                       "<defSwitch name=\"DISCONNECT\">%2</defSwitch></defSwitchVector>")
            .arg(connected ? "On" : "Off", connected ? "Off" : "On")};
    for (const char* axis : {"TELESCOPE_MOTION_NS", "TELESCOPE_MOTION_WE"})
        xml << QStringLiteral("<defSwitchVector device=\"M\" name=\"%1\" state=\"Idle\">"
                              "<defSwitch name=\"A\">Off</defSwitch></defSwitchVector>")
                   .arg(QLatin1String(axis));
    // Skipping empty parts turns an empty text into no reports at all, so TELESCOPE_PARK is never
    // defined. Kept, the empty part would reach the word lookups below and be read past its end.
    const QStringList reports = park.split(';', Qt::SkipEmptyParts);
    for (int i = 0; i < reports.size(); ++i) {
        const QStringList words = reports[i].split(' ');
        // The first report defines the property and later ones update it, with the matching member
        // tag. "Ok On Off;Alert Off On" gives a defSwitchVector with PARK On, then a
        // setSwitchVector in state Alert with PARK Off and UNPARK On.
        const QLatin1String kind(i == 0 ? "def" : "set");
        const QLatin1String member(i == 0 ? "defSwitch" : "oneSwitch");
        xml << QStringLiteral("<%1SwitchVector device=\"M\" name=\"TELESCOPE_PARK\" state=\"%2\">"
                              "<%3 name=\"PARK\">%4</%3><%3 name=\"UNPARK\">%5</%3>"
                              "</%1SwitchVector>")
                   .arg(kind, words[0], member, words[1], words[2]);
    }
    MountState mount;
    // Order matters: the definition of the park has to be applied before its updates.
    for (const QString& each : xml)
        mount.apply(parse_indi_message(each.toUtf8()).message);
    return mount;
}

} // namespace

class ParkButtonTest : public QObject {
    Q_OBJECT

private slots:
    void offer_data();
    void offer();
};

void ParkButtonTest::offer_data() {
    QTest::addColumn<LinkStatus>("link");
    QTest::addColumn<QString>("park");
    QTest::addColumn<bool>("connected");
    QTest::addColumn<std::optional<bool>>("asked");
    QTest::addColumn<Action>("action");
    QTest::addColumn<QString>("text");

    // An empty optional means no request is waiting; true stands for a park asked, false for an
    // unpark.
    const std::optional<bool> none;
    const auto c = LinkStatus::Connected;
    QTest::newRow("parked: Unpark")
        << c << "Ok On Off" << true << none << Action::Unpark << "Unpark";
    QTest::newRow("unparked: Park") << c << "Ok Off On" << true << none << Action::Park << "Park";
    QTest::newRow("its park not known: Unpark, which moves nothing")
        << c << "Idle Off Off" << true << none << Action::Unpark << "Unpark";
    QTest::newRow("on the way to the park position, whoever asked")
        << c << "Busy On Off" << true << none << Action::StopPark << "Stop Park (Esc)";
    // The driver's report is the same as in the "unparked: Park" row; only the waiting request
    // changes the offer from Park to Stop Park.
    QTest::newRow("a park asked, no answer yet: it may be on its way")
        << c << "Ok Off On" << true << std::optional<bool>(true) << Action::StopPark
        << "Stop Park (Esc)";
    QTest::newRow("an unpark asked, no answer yet")
        << c << "Ok On Off" << true << std::optional<bool>(false) << Action::Wait << "Unparking...";
    QTest::newRow("an unpark under way")
        << c << "Busy Off On" << true << none << Action::Wait << "Unparking...";
    // The last report has UNPARK On, just like an unparked mount, but its state is Alert, so the
    // switches alone must not decide the offer.
    QTest::newRow("an unpark refused with the request echoed: still parked")
        << c << "Ok On Off;Alert Off On" << true << none << Action::Unpark << "Unpark";
    QTest::newRow("a mount without a park") << c << "" << true << none << Action::Hidden << "";
    // This row and the two after it keep the parked report that offers Unpark in the first row, so
    // only the connection or the link can be what hides the button.
    QTest::newRow("its driver not connected to the mount")
        << c << "Ok On Off" << false << none << Action::Hidden << "";
    QTest::newRow("the link being opened again")
        << LinkStatus::Reconnecting << "Ok On Off" << true << none << Action::Hidden << "";
    QTest::newRow("no server named yet")
        << LinkStatus::NoServer << "Ok On Off" << true << none << Action::Hidden << "";
}

void ParkButtonTest::offer() {
    QFETCH(LinkStatus, link);
    QFETCH(QString, park);
    QFETCH(bool, connected);
    QFETCH(std::optional<bool>, asked);
    MountSnapshot snapshot;
    snapshot.link = link;
    snapshot.mount = mount_with(park, connected);
    const ParkButton button = park_button(snapshot, asked);
    // QTEST compares with the current row's value in the named column, so the expected action and
    // text need no QFETCH.
    QTEST(button.action, "action");
    QTEST(button.text, "text");
}

QTEST_GUILESS_MAIN(ParkButtonTest)
#include "test_park_button.moc"
