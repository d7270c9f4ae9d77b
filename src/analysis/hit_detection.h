// Finding the hits of a drum loop: an onset strength per millisecond from the rise of the
// sixteen band energies, the onsets that stand out above a robust threshold, and for each the
// sample where the hit starts.
#pragma once

#include <cstddef>
#include <vector>

#include "analysis/hit_spectra.h"
#include "analysis/loop_kit_records.h"

namespace km {

// Fewer hits than this hold no groove to read.
constexpr std::size_t kFewestLoopHits = 3;

struct OnsetRow {
    std::vector<float> strength;  // one per frame
    float threshold = 1.0f;
};

// The rise of the smoothed log energies of bands firstBand..lastBand at every frame, summed over
// the bands (the onset strength when all sixteen are taken).
void onsetRise(const BandEnergies& bands, int firstBand, int lastBand, bool wholeBars, std::vector<float>& rise);

// The onset strength of every frame and the threshold a hit must reach. With `wholeBars` the
// loop is read around its end.
void onsetStrength(const BandEnergies& bands, bool wholeBars, OnsetRow& onsets);

// Hits at the peaks of the onset row, `frame` moved back to the earliest strong local maximum
// within 25 ms, in frame order with refined starts. `stepSeconds` is one sixteenth.
std::vector<LoopKitWorkHit> detectHits(const OnsetRow& onsets, double stepSeconds, const std::vector<float>& mono,
                                       double rate);

// Sorts the hits by frame (stably) and sets `position` and `timeSec` from the mono signal.
void refineHitStarts(std::vector<LoopKitWorkHit>& hits, const std::vector<float>& mono, double rate);

}  // namespace km
