// What the link announces to the window on its live session with FakeMountServer: a
// report of the mount's coordinates that the window would show as before (within the second
// it shows) wakes no one, however often it comes, and the window that draws for the next
// change it would show gets the latest coordinates with it.

#include "mount/mount_link.h"
#include "tests/mount/link_signal_log.h"
#include "tests/support/indi/fake_mount_server.h"

#include <QtTest>

namespace {

const QString MOUNT = QStringLiteral("Mount One");
const QString READY = QStringLiteral("mount_checked(ready)");
constexpr int LIMIT_MS = 10000;
// Reports this far apart are announced one by one where each is: the window takes the
// snapshot long before the next comes.
constexpr int REPORT_INTERVAL_MS = 40;
constexpr int REPORTS = 25;

QByteArray coordinates(double ra_hours, double dec_degrees) {
    return QStringLiteral("<setNumberVector device=\"%1\" name=\"EQUATORIAL_EOD_COORD\" "
                          "state=\"Idle\"><oneNumber name=\"RA\">%2</oneNumber>"
                          "<oneNumber name=\"DEC\">%3</oneNumber></setNumberVector>\n")
        .arg(MOUNT)
        .arg(ra_hours, 0, 'f', 9)
        .arg(dec_degrees, 0, 'f', 9)
        .toUtf8();
}

} // namespace

class LinkAnnouncementsTest : public QObject {
    Q_OBJECT

private slots:
    void coordinates_within_the_shown_second_wake_no_one();
};

void LinkAnnouncementsTest::coordinates_within_the_shown_second_wake_no_one() {
    FakeMountServer server(MOUNT);
    MountLink link;
    LinkSignalLog log(link);
    link.check_mount(QStringLiteral("127.0.0.1"), server.port(), MOUNT);
    QTRY_COMPARE_WITH_TIMEOUT(log.entries.value(0), READY, LIMIT_MS);
    // As the window does: each announcement taken, so that the next change announces anew.
    int announced = 0;
    MountSnapshot taken;
    QObject receiver;
    QObject::connect(&link, &MountLink::mount_changed, &receiver, [&] {
        ++announced;
        taken = link.take_snapshot();
    });
    // What was announced before is taken too: the next change announces anew.
    taken = link.take_snapshot();
    const double ra = 5.5;
    const double dec = -22.25;
    server.push_raw(coordinates(ra, dec));
    QTRY_VERIFY_WITH_TIMEOUT(taken.mount.position() && taken.mount.position()->ra_hours == ra,
                             LIMIT_MS);
    announced = 0;

    // Each a few thousandths of a second of right ascension on (a millionth of an hour),
    // the last still within the second.
    for (int i = 1; i <= REPORTS; ++i) {
        server.push_raw(coordinates(ra + i * 0.000001, dec));
        QTest::qWait(REPORT_INTERVAL_MS);
    }
    const double last_ra = ra + REPORTS * 0.000001;
    // Then something the window shows: drawn with the latest coordinates.
    server.send_message(QStringLiteral("tick"));
    QTRY_COMPARE_WITH_TIMEOUT(taken.mount.last_message(), QStringLiteral("tick"), LIMIT_MS);
    QVERIFY(taken.mount.position());
    QCOMPARE(taken.mount.position()->ra_hours, last_ra);
    // The message's announcement, and at most one more: the round trip's figure, which a
    // busy machine may change meanwhile.
    QVERIFY2(announced >= 1 && announced <= 2, qPrintable(QString::number(announced)));

    // A second on (0.0003 h) is shown.
    announced = 0;
    server.push_raw(coordinates(last_ra + 0.0003, dec));
    QTRY_VERIFY_WITH_TIMEOUT(announced >= 1, LIMIT_MS);
    QCOMPARE(taken.mount.position()->ra_hours, last_ra + 0.0003);
}

QTEST_GUILESS_MAIN(LinkAnnouncementsTest)
#include "test_link_announcements.moc"
