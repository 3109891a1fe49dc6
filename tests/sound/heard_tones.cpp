/*
 * Splits samples into tones at runs of zeros, measures each tone, and compares the result with a
 * plan. heard_tones finds the bounds and peak and leaves the pitch to frequency_of; planned_tones
 * flattens plans into the same form, so that mismatch can compare the lists index by index. Start
 * times and peaks take no part in that comparison.
 */
#include "tests/sound/heard_tones.h"

#include "sound/tone_renderer.h"

#include <QStringList>
#include <cmath>
#include <cstdlib>

namespace {

constexpr double RATE = ToneRenderer::SAMPLE_RATE;
constexpr std::size_t SILENCE = ToneRenderer::SAMPLE_RATE / 1000;

// From the upward zero crossings, placed between samples: the whole cycles between the
// first and the last over the time between them.
double frequency_of(const std::vector<std::int16_t>& samples, std::size_t begin, std::size_t end) {
    double first = -1;
    double last = -1;
    // Starts at -1 because the first crossing completes no cycle: 11 crossings make 10 cycles,
    // which over 480 samples at 48 kHz is 1000 Hz.
    int cycles = -1;
    for (std::size_t i = begin + 1; i < end; ++i) {
        const double before = samples[i - 1];
        const double after = samples[i];
        if (before < 0 && after >= 0) {
            // A straight line between the samples: -100 at index 9 and 300 at index 10 put the
            // crossing at 9.25.
            last = double(i - 1) + (-before) / (after - before);
            if (first < 0)
                first = last;
            ++cycles;
        }
    }
    // Fewer than two crossings span no whole cycle, and last - first would be zero below.
    if (cycles <= 0)
        return 0;
    return cycles * RATE / (last - first);
}

} // namespace

QString HeardTone::describe() const {
    return QStringLiteral("%1 Hz x %2 ms").arg(frequency_hz, 0, 'f', 1).arg(duration_ms, 0, 'f', 1);
}

QVector<HeardTone> heard_tones(const std::vector<std::int16_t>& samples) {
    QVector<HeardTone> tones;
    std::size_t i = 0;
    while (i < samples.size()) {
        if (samples[i] == 0) {
            ++i;
            continue;
        }
        const std::size_t begin = i;
        std::size_t end = i;
        std::size_t zeros = 0;
        int peak = 0;
        // A wave can touch zero itself, so a shorter run of zeros stays inside the tone.
        for (; i < samples.size() && zeros < SILENCE; ++i) {
            if (samples[i] == 0) {
                ++zeros;
                continue;
            }
            zeros = 0;
            // Stays just past the last nonzero sample, which keeps the closing zeros out of the
            // length.
            end = i + 1;
            peak = std::max(peak, std::abs(int(samples[i])));
        }
        HeardTone tone;
        tone.frequency_hz = frequency_of(samples, begin, end);
        tone.start_ms = double(begin) * 1000 / RATE;
        tone.duration_ms = double(end - begin) * 1000 / RATE;
        tone.peak = peak;
        tones << tone;
    }
    return tones;
}

QVector<HeardTone> planned_tones(const std::vector<TonePlan>& plans) {
    QVector<HeardTone> tones;
    for (const TonePlan& plan : plans) {
        for (const Tone& tone : plan) {
            HeardTone heard;
            heard.frequency_hz = tone.frequency_hz;
            heard.duration_ms = tone.duration_ms;
            tones << heard;
        }
    }
    return tones;
}

QString mismatch(const QVector<HeardTone>& heard, const QVector<HeardTone>& planned,
                 double length_slack_ms) {
    const auto both = [&] {
        return QStringLiteral("\n heard:   %1\n planned: %2")
            .arg(describe(heard), describe(planned));
    };
    // Must come first: the loop below indexes both lists by the size of one.
    if (heard.size() != planned.size())
        return QStringLiteral("%1 tones heard, %2 planned").arg(heard.size()).arg(planned.size()) +
               both();
    for (int i = 0; i < heard.size(); ++i) {
        // The margin scales with the planned pitch: 880 Hz allows 8.8 Hz either way.
        const bool pitch = std::abs(heard[i].frequency_hz - planned[i].frequency_hz) <=
                           0.01 * planned[i].frequency_hz;
        const bool length =
            std::abs(heard[i].duration_ms - planned[i].duration_ms) <= length_slack_ms;
        if (!pitch || !length)
            return QStringLiteral("tone %1 differs").arg(i + 1) + both();
    }
    return QString();
}

QString describe(const QVector<HeardTone>& tones) {
    QStringList parts;
    for (const HeardTone& tone : tones)
        parts << tone.describe();
    return parts.isEmpty() ? QStringLiteral("(silence)") : parts.join(QStringLiteral(", "));
}
