// How the link times a stop for its health: from the start of the stop's own chain to the
// session's report of both axes off, whatever an older chain left unconfirmed or a guide
// pulse does after the axes; each confirmed stop told, the turn to poor once.

#include "mount/health_feature.h"

#include <QtTest>
#include <optional>

namespace {

using Cause = LinkHealthReport::Cause;
using TimePoint = HealthFeature::TimePoint;
using std::chrono::milliseconds;

TimePoint at_ms(int ms) {
    return TimePoint{} + milliseconds(ms);
}

} // namespace

Q_DECLARE_METATYPE(Cause)

class HealthFeatureTest : public QObject {
    Q_OBJECT

private slots:
    void stop_timed_from_its_chain_data();
    void stop_timed_from_its_chain();
};

void HealthFeatureTest::stop_timed_from_its_chain_data() {
    QTest::addColumn<QList<int>>("asked"); // when chains began, in ms; the last is the stop's
    QTest::addColumn<int>("axes_off");     // when the session saw both axes off; -1: never
    QTest::addColumn<int>("confirmed");    // when the mount confirmed the stop
    QTest::addColumn<int>("reports");      // how many times it was told
    QTest::addColumn<Cause>("cause");
    QTest::addColumn<int>("stop_took"); // ms, as reported

    // The limit is 1000 ms.
    QTest::newRow("in time") << QList<int>{0} << 200 << 250 << 1 << Cause::None << 0;
    QTest::newRow("slow: poor") << QList<int>{0} << 1500 << 1600 << 1 << Cause::SlowStop << 1500;
    QTest::newRow("a move cut the older chain short: timed from the newer")
        << QList<int>{0, 5000} << 5300 << 5400 << 1 << Cause::None << 0;
    QTest::newRow("a guide pulse runs on after the axes: timed to the axes")
        << QList<int>{0} << 300 << 3000 << 1 << Cause::None << 0;
    QTest::newRow("the axes' report missing: timed to the confirmation")
        << QList<int>{0} << -1 << 1200 << 1 << Cause::SlowStop << 1200;
    QTest::newRow("axes off before the chain (an older report): no less than nothing")
        << QList<int>{1000} << 500 << 1100 << 1 << Cause::None << 0;
    QTest::newRow("nothing asked: a confirmation that is no stop of ours")
        << QList<int>{} << 200 << 250 << 0 << Cause::None << 0;
}

void HealthFeatureTest::stop_timed_from_its_chain() {
    QFETCH(QList<int>, asked);
    QFETCH(int, axes_off);
    QFETCH(int, confirmed);
    QFETCH(int, reports);
    QFETCH(Cause, cause);
    QFETCH(int, stop_took);

    QList<LinkHealthReport> told;
    HealthFeature health([&](const LinkHealthReport& report, bool) { told << report; });
    MotionOptions options;
    options.poor_link_stop = milliseconds(1000);
    for (const int ms : asked)
        health.stop_asked(at_ms(ms));
    health.stop_confirmed(axes_off < 0 ? std::nullopt : std::optional<TimePoint>(at_ms(axes_off)),
                          options, at_ms(confirmed));
    QCOMPARE(told.size(), reports);
    QCOMPARE(health.report().cause, cause);
    QCOMPARE(health.report().stop_took, milliseconds(stop_took));
    // Once confirmed, the chain is over: a second confirmation tells nothing more.
    health.stop_confirmed(at_ms(confirmed), options, at_ms(confirmed + 5000));
    QCOMPARE(told.size(), reports);
}

QTEST_GUILESS_MAIN(HealthFeatureTest)
#include "test_health_feature.moc"
