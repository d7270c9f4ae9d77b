/*
 * Draws a reverse clap variant for a style and converts between variant masks and hits on the four
 * backbeats.
 */
#include "generator/reverse_clap.h"

#include <vector>

#include "generator/weighted_pick.h"
#include "model/rng.h"
#include "rules/style.h"

namespace km {

std::uint32_t reverseClapVariant(const Style& style, std::uint64_t baseSeed, const std::string& name) {
    Rng rng(deriveStreamSeed(baseSeed, "wp5:revclap:" + name));
    // Both draws happen before either result is tested, and swapping them would change the outcome
    // of a seed.
    const double chanceDraw = rng.uniform();
    const auto& weights = style.wp5.reverseClapWeights;
    const int picked = weightedIndex(rng, std::vector<double>(weights.begin(), weights.end()));
    if (picked < 0) return 0;
    // The comparison is strict, so a chance of 0 gives no variant; a chance of 25 accepts a draw
    // of 0.2 but not 0.25.
    return style.wp5.reverseClapChancePct > chanceDraw * 100.0 ? kReverseClapVariants[picked] : 0;
}

const Note* firstHitAt(const Track& part, int step) {
    for (const Note& note : part.notes)
        if (note.step == step) return &note;
    return nullptr;
}

std::vector<Note> clapHitsOfVariant(const Track& clap, std::uint32_t mask) {
    std::vector<Note> notes;
    for (int i = 0; i < kBackbeatCount; ++i) {
        // Mask 5 has bits 0 and 2 set, which selects steps 4 and 20.
        if (!(mask & (1u << i))) continue;
        const Note* hit = firstHitAt(clap, kBackbeatSteps[i]);
        if (hit == nullptr) continue;
        Note copy = *hit;
        copy.prob = 100;
        copy.ratchet = 1;
        copy.pitch = 0;
        notes.push_back(copy);
    }
    return notes;
}

std::uint32_t backbeatMaskOf(const Track& part) {
    std::uint32_t mask = 0;
    for (int i = 0; i < kBackbeatCount; ++i)
        if (firstHitAt(part, kBackbeatSteps[i]) != nullptr) mask |= 1u << i;
    return mask;
}

}  // namespace km
