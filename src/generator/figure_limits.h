// The measures of a part's figure and the wp2 limits that special sound groups put on it:
// heavy closed hats, open shakers, on-kick claps and sweet mid percussion.
#pragma once

#include <vector>

#include "model/loop.h"

namespace km {

constexpr int kNoGap = 1048576;  // the smallest gap of a figure with fewer than two hits

struct FigureStats {
    int max_per_bar = 0;
    int min_gap = kNoGap;  // in steps, round the loop end included
    bool has_ratchet = false;
};

// Hits outside the loop are ignored.
FigureStats figureStats(const Loop& loop, const std::vector<Note>& hits);

// The open-shaker limits of the process-wide rulebook's wp2 data.
bool fitsOpenShakerLimits(const Loop& loop, const std::vector<Note>& hits);

// A clap part whose figure sits on the kick (its rhythm name or tags say so).
bool isClapOnKick(const Track& part);

// The first kick part hits every beat of every bar.
bool hasFourOnFloorKick(const Loop& loop);

}  // namespace km
