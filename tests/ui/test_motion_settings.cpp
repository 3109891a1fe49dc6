// The settings' reversals and the link's: each of the four paired with its own, there and
// back, and a change of any one of them told as a change of the reversals. A pair crossed
// (pier side East for West) would move the mount the wrong way after a meridian flip.

#include "ui/motion_settings.h"

#include <QtTest>

namespace {

using SettingsReversal = bool Settings::*;
using OptionsReversal = bool MotionOptions::*;

struct Pair {
    const char* name;
    SettingsReversal setting;
    OptionsReversal option;
};

const Pair PAIRS[] = {
    {"north-south", &Settings::reverse_north_south, &MotionOptions::reverse_north_south},
    {"west-east", &Settings::reverse_west_east, &MotionOptions::reverse_west_east},
    {"north-south on pier side East", &Settings::reverse_north_south_pier_east,
     &MotionOptions::reverse_north_south_pier_east},
    {"north-south on pier side West", &Settings::reverse_north_south_pier_west,
     &MotionOptions::reverse_north_south_pier_west},
};

// The names of the reversals that `on` says are on.
template <typename On> QStringList reversals_on(On on) {
    QStringList names;
    for (const Pair& pair : PAIRS) {
        if (on(pair))
            names << pair.name;
    }
    return names;
}

QStringList reversals_on(const MotionOptions& options) {
    return reversals_on([&](const Pair& pair) { return options.*pair.option; });
}

QStringList reversals_on(const Settings& settings) {
    return reversals_on([&](const Pair& pair) { return settings.*pair.setting; });
}

} // namespace

class MotionSettingsTest : public QObject {
    Q_OBJECT

private slots:
    void each_reversal_to_its_own_data();
    void each_reversal_to_its_own();
    void the_rest_of_the_options();
};

void MotionSettingsTest::each_reversal_to_its_own_data() {
    QTest::addColumn<int>("index");
    for (int index = 0; index < int(std::size(PAIRS)); ++index)
        QTest::newRow(PAIRS[index].name) << index;
}

void MotionSettingsTest::each_reversal_to_its_own() {
    QFETCH(int, index);
    const Pair& pair = PAIRS[index];
    const QStringList alone{pair.name};

    Settings settings;
    settings.*pair.setting = true;
    const MotionOptions options = motion_options_of(settings);
    QCOMPARE(reversals_on(options), alone);

    // Back into settings that hold every other reversal the other way round, and a mount
    // name that stays.
    Settings back;
    back.device_name = QStringLiteral("Mount Two");
    for (const Pair& other : PAIRS)
        back.*other.setting = true;
    back.*pair.setting = false;
    copy_reversals(options, &back);
    QCOMPARE(reversals_on(back), alone);
    QCOMPARE(back.device_name, QStringLiteral("Mount Two"));

    QVERIFY(!same_reversals(options, MotionOptions()));
    MotionOptions other_limit = options;
    other_limit.move_limit = std::chrono::seconds(5);
    QVERIFY(same_reversals(options, other_limit));
}

void MotionSettingsTest::the_rest_of_the_options() {
    Settings settings;
    settings.move_limit_seconds = 30;
    settings.guide_pulse_ms = 250;
    settings.accelerate_after_seconds = 4;
    settings.accelerate_top_rate = 3;
    settings.lock_after_minutes = 2;
    settings.cap_rate_on_poor_link = true;
    settings.poor_link_round_trip_ms = 450;
    settings.poor_link_stop_ms = 1500;
    const MotionOptions options = motion_options_of(settings);
    QCOMPARE(options.move_limit, std::chrono::seconds(30));
    QCOMPARE(options.guide_pulse, std::chrono::milliseconds(250));
    QCOMPARE(options.accelerate_after, std::chrono::seconds(4));
    QCOMPARE(options.accelerate_top_rate, 3);
    QCOMPARE(options.lock_after, std::chrono::milliseconds(120000));
    QVERIFY(options.cap_rate_on_poor_link);
    QCOMPARE(options.poor_link_round_trip, std::chrono::milliseconds(450));
    QCOMPARE(options.poor_link_stop, std::chrono::milliseconds(1500));
    QVERIFY(reversals_on(options).isEmpty());
}

QTEST_GUILESS_MAIN(MotionSettingsTest)
#include "test_motion_settings.moc"
