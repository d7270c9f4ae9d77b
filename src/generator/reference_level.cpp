/*
 * Finds the one level that stands for a whole loop.
 */
#include "generator/reference_level.h"

#include <algorithm>

#include "model/loop.h"

namespace km {

float referencePartLevel(const Loop& loop) {
    for (const Track& part : loop.tracks) {
        if (part.role == RoleKick) return part.gain_pct;
    }
    if (loop.tracks.empty()) return 0.0f;
    // Reading the first part relies on the empty check above.
    float loudest = loop.tracks.front().gain_pct;
    for (const Track& part : loop.tracks) loudest = std::max(loudest, part.gain_pct);
    return loudest;
}

}  // namespace km
