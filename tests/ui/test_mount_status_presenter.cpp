// What the status lines say beyond the mount's state: the note beside a change the mount did
// not take, for as long as it keeps the state the note was told beside; the reason on the
// message line until the driver says something newer; a position that cannot be right said
// once.

#include "indi/indi_message.h"
#include "ui/mount_status_presenter.h"
#include "ui/palette.h"

#include <QtTest>

namespace {

// A connected mount, told its state as a driver tells it.
struct Mount {
    MountSnapshot snapshot;

    Mount() {
        snapshot.link = LinkStatus::Connected;
        snapshot.server = QStringLiteral("127.0.0.1:7624");
        tell("<defSwitchVector device=\"M\" name=\"CONNECTION\" state=\"Ok\">"
             "<defSwitch name=\"CONNECT\">On</defSwitch>"
             "<defSwitch name=\"DISCONNECT\">Off</defSwitch></defSwitchVector>");
    }
    void tell(const char* xml) {
        const ParsedIndiMessage parsed = parse_indi_message(QByteArray(xml));
        QVERIFY2(parsed.outcome == ParsedIndiMessage::Outcome::Parsed, xml);
        snapshot.mount.apply(parsed.message);
    }
    void tracking(bool on) {
        tell(on ? "<defSwitchVector device=\"M\" name=\"TELESCOPE_TRACK_STATE\" state=\"Ok\">"
                  "<defSwitch name=\"TRACK_ON\">On</defSwitch>"
                  "<defSwitch name=\"TRACK_OFF\">Off</defSwitch></defSwitchVector>"
                : "<defSwitchVector device=\"M\" name=\"TELESCOPE_TRACK_STATE\" state=\"Ok\">"
                  "<defSwitch name=\"TRACK_ON\">Off</defSwitch>"
                  "<defSwitch name=\"TRACK_OFF\">On</defSwitch></defSwitchVector>");
    }
    void rate(bool second) {
        tell(second ? "<defSwitchVector device=\"M\" name=\"TELESCOPE_SLEW_RATE\" state=\"Ok\">"
                      "<defSwitch name=\"SLEW_1\" label=\"1x\">Off</defSwitch>"
                      "<defSwitch name=\"SLEW_2\" label=\"2x\">On</defSwitch></defSwitchVector>"
                    : "<defSwitchVector device=\"M\" name=\"TELESCOPE_SLEW_RATE\" state=\"Ok\">"
                      "<defSwitch name=\"SLEW_1\" label=\"1x\">On</defSwitch>"
                      "<defSwitch name=\"SLEW_2\" label=\"2x\">Off</defSwitch></defSwitchVector>");
    }
    // The session opens again: nothing known of the mount yet.
    void reopened() { snapshot.mount = MountState(); }
};

} // namespace

class MountStatusPresenterTest : public QObject {
    Q_OBJECT

private slots:
    void tracking_note_stays_while_the_state_is_kept_data();
    void tracking_note_stays_while_the_state_is_kept();
    void rate_note_stays_while_the_rate_is_kept_data();
    void rate_note_stays_while_the_rate_is_kept();
    void reason_stays_until_the_driver_speaks();
    void a_new_start_forgets_the_failures();
    void an_impossible_position_is_said_once();
};

void MountStatusPresenterTest::tracking_note_stays_while_the_state_is_kept_data() {
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QString>("message");
    QTest::newRow("not sent") << QString() << " (change failed)" << QString();
    QTest::newRow("refused") << "no power"
                             << " (refused)"
                             << "Tracking not changed: no power";
}

void MountStatusPresenterTest::tracking_note_stays_while_the_state_is_kept() {
    QFETCH(QString, reason);
    QFETCH(QString, suffix);
    QFETCH(QString, message);
    Mount mount;
    mount.tracking(true);
    MountStatusPresenter presenter;
    presenter.tracking_failed(mount.snapshot.mount, false, reason);
    StatusLines lines = presenter.present(mount.snapshot);
    QCOMPARE(lines.tracking.text, "Tracking: ON" + suffix);
    QCOMPARE(lines.tracking.style, TRACKING_OFF_STYLE);
    QCOMPARE(lines.message.text, message);

    // Nothing known while the session opens again; the note stays, and once the mount is
    // back with the state it kept, it is still told beside it.
    mount.reopened();
    QCOMPARE(presenter.present(mount.snapshot).tracking.text,
             QString::fromUtf8("Tracking: —") + suffix);
    mount.tracking(true);
    QCOMPARE(presenter.present(mount.snapshot).tracking.text, "Tracking: ON" + suffix);

    mount.tracking(false);
    lines = presenter.present(mount.snapshot);
    QCOMPARE(lines.tracking.text, QStringLiteral("Tracking: OFF"));
    mount.tracking(true);
    lines = presenter.present(mount.snapshot);
    QCOMPARE(lines.tracking.text, QStringLiteral("Tracking: ON"));
    QCOMPARE(lines.tracking.style, TRACKING_ON_STYLE);
}

void MountStatusPresenterTest::rate_note_stays_while_the_rate_is_kept_data() {
    QTest::addColumn<bool>("rate_known");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("kept");
    QTest::addColumn<QString>("suffix");
    // The mount's own word on the rate it kept, over the label the change started from.
    QTest::newRow("refused, the mount's rate kept") << true << "too fast"
                                                    << "1x"
                                                    << " (refused)";
    QTest::newRow("not sent, the mount's rate kept") << true << QString() << "1x"
                                                     << " (not sent)";
    // A session reset by the failure knows no rate: the label is kept.
    QTest::newRow("not sent, no rate known") << false << QString() << "2x"
                                             << " (not sent)";
}

void MountStatusPresenterTest::rate_note_stays_while_the_rate_is_kept() {
    QFETCH(bool, rate_known);
    QFETCH(QString, reason);
    QFETCH(QString, kept);
    QFETCH(QString, suffix);
    Mount mount;
    if (rate_known)
        mount.rate(false);
    MountStatusPresenter presenter;
    presenter.slew_rate_failed(mount.snapshot.mount, QStringLiteral("2x"), reason);
    StatusLines lines = presenter.present(mount.snapshot);
    QCOMPARE(lines.slew_rate.style, SLEW_RATE_FAILED_STYLE);
    if (rate_known)
        QCOMPARE(lines.slew_rate.text, kept + suffix);
    QCOMPARE(lines.message.text,
             reason.isEmpty() ? QString() : QStringLiteral("Slew rate not changed: ") + reason);

    // The note goes with the first rate that differs from the one kept.
    mount.rate(kept == QStringLiteral("2x"));
    QCOMPARE(presenter.present(mount.snapshot).slew_rate.text, kept + suffix);
    mount.rate(kept != QStringLiteral("2x"));
    lines = presenter.present(mount.snapshot);
    QCOMPARE(lines.slew_rate.text,
             kept == QStringLiteral("2x") ? QStringLiteral("1x") : QStringLiteral("2x"));
    QCOMPARE(lines.slew_rate.style, SLEW_RATE_STYLE);
}

void MountStatusPresenterTest::reason_stays_until_the_driver_speaks() {
    Mount mount;
    mount.tell("<message device=\"M\" message=\"Mount is tracking\"/>");
    MountStatusPresenter presenter;
    presenter.say_reason(QStringLiteral("Stopped: held longer than 30 s"), mount.snapshot.mount);
    // The mount's reports of its state come several times a second: they change nothing.
    mount.tracking(true);
    StatusLines lines = presenter.present(mount.snapshot);
    QCOMPARE(lines.message.text, QStringLiteral("Stopped: held longer than 30 s"));
    QCOMPARE(lines.message.style, BAD_LINE_STYLE);

    mount.tell("<message device=\"M\" message=\"Mount is idle\"/>");
    lines = presenter.present(mount.snapshot);
    QCOMPARE(lines.message.text, QStringLiteral("Mount is idle"));
    QCOMPARE(lines.message.style, QUIET_LINE_STYLE);
}

void MountStatusPresenterTest::a_new_start_forgets_the_failures() {
    Mount mount;
    mount.tracking(true);
    mount.rate(false);
    MountStatusPresenter presenter;
    presenter.tracking_failed(mount.snapshot.mount, true, QStringLiteral("no power"));
    presenter.slew_rate_failed(mount.snapshot.mount, QStringLiteral("2x"), QStringLiteral("no"));
    presenter.forget_failures();
    const StatusLines lines = presenter.present(mount.snapshot);
    QCOMPARE(lines.tracking.text, QStringLiteral("Tracking: ON"));
    QCOMPARE(lines.tracking.style, TRACKING_ON_STYLE);
    QCOMPARE(lines.slew_rate.text, QStringLiteral("1x"));
    QCOMPARE(lines.slew_rate.style, SLEW_RATE_STYLE);
    QCOMPARE(lines.message.text, QString());
}

void MountStatusPresenterTest::an_impossible_position_is_said_once() {
    const char* beyond_the_pole = "<defNumberVector device=\"M\" name=\"EQUATORIAL_EOD_COORD\" "
                                  "state=\"Ok\"><defNumber name=\"RA\">5.5</defNumber>"
                                  "<defNumber name=\"DEC\">95</defNumber></defNumberVector>";
    const char* ordinary = "<defNumberVector device=\"M\" name=\"EQUATORIAL_EOD_COORD\" "
                           "state=\"Ok\"><defNumber name=\"RA\">5.5</defNumber>"
                           "<defNumber name=\"DEC\">20</defNumber></defNumberVector>";
    Mount mount;
    MountStatusPresenter presenter;
    mount.tell(beyond_the_pole);
    QVERIFY(
        presenter.present(mount.snapshot).new_position_fault.contains(QStringLiteral("Dec 95")));
    QCOMPARE(presenter.present(mount.snapshot).new_position_fault, QString());
    mount.tell(ordinary);
    QCOMPARE(presenter.present(mount.snapshot).new_position_fault, QString());
    // The same fault again, after a sound position, is news again.
    mount.tell(beyond_the_pole);
    QVERIFY(
        presenter.present(mount.snapshot).new_position_fault.contains(QStringLiteral("Dec 95")));
}

QTEST_APPLESS_MAIN(MountStatusPresenterTest)
#include "test_mount_status_presenter.moc"
