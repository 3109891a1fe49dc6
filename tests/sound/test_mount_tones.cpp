// The table of the mount's sounds keeps the promises its users rely on in the dark: every
// sound is gentle and its tones can be told apart, no two reports sound alike, and the
// ones that come in pairs read the right way round.

#include "sound/mount_tones.h"

#include <QtTest>
#include <algorithm>
#include <set>
#include <vector>

namespace {

struct Named {
    const char* name;
    SoundCue cue;
};

std::vector<Named> every_sound() {
    std::vector<Named> sounds = {
        {"move confirmed", mount_tones::move_confirmed()},
        {"stop confirmed", mount_tones::stop_confirmed()},
        {"alarm", mount_tones::stop_alarm()},
        {"refusal", mount_tones::refusal()},
        {"tracking on", mount_tones::tracking(true)},
        {"tracking off", mount_tones::tracking(false)},
        {"locked", mount_tones::lock(true)},
        {"unlocked", mount_tones::lock(false)},
        {"refused while locked", mount_tones::refused_while_locked()},
        {"wrong direction", mount_tones::wrong_direction()},
        {"link turned poor", mount_tones::link_poor()},
        {"link good again", mount_tones::link_good_again()},
    };
    for (int index = 0; index < 10; ++index)
        sounds.push_back({"rate", mount_tones::rate(index)});
    return sounds;
}

std::vector<int> pitches(const SoundCue& cue) {
    std::vector<int> pitches;
    for (const Tone& tone : cue.plan)
        pitches.push_back(tone.frequency_hz);
    return pitches;
}

} // namespace

class TestMountTones : public QObject {
    Q_OBJECT

private slots:
    void every_sound_is_gentle_and_its_tones_stay_apart() {
        for (const Named& sound : every_sound()) {
            QVERIFY2(!sound.cue.plan.empty(), sound.name);
            int length_ms = 0;
            for (const Tone& tone : sound.cue.plan) {
                // Neither a rumble a small speaker cannot play nor a shrill whistle.
                QVERIFY2(tone.frequency_hz >= 300 && tone.frequency_hz <= 1500, sound.name);
                // Long enough to have a pitch; pauses long enough to hear two tones as two,
                // also between two sounds in a row.
                QVERIFY2(tone.duration_ms >= 40, sound.name);
                QVERIFY2(tone.gap_ms >= 20, sound.name);
                length_ms += tone.duration_ms + tone.gap_ms;
            }
            QVERIFY2(length_ms <= 1500, sound.name);
        }
    }

    void no_two_reports_sound_alike() {
        std::set<std::vector<int>> heard;
        for (const Named& sound : every_sound())
            QVERIFY2(heard.insert(pitches(sound.cue)).second, sound.name);
    }

    void pairs_read_the_right_way_round() {
        const Tone move = mount_tones::move_confirmed().plan.at(0);
        const Tone stop = mount_tones::stop_confirmed().plan.at(0);
        QVERIFY(move.frequency_hz > stop.frequency_hz);

        const std::vector<int> on = pitches(mount_tones::tracking(true));
        const std::vector<int> off = pitches(mount_tones::tracking(false));
        QCOMPARE(on.size(), std::size_t(2));
        QVERIFY(on[0] < on[1]);
        QCOMPARE(off, std::vector<int>(on.rbegin(), on.rend()));

        // Locking closes, falling; unlocking opens, rising.
        const std::vector<int> locked = pitches(mount_tones::lock(true));
        QVERIFY(std::is_sorted(locked.rbegin(), locked.rend()));
        QCOMPARE(pitches(mount_tones::lock(false)),
                 std::vector<int>(locked.rbegin(), locked.rend()));
        // The refusal while locked says the refusal's "no", short: it comes at every bump.
        const TonePlan refused = mount_tones::refused_while_locked().plan;
        QCOMPARE(refused.size(), std::size_t(1));
        QCOMPARE(refused.front().frequency_hz, mount_tones::refusal().plan.front().frequency_hz);
        QVERIFY(refused.front().duration_ms < mount_tones::refusal().plan.front().duration_ms);
        // Poor falls, good again rises, and the good one is the shorter: news that needs
        // no act.
        const std::vector<int> poor = pitches(mount_tones::link_poor());
        const std::vector<int> good = pitches(mount_tones::link_good_again());
        QVERIFY(std::is_sorted(poor.rbegin(), poor.rend()));
        QVERIFY(std::is_sorted(good.begin(), good.end()));
        const auto length = [](const SoundCue& cue) {
            int ms = 0;
            for (const Tone& tone : cue.plan)
                ms += tone.duration_ms;
            return ms;
        };
        QVERIFY(length(mount_tones::link_good_again()) < length(mount_tones::link_poor()));

        for (int index = 0; index < 10; ++index) {
            const std::vector<int> pips = pitches(mount_tones::rate(index));
            QCOMPARE(int(pips.size()), index + 1);
            QCOMPARE(std::set<int>(pips.begin(), pips.end()).size(), std::size_t(1));
        }
    }
};

QTEST_APPLESS_MAIN(TestMountTones)
#include "test_mount_tones.moc"
