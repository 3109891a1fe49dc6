// The mount link's check of each move's direction on its live session with FakeMountServer,
// whose mount goes the way each command says: a reversal set wrong for the pier side
// reported is reported once per move, with the one setting that turns it round (offered
// from the second move on), and is never changed by the link; with that setting turned
// round, the move goes as asked. Acceleration's steps of the rate do not end the check.
// Only a mount whose kind is known is checked; where no pier side is reported, a move
// turned by the user's plain reversal is not.

#include "mount/mount_link.h"
#include "tests/mount/link_signal_log.h"
#include "tests/support/indi/diagnostics_capture.h"
#include "tests/support/indi/fake_mount_server.h"

#include <QtTest>
#include <functional>

namespace {

const QString MOUNT = QStringLiteral("Mount One");
const QString READY = QStringLiteral("mount_checked(ready)");
constexpr int LIMIT_MS = 10000;

QString side_name(PierSide side) {
    switch (side) {
    case PierSide::East:
        return QStringLiteral("East");
    case PierSide::West:
        return QStringLiteral("West");
    case PierSide::Unknown:
        break;
    }
    return QStringLiteral("none");
}

QString fix_name(DirectionMismatch::Fix fix) {
    switch (fix) {
    case DirectionMismatch::Fix::ReverseNorthSouthPierEast:
        return QStringLiteral("pier east");
    case DirectionMismatch::Fix::ReverseNorthSouthPierWest:
        return QStringLiteral("pier west");
    case DirectionMismatch::Fix::ReverseNorthSouth:
        return QStringLiteral("north-south");
    case DirectionMismatch::Fix::ReverseWestEast:
        return QStringLiteral("west-east");
    }
    return {};
}

struct CheckedLink {
    explicit CheckedLink(const MotionOptions& options,
                         const std::function<void(FakeMountServer&)>& prepare = {})
        : log(link) {
        link.set_motion_options(options);
        if (prepare)
            prepare(server);
        QObject::connect(
            &link, &MountLink::direction_mismatch, &receiver,
            [this](const DirectionMismatch& mismatch) {
                last = mismatch;
                log.entries << QStringLiteral("direction_mismatch(%1 went %2, %3, %4%5)")
                                   .arg(motion_text(mismatch.asked), motion_text(mismatch.went),
                                        side_name(mismatch.pier_side), fix_name(mismatch.fix),
                                        mismatch.fix_offered ? ", fix offered" : "");
            });
        QObject::connect(&link, &MountLink::direction_as_asked, &receiver,
                         [this] { log.entries << QStringLiteral("direction_as_asked"); });
        link.check_mount(QStringLiteral("127.0.0.1"), server.port(), MOUNT);
        if (!QTest::qWaitFor([this] { return !log.entries.isEmpty(); }, LIMIT_MS) ||
            log.entries.first() != READY)
            qFatal("no session with the fake mount: %s", qPrintable(log.entries.join(", ")));
        log.entries.clear();
    }

    // Held until the link has said `verdict` (or, with none, for a second: where nothing
    // is to be said), and half a second longer for anything it should not say twice; then
    // released until the mount confirms the stop.
    void hold(Motion motion, const QString& verdict = {}) {
        link.move(motion);
        if (verdict.isEmpty())
            QTest::qWait(1000);
        else
            QTRY_VERIFY_WITH_TIMEOUT(log.entries.contains(verdict), LIMIT_MS);
        QTest::qWait(500);
        link.stop();
        QTRY_VERIFY_WITH_TIMEOUT(log.entries.contains(QStringLiteral("stop_confirmed")), LIMIT_MS);
    }

    FakeMountServer server{MOUNT};
    MountLink link;
    LinkSignalLog log;
    QObject receiver;
    DirectionMismatch last;
};

} // namespace

class LinkDirectionCheckTest : public QObject {
    Q_OBJECT

private slots:
    void wrong_reversal_is_reported_once_per_move_and_fixed_by_its_setting();
    void a_rate_stepped_up_during_the_move_keeps_the_check();
    void mount_kind_data();
    void mount_kind();
};

void LinkDirectionCheckTest::wrong_reversal_is_reported_once_per_move_and_fixed_by_its_setting() {
    MotionOptions options;
    options.reverse_north_south_pier_east = true; // wrong: the mount is on pier side East
    DiagnosticsCapture diagnostics;
    CheckedLink f(options);
    // The fake mount moves 2.5°/s and reports every 50 ms.
    const QString reported =
        QStringLiteral("direction_mismatch(NORTH / UP went SOUTH / DOWN, East, pier east)");
    f.hold(Motion::North, reported);
    QCOMPARE(f.log.entries, (QStringList{"direction_changed(SOUTH / DOWN)", reported,
                                         "stop_under_way", "stop_confirmed"}));
    QCOMPARE(f.last.server, QStringLiteral("127.0.0.1:%1").arg(f.server.port()));
    QCOMPARE(f.last.device, MOUNT);
    QVERIFY(f.last.reversal_on);

    // The link keeps the user's setting: the next move goes the same wrong way, and says
    // so; two moves agree, so the fix may be offered now.
    f.log.entries.clear();
    const QString again = reported.chopped(1) + QStringLiteral(", fix offered)");
    f.hold(Motion::North, again);
    QCOMPARE(f.log.entries, (QStringList{"direction_changed(SOUTH / DOWN)", again, "stop_under_way",
                                         "stop_confirmed"}));

    f.log.entries.clear();
    f.link.set_motion_options(with_fix(options, f.last.fix));
    f.hold(Motion::North, QStringLiteral("direction_as_asked"));
    QCOMPARE(f.log.entries, (QStringList{"direction_changed(NORTH / UP)", "direction_as_asked",
                                         "stop_under_way", "stop_confirmed"}));
    const QString line = QStringLiteral(
        "The mount went SOUTH / DOWN for a move meant NORTH / UP (sent SOUTH / DOWN)");
    QCOMPARE(diagnostics.finish(), (QStringList{line, line}));
}

void LinkDirectionCheckTest::a_rate_stepped_up_during_the_move_keeps_the_check() {
    // From the sky's rate, too slow to tell in a second, acceleration steps the rate and
    // sends the move again (still reversed) until the coordinates tell.
    MotionOptions options;
    options.reverse_north_south_pier_east = true;
    options.accelerate_after = std::chrono::seconds(1);
    options.accelerate_top_rate = 3;
    DiagnosticsCapture diagnostics;
    CheckedLink f(options, [](FakeMountServer& server) { server.set_slew_rate(0); });
    const QString reported =
        QStringLiteral("direction_mismatch(NORTH / UP went SOUTH / DOWN, East, pier east)");
    f.hold(Motion::North, reported);
    QVERIFY(f.log.entries.contains(QStringLiteral("slew_rate_changed(Centering)")));
    QVERIFY(f.log.entries.indexOf(QStringLiteral("slew_rate_changed(Centering)")) <
            f.log.entries.indexOf(reported));
}

void LinkDirectionCheckTest::mount_kind_data() {
    QTest::addColumn<QString>("type");  // TELESCOPE_MOUNT_TYPE's state and member on
    QTest::addColumn<bool>("reversed"); // the plain north-south reversal
    QTest::addColumn<QStringList>("entries");

    const QStringList checked{"direction_changed(NORTH / UP)", "direction_as_asked",
                              "stop_under_way", "stop_confirmed"};
    const QStringList unchecked{"direction_changed(NORTH / UP)", "stop_under_way",
                                "stop_confirmed"};
    QTest::newRow("a fork the driver reports: checked") << "Ok EQ_FORK" << false << checked;
    // The user's plain reversal may be the fix for this very mount: nothing to say.
    QTest::newRow("a fork, reversed: not checked")
        << "Ok EQ_FORK" << true
        << QStringList{"direction_changed(SOUTH / DOWN)", "stop_under_way", "stop_confirmed"};
    // INDI's base class says EQ_GEM of every mount whose driver knows no better.
    QTest::newRow("the base class's EQ_GEM: unknown, not checked")
        << "Idle EQ_GEM" << false << unchecked;
    // The declination an alt-az mount's up changes may fall: judged by altitude or not at all.
    QTest::newRow("alt-az without horizontal coordinates: not checked")
        << "Idle ALTAZ" << false << unchecked;
    QTest::newRow("nothing said of the kind: not checked") << "" << false << unchecked;
}

void LinkDirectionCheckTest::mount_kind() {
    QFETCH(QString, type);
    QFETCH(bool, reversed);
    QFETCH(QStringList, entries);

    MotionOptions options;
    options.reverse_north_south = reversed;
    // In place of the pier side, which only a German equatorial mount reports.
    QByteArray definition("<message device=\"Mount One\" message=\"no pier side\"/>");
    if (!type.isEmpty()) {
        const QStringList words = type.split(' ');
        definition = QStringLiteral("<defSwitchVector device=\"Mount One\" "
                                    "name=\"TELESCOPE_MOUNT_TYPE\" state=\"%1\" perm=\"ro\" "
                                    "rule=\"OneOfMany\">")
                         .arg(words[0])
                         .toUtf8();
        for (const char* member : {"ALTAZ", "EQ_FORK", "EQ_GEM"})
            definition +=
                QStringLiteral("<defSwitch name=\"%1\">%2</defSwitch>")
                    .arg(QLatin1String(member), words[1] == QLatin1String(member) ? "On" : "Off")
                    .toUtf8();
        definition += "</defSwitchVector>";
    }
    CheckedLink f(options, [&](FakeMountServer& server) {
        server.set_definition_override(QStringLiteral("TELESCOPE_PIER_SIDE"), definition);
    });
    QCOMPARE(f.link.snapshot().mount.pier_side(), PierSide::Unknown);
    // Held long enough for a verdict, where none is to come.
    f.hold(Motion::North, entries.contains(QStringLiteral("direction_as_asked"))
                              ? QStringLiteral("direction_as_asked")
                              : QString());
    QCOMPARE(f.log.entries, entries);
}

QTEST_MAIN(LinkDirectionCheckTest)
#include "test_link_direction_check.moc"
