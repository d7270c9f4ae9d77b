// The tempo of a new loop when the caller gives none: a whole BPM drawn around the genre's centre,
// favouring round tempos and, in the four-on-the-floor dance families, 128.
#pragma once

#include <cstdint>
#include <vector>

#include "model/loop.h"

namespace km {

struct Style;

struct TempoWeight {
    int bpm;
    double weight;
};

// The candidates from 0.85 to 1.15 times the style's centre tempo with their weights, in rising
// order; empty when that range holds no whole tempo.
std::vector<TempoWeight> styleTempoWeights(const Style& style);

// One draw from the style's tempo stream; always within 20..400 and the same for the same style
// and seed. Draws from no other stream.
float pickStyleTempo(const Style& style, std::uint64_t seed);

// Gives a freshly generated loop the tempo state of the loop it replaces. Without a style the
// new loop keeps the tempo it was generated with.
void carryTempo(const Loop& oldLoop, Loop& newLoop, const Style* style, std::uint64_t seed, double hostBpm);

// Auto Tempo on picks a tempo for the style (unless following the host); off keeps the tempo.
void setAutoTempo(Loop& loop, bool on, const Style* style, std::uint64_t seed);


}  // namespace km
