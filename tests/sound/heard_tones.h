#pragma once

// What a listener would make of a run of 48 kHz mono samples: the tones in it, each with
// its pitch, length and loudness, found between stretches of silence. Tests compare them
// with the tones a plan asked for.

#include "sound/sound_cue.h"

#include <QString>
#include <QVector>
#include <cstdint>
#include <vector>

struct HeardTone {
    double frequency_hz = 0;
    double start_ms = 0;
    double duration_ms = 0;
    int peak = 0;

    QString describe() const;
};

// A tone ends where 1 ms of exact zeros begins.
QVector<HeardTone> heard_tones(const std::vector<std::int16_t>& samples);
// The tones a run of plans asks for, as heard (start times left at 0).
QVector<HeardTone> planned_tones(const std::vector<TonePlan>& plans);
// Empty when `heard` matches `planned` in number, pitch (within 1%) and length (within
// `length_slack_ms`), or else what differs first.
QString mismatch(const QVector<HeardTone>& heard, const QVector<HeardTone>& planned,
                 double length_slack_ms = 2.0);
QString describe(const QVector<HeardTone>& tones);
