// The direction sent to the mount for each wish of the buttons: north-south and west-east
// reversed each on its own, and north-south once more on the pier side the mount reports.

#include "mount/motion_options.h"

#include <QtTest>

// Needed for the PierSide column of the rows and for fetching it; it has to stay at global scope.
Q_DECLARE_METATYPE(PierSide)

namespace {

// The first letters N, S, W and E differ, so one letter is enough to name a direction.
QString letter(Motion motion) {
    return motion_text(motion).left(1);
}

// "ns", "we", "east", "west": the reversals set.
MotionOptions options_of(const QString& reversals) {
    // Split into whole words, so that "west" does not also count as "we". An empty string gives no
    // words and so no reversal.
    const QStringList words = reversals.split(' ', Qt::SkipEmptyParts);
    MotionOptions options;
    options.reverse_north_south = words.contains(QStringLiteral("ns"));
    options.reverse_west_east = words.contains(QStringLiteral("we"));
    options.reverse_north_south_pier_east = words.contains(QStringLiteral("east"));
    options.reverse_north_south_pier_west = words.contains(QStringLiteral("west"));
    return options;
}

} // namespace

class MotionOptionsTest : public QObject {
    Q_OBJECT

private slots:
    void direction_sent_data();
    void direction_sent();
};

// Each result is read by position: "SNWE" means that north goes out as south and south as north,
// while west and east stay as they are.
void MotionOptionsTest::direction_sent_data() {
    QTest::addColumn<QString>("reversals");
    QTest::addColumn<PierSide>("pier_side");
    // What goes out for the wishes north, south, west and east, in that order.
    QTest::addColumn<QString>("sent");

    QTest::newRow("nothing reversed") << "" << PierSide::East << "NSWE";
    QTest::newRow("north-south reversed") << "ns" << PierSide::Unknown << "SNWE";
    QTest::newRow("west-east reversed") << "we" << PierSide::Unknown << "NSEW";
    QTest::newRow("both reversed") << "ns we" << PierSide::West << "SNEW";
    QTest::newRow("pier side East's reversal, on pier side East")
        << "east" << PierSide::East << "SNWE";
    QTest::newRow("pier side East's reversal, on pier side West")
        << "east" << PierSide::West << "NSWE";
    QTest::newRow("pier side West's reversal, on pier side West")
        << "west" << PierSide::West << "SNWE";
    // Only the reversal of the side reported applies. If both did, they would cancel out and give
    // "NSWE".
    QTest::newRow("both sides' reversals, on either side")
        << "east west" << PierSide::East << "SNWE";
    QTest::newRow("a mount that reports no pier side: its reversals do nothing")
        << "east west" << PierSide::Unknown << "NSWE";
    // North is turned to south by the general reversal and back to north by the side's.
    QTest::newRow("north-south reversed and the side's reversal cancel out")
        << "ns east" << PierSide::East << "NSWE";
    QTest::newRow("north-south reversed, on the side without a reversal")
        << "ns east" << PierSide::West << "SNWE";
    // West-east is turned by its own setting and north-south by the side's, each without touching
    // the other.
    QTest::newRow("west-east never follows the pier side") << "we west" << PierSide::West << "SNEW";
}

void MotionOptionsTest::direction_sent() {
    QFETCH(QString, reversals);
    QFETCH(PierSide, pier_side);
    QFETCH(QString, sent);

    const MotionOptions options = options_of(reversals);
    QString seen;
    // The order must match that of the letters in the "sent" column: north, south, west, east.
    for (const Motion wanted : {Motion::North, Motion::South, Motion::West, Motion::East})
        seen += letter(motion_to_send(wanted, options, pier_side));
    QCOMPARE(seen, sent);
}

QTEST_GUILESS_MAIN(MotionOptionsTest)
#include "test_motion_options.moc"
