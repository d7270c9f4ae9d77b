/*
 * Chooses one reference part, then scales the target peak by that part's level and its sound's
 * peak and gain. A kick wins over louder parts.
 */
#include "engine/loop_gain.h"

#include <algorithm>

namespace km {

namespace {

constexpr float kKickTarget = 0.251f;

}  // namespace

float kickNormalisationGain(const Loop& loop, const Catalog& catalog) {
    const Track* chosen = nullptr;
    std::int32_t chosenIndex = -1;
    for (const Track& t : loop.tracks) {
        if (t.role != RoleKick) continue;
        const std::int32_t index = catalog.indexOf(t.sample);
        // A kick missing from the catalog is passed over, so the index used below is valid.
        if (index < 0) continue;
        chosen = &t;
        chosenIndex = index;
        break;
    }
    if (chosen == nullptr) {
        for (const Track& t : loop.tracks) {
            const std::int32_t index = catalog.indexOf(t.sample);
            if (index < 0) continue;
            // A later part wins only with a strictly higher level.
            if (chosen == nullptr || t.gain_pct > chosen->gain_pct) {
                chosen = &t;
                chosenIndex = index;
            }
        }
    }
    if (chosen == nullptr) return 1.0f;
    const float level = loop.ref_gain > 0.0f ? loop.ref_gain : (chosen->role == RoleKick ? 100.0f : chosen->gain_pct);
    const Sample& sound = catalog.entries[static_cast<std::size_t>(chosenIndex)];
    // Level 80, peak 0.5 and gain 1 give a divisor of 0.4 and a result of 0.6275. Levels under 1
    // count as 1, which bounds the boost.
    const float divisor = std::max(level, 1.0f) * (sound.peak * sound.gain) / 100.0f;
    return divisor > 0.0f ? kKickTarget / divisor : 1.0f;
}

}  // namespace km
