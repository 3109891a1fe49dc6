#pragma once

// What the stand-in sound card (an ALSA plugin, loaded by alsa-lib from an asoundrc) tells
// a benchmark in the same process: when the last sound began to arrive at it.

#include <cstdint>

extern "C" {
// The CLOCK_MONOTONIC time, in ns, at which the latest sound's first non-zero sample reached
// the card; `count` is how many sounds have begun so far.
std::int64_t corvalen_test_card_last_onset_ns(std::uint64_t* count);
}
