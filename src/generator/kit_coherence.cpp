/*
 * Rates a loop's sounds by brightness and shared source, then uses that rating to swap samples.
 * The refinement writes each trial sample into the loop itself, rescores the whole kit, and puts
 * the old sample back before the next trial. Parts are settled in track order, so a later part is
 * judged against the choices already made for earlier ones.
 */
#include "generator/kit_coherence.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "catalog/catalog.h"
#include "generator/catalog_sound.h"
#include "generator/sample_choice.h"
#include "generator/ctx.h"
#include "model/loop.h"
#include "model/rng.h"

namespace km {

namespace {
constexpr float kSameSourceAsKick = 0.15f;   // both the user's own sounds, or both the library's
constexpr float kSameFolderAsKick = 0.3f;    // both indexed from one folder
constexpr float kBackbeatUnderHats = 0.6f;   // and the penalty per unit when brighter
constexpr float kBackbeatOverKick = 0.3f;
constexpr float kPercussionSpreadCap = 0.4f;
constexpr float kClearlyBetter = 0.05f;
constexpr int kRefineTries = 3;

bool isBackbeatRole(Role role) { return role == RoleClap || role == RoleSnare || role == RoleRim; }
bool isHatRole(Role role) { return role == RoleClosedHat || role == RoleShaker; }

// Each term goes onto the running score by itself, in the score's defined order: summing the two
// first rounds differently and can flip a choice at the clearly-better margin.
void addKinshipWithKick(float& score, const Sample& sound, const Sample& kick) {
    if (sound.own_sound == kick.own_sound) score += kSameSourceAsKick;
    if (sound.indexed && kick.indexed && sound.path.parent_path() == kick.path.parent_path()) score += kSameFolderAsKick;
}

// The part is told apart by address, so `self` must be the element inside loop.tracks and not a
// copy of it.
bool anotherPartPlays(const Loop& loop, const Track& self, const std::string& sample) {
    return std::any_of(loop.tracks.begin(), loop.tracks.end(),
                       [&](const Track& t) { return &t != &self && t.sample == sample; });
}
}  // namespace

float kitCoherence(const Ctx& ctx, const Loop& loop) {
    const Track* kickPart = nullptr;
    for (const Track& part : loop.tracks) {
        if (part.role == RoleKick) {
            kickPart = &part;
            break;
        }
    }
    // The first kick in track order is the reference. Without one, or when its sound is not found,
    // the kinship and kick brightness terms drop out and the rest still counts.
    const Sample* kick = kickPart != nullptr ? catalogSound(ctx, kickPart->sample) : nullptr;

    // A value of -1 means no such sound was found, which relies on real brightness values being
    // zero or more.
    float backbeat = -1.0f;
    float hats = -1.0f;
    std::vector<float> percussion;
    float score = 0.0f;
    for (const Track& part : loop.tracks) {
        const Sample* sound = catalogSound(ctx, part.sample);
        if (sound == nullptr) continue;
        const float c = sound->brightness;
        // The brightest sound stands for its whole group, here and for the hats.
        if (isBackbeatRole(part.role)) backbeat = std::max(backbeat, c);
        if (isHatRole(part.role)) hats = std::max(hats, c);
        if (isPercussionRole(part.role)) percussion.push_back(c);
        if (kick != nullptr && &part != kickPart) addKinshipWithKick(score, *sound, *kick);
    }
    if (backbeat >= 0.0f && hats >= 0.0f) {
        // A darker backbeat earns a flat 0.6, while a brighter one pays by distance: 0.7 against
        // hats at 0.5 costs 0.6 * 0.2 = 0.12. Equal brightness adds nothing.
        score += backbeat < hats ? kBackbeatUnderHats : -kBackbeatUnderHats * (backbeat - hats);
    }
    // A tie counts as not brighter and costs the full 0.3.
    if (kick != nullptr && backbeat >= 0.0f) score += backbeat > kick->brightness ? kBackbeatOverKick : -kBackbeatOverKick;
    for (std::size_t i = 0; i < percussion.size(); ++i) {
        for (std::size_t j = i + 1; j < percussion.size(); ++j) {
            // Each pair counts once, and the cap stops one extreme sound from ruling the score:
            // 0.2, 0.3 and 0.9 give 0.1 + 0.4 + 0.4 = 0.9.
            score += std::min(std::fabs(percussion[i] - percussion[j]), kPercussionSpreadCap);
        }
    }
    return score;
}

void refineKitSamples(const Ctx& ctx, Loop& loop) {
    if (ctx.catalog == nullptr) return;  // no other sounds to try
    for (Track& part : loop.tracks) {
        if (part.role == RoleKick || part.lock_sample || part.group.empty()) continue;
        Rng rng = loopStream(loop, part.id + ":kit");
        const std::string start = part.sample;
        std::string best = start;
        float bestScore = kitCoherence(ctx, loop);
        for (int attempt = 0; attempt < kRefineTries; ++attempt) {
            const std::string candidate = pickSample(ctx, rng, part.group, part.sample);
            // A rejected candidate still uses up one of the three tries.
            if (candidate.empty() || candidate == best || anotherPartPlays(loop, part, candidate)) continue;
            part.sample = candidate;
            const float score = kitCoherence(ctx, loop);
            // The margin is measured from the best so far: from 1.00, a score of 1.04 is refused
            // and 1.06 taken, after which the next must pass 1.11.
            if (bestScore + kClearlyBetter < score) {
                best = candidate;
                bestScore = score;
            }
            // Restored even after a win, so every pickSample call for this part gets the same
            // current sample. The winner waits in `best` until the tries are over.
            part.sample = start;
        }
        part.sample = best;
    }
}

}  // namespace km
