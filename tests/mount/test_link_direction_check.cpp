// The mount link's check of each move's direction on its live session with FakeMountServer,
// whose mount goes the way each command says: a reversal set wrong for the pier side
// reported is reported once per move, with the one setting that turns it round, and is
// never changed by the link; with that setting turned round, the move goes as asked. Where
// no pier side is reported, a move turned by the user's plain reversal is not checked.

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
                log.entries << QStringLiteral("direction_mismatch(%1 went %2, %3, %4)")
                                   .arg(motion_text(mismatch.asked), motion_text(mismatch.went),
                                        side_name(mismatch.pier_side), fix_name(mismatch.fix));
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
    void no_pier_side_plain_reversal_data();
    void no_pier_side_plain_reversal();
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

    // The link keeps the user's setting: the next move goes the same wrong way, and says so.
    f.log.entries.clear();
    f.hold(Motion::North, reported);
    QCOMPARE(f.log.entries, (QStringList{"direction_changed(SOUTH / DOWN)", reported,
                                         "stop_under_way", "stop_confirmed"}));

    f.log.entries.clear();
    f.link.set_motion_options(with_fix(options, f.last.fix));
    f.hold(Motion::North, QStringLiteral("direction_as_asked"));
    QCOMPARE(f.log.entries, (QStringList{"direction_changed(NORTH / UP)", "direction_as_asked",
                                         "stop_under_way", "stop_confirmed"}));
    const QString line = QStringLiteral(
        "The mount went SOUTH / DOWN for a move meant NORTH / UP (sent SOUTH / DOWN)");
    QCOMPARE(diagnostics.finish(), (QStringList{line, line}));
}

void LinkDirectionCheckTest::no_pier_side_plain_reversal_data() {
    QTest::addColumn<bool>("reversed");
    QTest::addColumn<QStringList>("entries");

    QTest::newRow("nothing reversed: checked")
        << false
        << QStringList{"direction_changed(NORTH / UP)", "direction_as_asked", "stop_under_way",
                       "stop_confirmed"};
    // The user's plain reversal may be the fix for this very mount: nothing to say.
    QTest::newRow("reversed: not checked")
        << true
        << QStringList{"direction_changed(SOUTH / DOWN)", "stop_under_way", "stop_confirmed"};
}

void LinkDirectionCheckTest::no_pier_side_plain_reversal() {
    QFETCH(bool, reversed);
    QFETCH(QStringList, entries);

    MotionOptions options;
    options.reverse_north_south = reversed;
    CheckedLink f(options, [](FakeMountServer& server) {
        server.set_definition_override(
            QStringLiteral("TELESCOPE_PIER_SIDE"),
            QByteArrayLiteral("<message device=\"Mount One\" message=\"no pier side\"/>"));
    });
    QCOMPARE(f.link.snapshot().mount.pier_side(), PierSide::Unknown);
    f.hold(Motion::North, reversed ? QString() : QStringLiteral("direction_as_asked"));
    QCOMPARE(f.log.entries, entries);
}

QTEST_MAIN(LinkDirectionCheckTest)
#include "test_link_direction_check.moc"
