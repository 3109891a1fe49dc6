// The rates the wheel steps through: the mount's own, and the guide pulses below them where
// the mount takes timed guide pulses.

#include "mount/hand_rates.h"
#include "tests/support/indi/mount_messages.h"

#include <QtTest>

// Feeds INDI messages to a MountState, builds the hand's rates from it with hand_rates(), and
// compares the labels as one string with the current one in brackets. The at_guide_pulses flag
// counts only where the mount takes timed guiding and has rates of its own. A walk over the list
// then checks that an entry is either the pulses, with an empty name, or a rate whose name the
// mount holds at mount_index().
class HandRatesTest : public QObject {
    Q_OBJECT

private slots:
    void hand_rates_data();
    void hand_rates();
};

void HandRatesTest::hand_rates_data() {
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<bool>("at_guide_pulses");
    QTest::addColumn<QString>("expected"); // the labels, the current one in brackets

    QTest::newRow("a mount without timed guiding: its own rates")
        << MOUNT << true << "1x,[2x],3x,4x";
    QTest::newRow("with timed guiding: the pulses below the slowest")
        << MOUNT + GUIDED_MOUNT << false << "Guide pulses,1x,[2x],3x,4x";
    QTest::newRow("at the pulses, whatever rate the mount has")
        << MOUNT + GUIDED_MOUNT << true << "[Guide pulses],1x,2x,3x,4x";
    QTest::newRow("no rates, nothing to go below")
        << QStringList{CONNECTED, NS, WE} + GUIDED_MOUNT << true << "";
}

void HandRatesTest::hand_rates() {
    QFETCH(QStringList, messages);
    QFETCH(bool, at_guide_pulses);
    QFETCH(QString, expected);

    MountState state;
    for (const QString& xml : messages)
        state.apply(message_of(xml));
    const HandRates rates = ::hand_rates(state, at_guide_pulses);
    QStringList labels = rates.list.labels;
    // A negative current marks no entry. The empty list of the last row needs that, since there is
    // no label to put in brackets.
    if (rates.list.current >= 0)
        labels[rates.list.current] = '[' + labels[rates.list.current] + ']';
    QCOMPARE(labels.join(','), expected);
    QCOMPARE(rates.list.names.size(), rates.list.labels.size());
    for (int index = 0; index < labels.size(); ++index) {
        const bool pulses = rates.is_guide_pulses(index);
        QCOMPARE(rates.list.names.at(index).isEmpty(), pulses);
        // The pulses have no index in the mount's own list, so mount_index() is asked only for the
        // others.
        if (!pulses) {
            QCOMPARE(rates.list.names.at(index),
                     state.slew_rates().names.at(rates.mount_index(index)));
        }
    }
}

QTEST_GUILESS_MAIN(HandRatesTest)
#include "test_hand_rates.moc"
