// Which changes the link announces to the window: those it would show otherwise. The
// mount's coordinates count to the second the window shows (right ascension in seconds of
// time, declination in seconds of arc), its horizontal ones not at all, the round trip to
// the millisecond; any other change of the mount counts whatever the coordinates do.

#include "indi/indi_session.h"
#include "mount/shown_change.h"
#include "tests/support/indi/mount_messages.h"

#include <QtTest>
#include <chrono>

namespace {

using std::chrono::milliseconds;

// A snapshot of the mount with its coordinates defined as given ("-": none), and the round
// trip.
MountSnapshot snapshot_at(const QString& ra, const QString& dec, int round_trip_ms = 12) {
    MountSnapshot snapshot;
    if (ra != QLatin1String("-"))
        snapshot.mount.apply(message_of(coordinates("def", "Idle", ra, dec)));
    snapshot.round_trip = milliseconds(round_trip_ms);
    return snapshot;
}

} // namespace

class ShownChangeTest : public QObject {
    Q_OBJECT

private slots:
    void shows_otherwise_data();
    void shows_otherwise();
};

void ShownChangeTest::shows_otherwise_data() {
    QTest::addColumn<QStringList>("before"); // RA hours, Dec degrees, round trip in ms
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<unsigned>("changes");
    QTest::addColumn<bool>("shown");

    const unsigned position = MountState::Position;
    const QStringList at = {"5.5", "-22.25", "12"};
    // A second of right ascension is 1/3600 h, 0.000277... h.
    QTest::newRow("right ascension within its second")
        << at << QStringList{"5.50002", "-22.25", "12"} << position << false;
    QTest::newRow("right ascension a second on")
        << at << QStringList{"5.50028", "-22.25", "12"} << position << true;
    QTest::newRow("declination within its second of arc")
        << at << QStringList{"5.5", "-22.25001", "12"} << position << false;
    QTest::newRow("declination a second of arc on")
        << at << QStringList{"5.5", "-22.2503", "12"} << position << true;
    QTest::newRow("horizontal coordinates, which the window does not show")
        << at << at << unsigned(MountState::HorizontalPosition) << false;
    QTest::newRow("tracking changed, the coordinates within their second")
        << at << QStringList{"5.50002", "-22.25", "12"} << unsigned(position | MountState::Tracking)
        << true;
    QTest::newRow("a driver's words with the coordinates")
        << at << at << unsigned(position | MountState::DriverMessage) << true;
    QTest::newRow("the round trip within its millisecond")
        << at << at << unsigned(IndiSession::ROUND_TRIP_MEASURED) << false;
    QTest::newRow("the round trip a millisecond longer")
        << at << QStringList{"5.5", "-22.25", "13"} << unsigned(IndiSession::ROUND_TRIP_MEASURED)
        << true;
    QTest::newRow("coordinates no longer defined")
        << at << QStringList{"-", "-", "12"} << unsigned(MountState::Presence | position) << true;
    QTest::newRow("coordinates that are no number, again")
        << QStringList{"nan", "nan", "12"} << QStringList{"nan", "nan", "12"} << position << false;
    QTest::newRow("no number, then a number")
        << QStringList{"nan", "nan", "12"} << at << position << true;
    QTest::newRow("a number far past any sky, a little changed")
        << QStringList{"1e300", "0", "12"} << QStringList{"1.0000001e300", "0", "12"} << position
        << true;
}

void ShownChangeTest::shows_otherwise() {
    QFETCH(QStringList, before);
    QFETCH(QStringList, after);
    QFETCH(unsigned, changes);
    QFETCH(bool, shown);

    ShownChange shown_change;
    const MountSnapshot given = snapshot_at(before[0], before[1], before[2].toInt());
    shown_change.given(given.mount, given.round_trip, given.health);
    const MountSnapshot now = snapshot_at(after[0], after[1], after[2].toInt());
    QCOMPARE(shown_change.shows_otherwise(now.mount, now.round_trip, now.health, changes), shown);
}

QTEST_GUILESS_MAIN(ShownChangeTest)
#include "test_shown_change.moc"
