// How far a held move's rate may grow: the top the setting names on mounts with more or
// fewer rates, with and without the "Guide pulses" step below them, and the next rate up.

#include "mount/rate_acceleration.h"

#include <QtTest>

namespace {

// `count` rates of the mount, `current` on, as hand_rates() lists them (the pulses first
// where `pulses`).
HandRates rates_of(int count, int current, bool pulses) {
    HandRates rates;
    for (int index = 0; index < count; ++index) {
        rates.list.names << QStringLiteral("%1x").arg(index + 1);
        rates.list.labels << QStringLiteral("Rate %1").arg(index + 1);
    }
    rates.list.current = current;
    if (pulses && count > 0) {
        rates.has_guide_pulses = true;
        rates.list.names.prepend(QString());
        rates.list.labels.prepend(QLatin1String(GUIDE_PULSES_LABEL));
    }
    return rates;
}

} // namespace

class RateAccelerationTest : public QObject {
    Q_OBJECT

private slots:
    void next_rate_data();
    void next_rate();
};

void RateAccelerationTest::next_rate_data() {
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("pulses");
    QTest::addColumn<int>("top_rate");
    QTest::addColumn<int>("current"); // as listed, the pulses included
    QTest::addColumn<int>("top_index");
    QTest::addColumn<int>("next"); // -1: none

    QTest::newRow("0 is the fastest") << 4 << false << 0 << 1 << 3 << 2;
    QTest::newRow("the fastest reached: no step") << 4 << false << 0 << 3 << 3 << -1;
    QTest::newRow("the second rate from the slowest") << 4 << false << 2 << 0 << 1 << 1;
    QTest::newRow("at that top: no step") << 4 << false << 2 << 1 << 1 << -1;
    QTest::newRow("the user went past the top: never stepped down")
        << 4 << false << 2 << 3 << 1 << -1;
    QTest::newRow("a place past the fastest is the fastest") << 4 << false << 9 << 2 << 3 << 3;
    QTest::newRow("with pulses below: counted from the mount's slowest")
        << 4 << true << 2 << 1 << 2 << 2;
    QTest::newRow("at the Guide pulses step: no step") << 4 << true << 0 << 0 << 4 << -1;
    QTest::newRow("no rate on: nothing to step from") << 4 << false << 0 << -1 << 3 << -1;
    QTest::newRow("a mount without rates") << 0 << false << 0 << -1 << -1 << -1;
}

void RateAccelerationTest::next_rate() {
    QFETCH(int, count);
    QFETCH(bool, pulses);
    QFETCH(int, top_rate);
    QFETCH(int, current);
    QFETCH(int, top_index);
    QFETCH(int, next);

    const HandRates rates = rates_of(count, current, pulses);
    QCOMPARE(acceleration_top_index(rates, top_rate), top_index);
    QCOMPARE(rate_one_up(rates, top_index).value_or(-1), next);
}

QTEST_GUILESS_MAIN(RateAccelerationTest)
#include "test_rate_acceleration.moc"
