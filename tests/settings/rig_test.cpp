// The list of remembered rigs after a start: the rig on top, once, the oldest dropped past
// ten, and a rig that could not be read back never kept.

#include "settings/rig.h"

#include <QtTest>

namespace {

// numbered(3) is host "rig-3.local", port 7603, mount "Mount 3" and an empty last field.
Rig numbered(int n) {
    return {QStringLiteral("rig-%1.local").arg(n), 7600 + n, QStringLiteral("Mount %1").arg(n),
            QString()};
}

// Both ends are included: numbered(3, 3) holds one rig, and a first above last gives an empty
// list.
QVector<Rig> numbered(int first, int last) {
    QVector<Rig> rigs;
    for (int n = first; n <= last; ++n)
        rigs << numbered(n);
    return rigs;
}

// The rigs by their mounts' names.
QStringList names(const QVector<Rig>& rigs) {
    QStringList names;
    for (const Rig& rig : rigs)
        names << rig.mount;
    return names;
}

} // namespace

// Needed before the data columns below: QTest stores their values as QVariant, for Rig and for
// QVector<Rig> alike.
Q_DECLARE_METATYPE(Rig)

class RigTest : public QObject {
    Q_OBJECT

private slots:
    void with_rig_first_data();
    void with_rig_first();
};

void RigTest::with_rig_first_data() {
    QTest::addColumn<QVector<Rig>>("before");
    QTest::addColumn<Rig>("started");
    QTest::addColumn<QStringList>("after");

    // Three variants of rig 3 follow, each differing from it in one field, to show which
    // differences make another rig.
    Rig shouted = numbered(3);
    shouted.host = shouted.host.toUpper();
    Rig other_mount = numbered(3);
    other_mount.mount = QStringLiteral("Mount 3b");
    Rig other_port = numbered(3);
    other_port.port += 1;
    // No list below holds rig 99, so if it were wrongly kept it would show up as an extra name.
    Rig no_port = numbered(99);
    no_port.port = 0;
    Rig spaces_for_a_mount = numbered(99);
    spaces_for_a_mount.mount = QStringLiteral("   ");

    QTest::newRow("the first") << QVector<Rig>() << numbered(1) << QStringList{"Mount 1"};
    QTest::newRow("a new one goes on top")
        << numbered(1, 2) << numbered(3) << QStringList{"Mount 3", "Mount 1", "Mount 2"};
    QTest::newRow("the same again moves to the top, not in twice")
        << numbered(1, 4) << numbered(3) << QStringList{"Mount 3", "Mount 1", "Mount 2", "Mount 4"};
    QTest::newRow("the newest again changes nothing")
        << numbered(1, 3) << numbered(1) << QStringList{"Mount 1", "Mount 2", "Mount 3"};
    QTest::newRow("a host in other letters is the same rig")
        << numbered(1, 3) << shouted << QStringList{"Mount 3", "Mount 1", "Mount 2"};
    QTest::newRow("another mount on the same server is another rig")
        << numbered(3, 3) << other_mount << QStringList{"Mount 3b", "Mount 3"};
    // The names are equal because only the port differs, 7604 against 7603; two entries show that
    // both were kept.
    QTest::newRow("another port is another rig")
        << numbered(3, 3) << other_port << QStringList{"Mount 3", "Mount 3"};
    // Lists run from the newest down, so "Mount 10" is the oldest of the ten and drops out,
    // leaving 11 and then 1 to 9.
    QTest::newRow("ten and one more: the oldest goes")
        << numbered(1, 10) << numbered(11) << names(QVector<Rig>{numbered(11)} + numbered(1, 9));
    QTest::newRow("a rig that could not be read back is not kept")
        << numbered(1, 2) << no_port << QStringList{"Mount 1", "Mount 2"};
    QTest::newRow("nor one whose mount is blank")
        << numbered(1, 1) << spaces_for_a_mount << QStringList{"Mount 1"};
}

void RigTest::with_rig_first() {
    QFETCH(QVector<Rig>, before);
    QFETCH(Rig, started);
    QFETCH(QStringList, after);

    // The leading :: is needed, as the plain name would find this slot instead of the function
    // under test.
    const QVector<Rig> rigs = ::with_rig_first(before, started);
    QCOMPARE(names(rigs), after);
    // Mount names cannot show whose host and port ended up on top, so the whole rig is compared. A
    // rig that is not rememberable never gets there. A wrong list has already ended the row above,
    // so first() is not called on an unexpectedly empty one.
    if (is_rememberable(started))
        QCOMPARE(rigs.first(), started);
}

QTEST_APPLESS_MAIN(RigTest)
#include "rig_test.moc"
