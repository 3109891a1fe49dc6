#pragma once

// Turns a plan of tones into 48 kHz mono signed 16-bit samples, a piece at a time, so that
// the player can hand the first samples to the sound device at once and can cut the sound
// short between pieces. Each tone is a sine that fades in and out over a few milliseconds:
// a tone that starts or stops at full strength clicks.

#include "sound/sound_cue.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class ToneRenderer {
public:
    static constexpr int SAMPLE_RATE = 48000;
    static constexpr int FADE_MS = 5;
    // After a cut: enough silence for the ear to take the next sound as a new one.
    static constexpr int CUT_PAUSE_MS = 20;
    // The peak at volume 100: a little below full scale, so that the desktop's mixing of
    // other sounds does not clip.
    static constexpr double FULL_VOLUME_PEAK = 0.7 * 32767;

    // `volume` from 0 to 100 (clamped).
    ToneRenderer(TonePlan plan, int volume);

    // Writes up to `count` samples and returns how many; 0 once the plan has ended.
    int render(std::int16_t* out, int count);
    // Ends the sound early: the tone playing fades out, then a short pause, then the end.
    void cut();
    bool finished() const { return position_ >= end_; }

    // The whole plan at once.
    static std::vector<std::int16_t> render_all(const TonePlan& plan, int volume);
    // A sine's peak at `volume`: cubic, like the desktop's volume sliders, so that equal
    // steps sound like equal steps and the low end stays usable at night.
    static double peak(int volume);
    static std::int64_t frames_of(int ms) { return std::int64_t(ms) * SAMPLE_RATE / 1000; }

private:
    struct Span {
        std::int64_t start = 0; // frames from the plan's start
        std::int64_t tone_frames = 0;
        std::int64_t end = 0; // after the pause
        double frequency = 0;
    };

    double sample_at(std::int64_t position) const;

    std::vector<Span> spans_;
    double peak_ = 0;
    std::int64_t position_ = 0;
    std::int64_t end_ = 0;
    std::size_t span_ = 0;
    // Set by cut(): where the fade-out begins and where the tone that was playing ends.
    std::int64_t cut_at_ = -1;
    std::int64_t cut_tone_end_ = 0;
};
