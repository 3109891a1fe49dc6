// The link's health from its measurements: poor while the smoothed round trip is over its
// limit or after a slow stop, good again only past a margin or a while of good round trips,
// each change told once; and the rate the cap allows over a poor link.

#include "mount/link_health.h"
#include "mount/rate_cap.h"

#include <QtTest>

namespace {

using Cause = LinkHealthReport::Cause;
using std::chrono::milliseconds;

// "r640@2": the smoothed round trip of 640 ms measured at 2 s; "s1800@0": a stop confirmed
// 1800 ms after it was asked for, at 0 s.
struct Event {
    // 'r' for a round trip; judged() takes whatever else stands here as a stop.
    char kind;
    // Kept as a double, since one row needs 300.4 and 300.6 to stay different.
    double value_ms;
    LinkHealth::TimePoint at;
};

// Drops the kind letter, splits the rest at '@' and turns the seconds into whole milliseconds:
// "r50@1" becomes 'r', 50 and 1000 ms. A word without '@' gets time 0; an empty word has no first
// letter to read and must not be passed.
Event event_of(const QString& word) {
    const QStringList parts = word.mid(1).split('@');
    const LinkHealth::TimePoint at{
        std::chrono::milliseconds(qRound(parts.value(1).toDouble() * 1000))};
    return {word.at(0).toLatin1(), parts.value(0).toDouble(), at};
}

} // namespace

// Lets a Cause travel through the test table's QVariant cells. It specializes a Qt template, so it
// has to stay at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(Cause)

class LinkHealthTest : public QObject {
    Q_OBJECT

private slots:
    void judged_data();
    void judged();
    void centering_rate_data();
    void centering_rate();
};

void LinkHealthTest::judged_data() {
    QTest::addColumn<QString>("events");
    // After each event: G good, P poor, "!" where that event changed it.
    QTest::addColumn<QString>("states");
    // The cause after the last event only; causes passed through on the way are not compared.
    QTest::addColumn<Cause>("cause");

    QTest::newRow("under the limit and at it: good") << "r20@0 r299@2 r300@4"
                                                     << "G G G" << Cause::None;
    // The window shows whole milliseconds: "round trip 300 ms" is never a warning.
    QTest::newRow("a fraction over the limit is judged as shown") << "r300.4@0 r300.6@2"
                                                                  << "G P!" << Cause::RoundTrip;
    QTest::newRow("over the limit: poor, told once") << "r301@0 r640@2 r700@4"
                                                     << "P! P P" << Cause::RoundTrip;
    // The margin is 240 ms and belongs to the good side: 241 is still poor, 240 is good.
    QTest::newRow("good again only under the margin")
        << "r400@0 r290@2 r250@4 r241@6 r240@8 r100@10"
        << "P! P P P G! G" << Cause::None;
    QTest::newRow("a round trip about the limit does not flap")
        << "r301@0 r299@2 r301@4 r299@6 r301@8"
        << "P! P P P P" << Cause::RoundTrip;
    // At 5 s the while of good round trips cannot have passed, so it is the stop of 400 ms that
    // ends the poor state.
    QTest::newRow("a slow stop; the next one in time ends it") << "s1001@0 s400@5"
                                                               << "P! G!" << Cause::None;
    QTest::newRow("a stop at its limit is in time") << "s1000@0"
                                                    << "G" << Cause::None;
    // The while is 30 s, counted from the first good round trip and not from the stop: 1 s to 30 s
    // is 29 s, still poor; at 31 s it is complete.
    QTest::newRow("a slow stop is forgotten after a while of good round trips")
        << "s1800@0 r50@1 r50@30 r50@31"
        << "P! P P G!" << Cause::None;
    // 260 ms is under the limit of 300 but over the margin of 240, which is enough to restart the
    // count: it runs from 21 s to 51 s.
    QTest::newRow("a round trip past the margin starts the while again")
        << "s1800@0 r50@1 r260@20 r50@21 r50@50 r50@51"
        << "P! P P P P G!" << Cause::None;
    QTest::newRow("a poor round trip starts the while again")
        << "s1800@0 r50@1 r400@20 r50@21 r50@50 r50@51"
        << "P! P P P P G!" << Cause::None;
    QTest::newRow("the round trip good again, a slow stop keeps it poor")
        << "r400@0 s1500@1 r100@2"
        << "P! P P" << Cause::SlowStop;
    // The cause moves from the slow stop to the round trip without a "!": a change means good to
    // poor or back, not another cause.
    QTest::newRow("both: the round trip is named, as what the link is like now")
        << "s1500@0 r400@1"
        << "P! P" << Cause::RoundTrip;
    QTest::newRow("a stop in time does not end a poor round trip") << "r400@0 s200@1"
                                                                   << "P! P" << Cause::RoundTrip;
}

void LinkHealthTest::judged() {
    QFETCH(QString, events);
    QFETCH(QString, states);
    QFETCH(Cause, cause);

    LinkHealth health;
    // The rows are built on these two defaults; with others, the test stops here before a row
    // misleads.
    QCOMPARE(health.limits().round_trip, milliseconds(300));
    QCOMPARE(health.limits().stop, milliseconds(1000));
    QStringList seen;
    // One LinkHealth takes the whole row in order, so each state depends on the events before it.
    for (const QString& word : events.split(' ')) {
        const Event event = event_of(word);
        const LinkHealth::Duration value(event.value_ms);
        const bool changed = event.kind == 'r' ? health.round_trip_measured(value, event.at)
                                               : health.stop_confirmed(value, event.at);
        seen << QString(health.poor() ? QStringLiteral("P") : QStringLiteral("G")) +
                    (changed ? QStringLiteral("!") : QString());
    }
    QCOMPARE(seen.join(' '), states);
    QCOMPARE(health.report().cause, cause);
}

void LinkHealthTest::centering_rate_data() {
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("labels");
    QTest::addColumn<bool>("guide_pulses"); // the list starts with the pulses' step
    // An index into the whole list, the pulses' step counted; -1 for an empty list.
    QTest::addColumn<int>("centering");

    const QStringList four_labels{"Guide", "Centering", "Find", "Max"};
    // Index 2, not 1: the name decides, neither the label nor the place in the list.
    QTest::newRow("named SLEW_CENTERING, whatever its label")
        << QStringList{"SLEW_GUIDE", "SLEW_FIND", "SLEW_CENTERING", "SLEW_MAX"}
        << QStringList{"a", "b", "c", "d"} << false << 2;
    QTest::newRow("INDI's newer names: by its label")
        << QStringList{"1x", "2x", "3x", "4x"} << four_labels << false << 1;
    QTest::newRow("the pulses' step is not a rate of the mount's")
        << QStringList{"", "1x", "2x", "3x", "4x"}
        << QStringList{"Guide pulses", "Guide", "Centering", "Find", "Max"} << true << 2;
    QTest::newRow("no centering rate: the second slowest")
        << QStringList{"LOW", "MID", "HIGH"} << QStringList{"Low", "Mid", "High"} << false << 1;
    // The pulses hold index 0, so the slowest rate is 1 and the second slowest 2.
    QTest::newRow("no centering rate, with the pulses: the second slowest of the mount's")
        << QStringList{"", "LOW", "MID", "HIGH"}
        << QStringList{"Guide pulses", "Low", "Mid", "High"} << true << 2;
    QTest::newRow("one rate: that one") << QStringList{"ONLY"} << QStringList{"Only"} << false << 0;
    // With a single rate the choice neither runs past the list's end nor falls back to the pulses
    // at 0.
    QTest::newRow("one rate and the pulses: the rate")
        << QStringList{"", "ONLY"} << QStringList{"Guide pulses", "Only"} << true << 1;
    QTest::newRow("no rates") << QStringList{} << QStringList{} << false << -1;
}

void LinkHealthTest::centering_rate() {
    QFETCH(QStringList, names);
    QFETCH(QStringList, labels);
    QFETCH(bool, guide_pulses);
    QFETCH(int, centering);

    HandRates rates;
    rates.list.names = names;
    rates.list.labels = labels;
    rates.has_guide_pulses = guide_pulses;
    QCOMPARE(centering_rate_index(rates), centering);
    // With the cap in force, the fastest rate allowed is the centering rate; for no rates both
    // calls give -1, as 0 - 1 does below.
    QCOMPARE(fastest_rate_allowed(rates, true), centering);
    // Without the cap, or over a good link, the fastest there is.
    QCOMPARE(fastest_rate_allowed(rates, false), int(names.size()) - 1);
}

// No application object is needed: times come from the rows, and nothing waits on an event loop.
QTEST_APPLESS_MAIN(LinkHealthTest)
#include "test_link_health.moc"
