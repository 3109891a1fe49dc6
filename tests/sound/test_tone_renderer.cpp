// The synthesis of tone plans: pitch, length and place of every tone, no clicks (at the
// edges of tones nor where a sound is cut short), the volume's curve, and rendering piece
// by piece, as the player does, giving what rendering at once gives.

#include "sound/mount_tones.h"
#include "sound/tone_renderer.h"
#include "tests/sound/heard_tones.h"

#include <QtTest>
#include <cmath>

// Renders tone plans to 16-bit samples and measures the result: how many samples there are, which
// tones heard_tones finds, how loud they get and how far neighbouring samples lie apart. A slot
// whose name ends in _data fills the rows that the slot without that ending fetches one by one,
// and a TonePlan can be such a column only because it is registered as a metatype here. Helpers
// work out the expected length, look for clicks and cut a renderer short. A renderer is driven by
// calling render() until it returns 0, with cut() allowed between any two calls.
Q_DECLARE_METATYPE(TonePlan)

namespace {

constexpr int VOLUME = 70;
constexpr double PI = 3.14159265358979323846;

// Each tone is converted to frames together with its gap, and the last tone's gap counts too.
// Converting the plan's total instead could round differently from a sum of tones.
std::int64_t plan_frames(const TonePlan& plan) {
    std::int64_t frames = 0;
    for (const Tone& tone : plan)
        frames += ToneRenderer::frames_of(tone.duration_ms + tone.gap_ms);
    return frames;
}

// A sine of peak A and frequency f moves at most 2 pi f A / rate from one sample to the
// next; a click is a bigger step. One step of rounding is allowed.
QString first_click(const std::vector<std::int16_t>& samples, double frequency, double peak) {
    const double limit = 2 * PI * frequency * peak / ToneRenderer::SAMPLE_RATE + 1.0;
    for (std::size_t i = 1; i < samples.size(); ++i) {
        if (std::abs(double(samples[i]) - samples[i - 1]) > limit)
            return QStringLiteral("a step of %1 at sample %2 (at most %3 expected)")
                .arg(int(samples[i]) - samples[i - 1])
                .arg(i)
                .arg(limit, 0, 'f', 1);
    }
    return QString();
}

// The samples of `plan`, cut after `cut_after` frames.
std::vector<std::int16_t> render_cut(const TonePlan& plan, int cut_after) {
    ToneRenderer renderer(plan, VOLUME);
    // The buffer holds the uncut plan and no more, so a cut has to leave room for the fade and the
    // pause that follow it.
    std::vector<std::int16_t> samples(std::size_t(plan_frames(plan)));
    int done = renderer.render(samples.data(), cut_after);
    renderer.cut();
    done += renderer.render(samples.data() + done, int(samples.size()) - done);
    // A cut ends the sound early, so render() returns fewer frames than asked for; the unused rest
    // must go, or it would pass for silence.
    samples.resize(std::size_t(done));
    return samples;
}

} // namespace

class TestToneRenderer : public QObject {
    Q_OBJECT

private slots:
    void plans_sound_as_planned_data() {
        QTest::addColumn<TonePlan>("plan");
        QTest::newRow("move confirmed") << mount_tones::move_confirmed().plan;
        QTest::newRow("stop confirmed") << mount_tones::stop_confirmed().plan;
        QTest::newRow("alarm") << mount_tones::stop_alarm().plan;
        QTest::newRow("refusal") << mount_tones::refusal().plan;
        QTest::newRow("tracking on") << mount_tones::tracking(true).plan;
        QTest::newRow("third rate") << mount_tones::rate(2).plan;
        QTest::newRow("tones of 5 ms, shorter than two fades")
            << TonePlan{{1000, 5, 20}, {500, 5, 20}};
    }
    void plans_sound_as_planned() {
        QFETCH(TonePlan, plan);
        const std::vector<std::int16_t> samples = ToneRenderer::render_all(plan, VOLUME);
        QCOMPARE(std::int64_t(samples.size()), plan_frames(plan));
        const QVector<HeardTone> heard = heard_tones(samples);
        // The fades' first and last samples round to zero: a few fewer heard.
        const QString wrong = mismatch(heard, planned_tones({plan}), 1.0);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
        // Planned starts add up the tones and gaps before them: in the row of 5 ms tones they are
        // 0 and 5 + 20 = 25 ms.
        double start_ms = 0;
        // The index runs over the tones heard but is used on the plan too, so it relies on the
        // mismatch check above, which leaves the slot when it fails.
        for (int i = 0; i < heard.size(); ++i) {
            QVERIFY2(std::abs(heard[i].start_ms - start_ms) < 0.5,
                     qPrintable(QStringLiteral("tone %1 starts at %2 ms, planned at %3 ms")
                                    .arg(i + 1)
                                    .arg(heard[i].start_ms)
                                    .arg(start_ms)));
            start_ms += plan[std::size_t(i)].duration_ms + plan[std::size_t(i)].gap_ms;
        }
        // The highest tone has the steepest sine, so its limit holds for the whole plan.
        int highest = 0;
        for (const Tone& tone : plan)
            highest = std::max(highest, tone.frequency_hz);
        const QString click = first_click(samples, highest, ToneRenderer::peak(VOLUME));
        QVERIFY2(click.isEmpty(), qPrintable(click));
    }

    void a_cut_fades_out_then_pauses_data() {
        QTest::addColumn<int>("cut_after");
        QTest::addColumn<int>("tones_begun");
        // The refusal: 330 Hz for 220 ms, 80 ms of silence, and again.
        const int ms = ToneRenderer::SAMPLE_RATE / 1000;
        QTest::newRow("just after the start") << 1 << 1;
        // After 100 ms a 330 Hz sine has made 33 whole cycles. At 48000 frames a second a quarter
        // cycle is 48000 / 330 / 4 = 36.4 frames, so 36 more reach the crest, where stopping dead
        // would make the biggest step.
        QTest::newRow("in the middle of a tone, at its peak") << 100 * ms + 36 << 1;
        QTest::newRow("in the tone's own fade-out") << 218 * ms << 1;
        // The first pause runs from 220 to 300 ms, so the second tone must never begin.
        QTest::newRow("in the pause between tones") << 260 * ms << 1;
        QTest::newRow("in the second tone") << 400 * ms << 2;
    }
    void a_cut_fades_out_then_pauses() {
        QFETCH(int, cut_after);
        QFETCH(int, tones_begun);
        const TonePlan plan = mount_tones::refusal().plan;
        const std::vector<std::int16_t> samples = render_cut(plan, cut_after);

        const QString click = first_click(samples, 330, ToneRenderer::peak(VOLUME));
        QVERIFY2(click.isEmpty(), qPrintable(click));
        // A tone that fades out still counts once, and no later tone may start after the cut.
        QCOMPARE(heard_tones(samples).size(), tones_begun);
        // Nothing after the fade but the pause, and nothing after the pause.
        const int fade = int(ToneRenderer::frames_of(ToneRenderer::FADE_MS));
        const int pause = int(ToneRenderer::frames_of(ToneRenderer::CUT_PAUSE_MS));
        QVERIFY(int(samples.size()) <= cut_after + fade + pause);
        // The fade is missing from the lower bound because a cut in silence needs none, and one in
        // the tone's own fade-out may need less than a whole one.
        QVERIFY(int(samples.size()) >= cut_after + pause);
        for (std::size_t i = std::size_t(cut_after + fade); i < samples.size(); ++i)
            QCOMPARE(samples[i], std::int16_t(0));
    }

    void a_cut_at_the_end_or_twice_changes_nothing() {
        const TonePlan plan = mount_tones::stop_confirmed().plan;
        ToneRenderer renderer(plan, VOLUME);
        std::vector<std::int16_t> samples(std::size_t(plan_frames(plan)));
        QCOMPARE(renderer.render(samples.data(), int(samples.size())), int(samples.size()));
        renderer.cut();
        QVERIFY(renderer.finished());
        std::int16_t more = 0;
        QCOMPARE(renderer.render(&more, 1), 0);

        const int ms = ToneRenderer::SAMPLE_RATE / 1000;
        // The second cut comes 2 ms after the first. If it began the fade or the pause anew, the
        // samples or their number would differ from those of a single cut.
        ToneRenderer twice(plan, VOLUME);
        std::vector<std::int16_t> cut_twice(samples.size());
        int done = twice.render(cut_twice.data(), 40 * ms);
        twice.cut();
        done += twice.render(cut_twice.data() + done, 2 * ms);
        twice.cut();
        done += twice.render(cut_twice.data() + done, int(cut_twice.size()) - done);
        cut_twice.resize(std::size_t(done));
        QCOMPARE(cut_twice, render_cut(plan, 40 * ms));
    }

    void volume_sets_the_peak_data() {
        QTest::addColumn<int>("volume");
        QTest::addColumn<double>("peak");
        const double full = ToneRenderer::FULL_VOLUME_PEAK;
        QTest::newRow("100: full") << 100 << full;
        // The peak follows the cube of the volume: 0.5 * 0.5 * 0.5 = 1/8, and 0.1 cubed is 1/1000.
        QTest::newRow("50: an eighth, as a cubic slider") << 50 << full / 8;
        QTest::newRow("10: a thousandth") << 10 << full / 1000;
        QTest::newRow("0: silence") << 0 << 0.0;
        QTest::newRow("below 0: silence") << -20 << 0.0;
        QTest::newRow("above 100: full") << 250 << full;
    }
    void volume_sets_the_peak() {
        QFETCH(int, volume);
        QFETCH(double, peak);
        const std::vector<std::int16_t> samples = ToneRenderer::render_all({{440, 90, 0}}, volume);
        int loudest = 0;
        for (std::int16_t sample : samples)
            loudest = std::max(loudest, std::abs(int(sample)));
        // The crest may fall between two samples, hence the one percent; the 1 allows for
        // rounding, which weighs most at low volumes.
        QVERIFY2(std::abs(loudest - peak) <= 0.01 * peak + 1,
                 qPrintable(QStringLiteral("peak %1, expected %2").arg(loudest).arg(peak)));
    }

    void pieces_give_what_the_whole_gives() {
        const TonePlan plan = mount_tones::stop_alarm().plan;
        const std::vector<std::int16_t> whole = ToneRenderer::render_all(plan, VOLUME);
        // Pieces of 1 put a boundary at every frame; the others put them at odd places in a cycle,
        // so the renderer has to carry its whole state from call to call.
        for (int piece : {1, 7, 480, 4099}) {
            ToneRenderer renderer(plan, VOLUME);
            // Each call asks for a full piece, even when fewer frames or none are left, so the
            // buffer is one piece longer than the whole.
            std::vector<std::int16_t> pieces(whole.size() + std::size_t(piece));
            std::size_t done = 0;
            while (const int count = renderer.render(pieces.data() + done, piece))
                done += std::size_t(count);
            QVERIFY(renderer.finished());
            pieces.resize(done);
            QVERIFY2(pieces == whole, qPrintable(QStringLiteral("pieces of %1").arg(piece)));
        }
    }
};

// No application object is needed, as nothing here uses an event loop. The .moc include below is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_APPLESS_MAIN(TestToneRenderer)
#include "test_tone_renderer.moc"
