/*
 * Lays the tones end to end as spans of frames, then computes samples one by one as render()
 * advances position_. sample_at() relies on span_ being the span that holds position_, which
 * render() sees to before each call. cut() only moves the end closer and marks a fade, so the
 * caller must keep rendering until it gets 0.
 */
#include "sound/tone_renderer.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double PI = 3.14159265358979323846;

// Raised cosine from 0 to 1 over `length` frames: no corner at either end.
double ramp(std::int64_t frame, std::int64_t length) {
    // Tested first, so a length of 0 gives 1 and never reaches the division.
    if (frame >= length)
        return 1.0;
    if (frame <= 0)
        return 0.0;
    return 0.5 - 0.5 * std::cos(PI * double(frame) / double(length));
}

} // namespace

ToneRenderer::ToneRenderer(TonePlan plan, int volume)
    : peak_(peak(volume)) {
    std::int64_t start = 0;
    for (const Tone& tone : plan) {
        Span span;
        span.start = start;
        span.tone_frames = frames_of(std::max(tone.duration_ms, 0));
        span.end = start + span.tone_frames + frames_of(std::max(tone.gap_ms, 0));
        span.frequency = tone.frequency_hz;
        spans_.push_back(span);
        start = span.end;
    }
    end_ = start;
}

double ToneRenderer::peak(int volume) {
    const double fraction = std::clamp(volume, 0, 100) / 100.0;
    // Volume 50 gives 0.5 cubed, an eighth of the full peak.
    return FULL_VOLUME_PEAK * fraction * fraction * fraction;
}

int ToneRenderer::render(std::int16_t* out, int count) {
    int written = 0;
    while (written < count && position_ < end_) {
        // A loop, since a tone with neither length nor pause leaves an empty span to step over.
        while (span_ + 1 < spans_.size() && position_ >= spans_[span_].end)
            ++span_;
        out[written++] = std::int16_t(std::lround(sample_at(position_)));
        ++position_;
    }
    return written;
}

double ToneRenderer::sample_at(std::int64_t position) const {
    if (spans_.empty())
        return 0.0;
    const Span& span = spans_[span_];
    const std::int64_t frame = position - span.start;
    if (frame >= span.tone_frames)
        return 0.0;
    // Half the tone at most, so the two ramps never overlap: 5 ms is 240 frames, but a 4 ms tone
    // of 192 frames fades over 96.
    const std::int64_t fade = std::min(frames_of(FADE_MS), span.tone_frames / 2);
    double gain = ramp(frame, fade) * ramp(span.tone_frames - frame, fade);
    if (cut_at_ >= 0) {
        if (position >= cut_tone_end_)
            return 0.0;
        gain *= 1.0 - ramp(position - cut_at_, frames_of(FADE_MS));
    }
    return peak_ * gain * std::sin(2 * PI * span.frequency * double(frame) / SAMPLE_RATE);
}

void ToneRenderer::cut() {
    if (cut_at_ >= 0 || finished())
        return;
    cut_at_ = position_;
    cut_tone_end_ = position_;
    if (!spans_.empty() && position_ - spans_[span_].start < spans_[span_].tone_frames) {
        // In the middle of a tone: it fades out from here.
        cut_tone_end_ = std::min(spans_[span_].start + spans_[span_].tone_frames,
                                 position_ + frames_of(FADE_MS));
    }
    // Cut at frame 1000 of a first tone of 2400 frames, the fade ends at 1240 and the sound at
    // 1240 + 960 = 2200. The minimum keeps a cut near the end from lengthening the plan.
    end_ = std::min(end_, cut_tone_end_ + frames_of(CUT_PAUSE_MS));
}

std::vector<std::int16_t> ToneRenderer::render_all(const TonePlan& plan, int volume) {
    ToneRenderer renderer(plan, volume);
    std::vector<std::int16_t> samples(std::size_t(renderer.end_));
    renderer.render(samples.data(), int(samples.size()));
    return samples;
}
