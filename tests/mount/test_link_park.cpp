// Parking and unparking through the mount link against FakeMountServer: each answer a
// driver gives (Ok at once, Busy then Ok, a refusal with Alert and its words) becomes one
// report; moves are refused while the mount reports itself parked or on its way, and go out
// once it reports itself unparked; a park on its way is aborted and the abort confirmed
// by the driver's park no longer Busy.

#include "mount/mount_link.h"
#include "tests/mount/link_signal_log.h"
#include "tests/support/indi/fake_mount_server.h"

#include <QtTest>
#include <chrono>

using ParkAnswer = TelescopeModel::ParkAnswer;
Q_DECLARE_METATYPE(ParkAnswer)

namespace {

using namespace std::chrono_literals;

const QString MOUNT = QStringLiteral("Mount One");
const QString READY = QStringLiteral("mount_checked(ready)");
const QString WEST = QStringLiteral("direction_changed(WEST / LEFT)");
constexpr int LIMIT_MS = 10000;

// A link whose session follows the fake mount, parked or not as `parked` says.
struct ParkLink {
    explicit ParkLink(bool parked) {
        if (parked) {
            server.park(true);
            server.wait_for([this] { return server.parked(); }, LIMIT_MS);
        }
        link.check_mount(QStringLiteral("127.0.0.1"), server.port(), MOUNT);
        if (!QTest::qWaitFor([this] { return !log.entries.isEmpty(); }, LIMIT_MS) ||
            log.entries.first() != READY)
            qFatal("no session with the fake mount: %s", qPrintable(log.entries.join(", ")));
        log.entries.clear();
    }

    // The reports that follow the last ones taken, once `count` have come.
    QStringList reports(int count) {
        static_cast<void>(QTest::qWaitFor([&] { return log.entries.size() >= count; }, LIMIT_MS));
        return std::exchange(log.entries, {});
    }

    int commands(const QString& property) const {
        int count = 0;
        for (const FakeMountServer::Received& element : server.received())
            count += element.kind.startsWith(QLatin1String("new")) && element.name == property;
        return count;
    }

    FakeMountServer server{MOUNT};
    MountLink link;
    LinkSignalLog log{link};
};

} // namespace

class LinkParkTest : public QObject {
    Q_OBJECT

private slots:
    void moves_go_out_once_the_mount_reports_itself_unparked();
    void answers_data();
    void answers();
    void move_waits_for_the_end_of_an_unpark_under_way();
    void park_on_its_way_is_aborted_and_confirmed();
};

void LinkParkTest::moves_go_out_once_the_mount_reports_itself_unparked() {
    ParkLink rig(true);
    QTRY_COMPARE_WITH_TIMEOUT(rig.link.snapshot().mount.parked(), std::optional<bool>(true),
                              LIMIT_MS);
    rig.link.move(Motion::West);
    QCOMPARE(rig.reports(1), QStringList{"move_failed(WEST / LEFT: parked: unpark it first)"});
    QVERIFY(!rig.server.moving());

    rig.link.park(false);
    QCOMPARE(rig.reports(1), QStringList{"park_done(false)"});
    QCOMPARE(rig.link.snapshot().mount.parked(), std::optional<bool>(false));
    rig.link.move(Motion::West);
    QCOMPARE(rig.reports(1), QStringList{WEST});
    QVERIFY(rig.server.moving());
    rig.link.stop();
    QCOMPARE(rig.reports(2), (QStringList{"stop_under_way", "stop_confirmed"}));
}

void LinkParkTest::answers_data() {
    QTest::addColumn<bool>("parked");
    QTest::addColumn<ParkAnswer>("answer");
    QTest::addColumn<bool>("parking");
    QTest::addColumn<QStringList>("reports");
    QTest::addColumn<bool>("parked_after");

    QTest::newRow("an unpark that goes Busy, then Ok")
        << true << ParkAnswer::UnparkTakesAWhile << false
        << QStringList{"park_under_way(false)", "park_done(false)"} << false;
    QTest::newRow("a park that goes Busy, then parked")
        << false << ParkAnswer::Simulator << true
        << QStringList{"park_under_way(true)", "park_done(true)"} << true;
    QTest::newRow("a park refused with Alert and the driver's words")
        << false << ParkAnswer::RefusesPark << true
        << QStringList{"park_failed(true: [ERROR] Parking failed: the mount is outside its "
                       "limits.)"}
        << false;
    QTest::newRow("an unpark of a mount that is not parked: the driver's Idle, done")
        << false << ParkAnswer::Simulator << false << QStringList{"park_done(false)"} << false;
}

void LinkParkTest::answers() {
    QFETCH(bool, parked);
    QFETCH(ParkAnswer, answer);
    QFETCH(bool, parking);
    QFETCH(QStringList, reports);
    QFETCH(bool, parked_after);

    ParkLink rig(parked);
    rig.server.set_park_answer(answer);
    // Long enough that the driver's Busy and its end never come in one read.
    rig.server.set_park_duration(500ms);
    rig.link.park(parking);
    QCOMPARE(rig.reports(reports.size()), reports);
    QCOMPARE(rig.server.parked(), parked_after);
    QCOMPARE(rig.link.snapshot().mount.parked(), std::optional<bool>(parked_after));
    QCOMPARE(rig.commands(QStringLiteral("TELESCOPE_PARK")), 1);
    // What the mount then reports decides a move, nothing else.
    rig.link.move(Motion::West);
    QCOMPARE(
        rig.reports(1),
        QStringList{parked_after ? "move_failed(WEST / LEFT: parked: unpark it first)" : WEST});
    rig.link.stop();
}

void LinkParkTest::move_waits_for_the_end_of_an_unpark_under_way() {
    ParkLink rig(true);
    rig.server.set_park_answer(ParkAnswer::UnparkTakesAWhile);
    rig.server.set_park_duration(5s);
    rig.link.park(false);
    QCOMPARE(rig.reports(1), QStringList{"park_under_way(false)"});
    // The driver's UNPARK is on, but Busy: not unparked yet.
    rig.link.move(Motion::West);
    QCOMPARE(rig.reports(1),
             QStringList{"move_failed(WEST / LEFT: unparking: wait for it to end)"});
    QVERIFY(!rig.server.moving());
    QCOMPARE(rig.reports(1), QStringList{"park_done(false)"});
    rig.link.move(Motion::West);
    QCOMPARE(rig.reports(1), QStringList{WEST});
    rig.link.stop();
}

void LinkParkTest::park_on_its_way_is_aborted_and_confirmed() {
    ParkLink rig(false);
    rig.server.set_park_duration(60s);
    rig.link.park(true);
    QCOMPARE(rig.reports(1), QStringList{"park_under_way(true)"});
    QVERIFY(rig.server.parking());
    rig.link.move(Motion::West);
    QCOMPARE(rig.reports(1),
             QStringList{"move_failed(WEST / LEFT: parking: wait for it to end, or press Escape "
                         "in the window to stop it)"});

    rig.link.abort_park();
    QCOMPARE(rig.reports(1), QStringList{"park_aborted"});
    QCOMPARE(rig.commands(QStringLiteral("TELESCOPE_ABORT_MOTION")), 1);
    QVERIFY(!rig.server.parking());
    QVERIFY(!rig.server.parked());
    QCOMPARE(rig.link.snapshot().mount.park_state(), ParkState::Unparked);
    // Nothing more comes of the park that was broken off.
    QTest::qWait(300);
    QCOMPARE(rig.log.entries, QStringList());
    rig.link.move(Motion::West);
    QCOMPARE(rig.reports(1), QStringList{WEST});
    rig.link.stop();
}

QTEST_GUILESS_MAIN(LinkParkTest)
#include "test_link_park.moc"
