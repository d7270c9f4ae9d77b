/*
 * Adds extra percussion parts in two stages: each entry of the style's list rolls its own chance,
 * then the survivors are drawn by weight, one per slot and without repeats. Both stages share one
 * stream, while a part's sound, level and rhythm come from streams named after its id, so building
 * one part does not shift the selection of the next. A part joins the loop only when it got both a
 * sound and a motif.
 */
#include "generator/ear_candy.h"

#include <algorithm>
#include <vector>

#include "catalog/catalog.h"
#include "generator/figure.h"
#include "generator/sample_choice.h"
#include "generator/weighted_pick.h"
#include "generator/ctx.h"
#include "model/loop.h"
#include "model/rng.h"
#include "rules/rules.h"
#include "rules/style.h"

namespace km {

namespace {
constexpr const char* kEarCandyId = "candy";
constexpr const char* kCowbellGroups[] = {"Perc_Cowbell_Main", "Perc_Cowbell_Phonk"};

bool isCowbell(const std::string& group) {
    return std::any_of(std::begin(kCowbellGroups), std::end(kCowbellGroups), [&](const char* g) { return group == g; });
}

// The entries whose chance passes and whose group has sounds, in list order: one draw each.
std::vector<const Wp2EarCandy*> drawCandidates(const Ctx& ctx, Rng& rng) {
    std::vector<const Wp2EarCandy*> candidates;
    for (const Wp2EarCandy& entry : ctx.style->wp2.earCandy) {
        // The roll comes before the catalog test, so a bank without sounds still uses its draw and
        // later entries keep theirs.
        const bool chance = entry.pct > rng.uniform() * 100.0;
        if (chance && ctx.catalog != nullptr && ctx.catalog->hasSounds(entry.bank)) candidates.push_back(&entry);
    }
    return candidates;
}

// The part of one entry with its sound, level and motif; false when it has no sound or no motif.
bool buildEarCandyPart(const Ctx& ctx, const Loop& loop, const Wp2EarCandy& entry, const std::string& id, Track& part) {
    part.id = id;
    if (!roleFromId(entry.role, part.role)) part.role = RolePercMid;
    part.group = entry.bank;
    part.category = ctx.rules->categoryOfGroup(entry.bank);
    Rng sampleRng = loopStream(loop, id + ":sample:0");
    part.sample = pickSample(ctx, sampleRng, entry.bank, "");
    if (part.sample.empty()) return false;
    // Continues the stream of the sample pick, so it has to follow it. A roll of 0.5 in a range of
    // 40 to 60 gives 50.
    part.gain_pct = static_cast<float>(sampleRng.uniform() * (entry.gainHi - entry.gainLo) + entry.gainLo);
    Rng midiRng = loopStream(loop, id + ":midi:0");
    Figure figure;
    if (!ctx.wp2Figure(loop, part, midiRng, figure) || figure.hits.empty()) return false;
    part.rhythm = std::move(figure.name);
    part.notes = std::move(figure.hits);
    return true;
}
}  // namespace

std::string earCandyPartId(int slot) { return slot == 0 ? kEarCandyId : kEarCandyId + std::to_string(slot + 1); }

void Ctx::addEarCandy(Loop& loop, int freeSlots) const {
    if (!wp2Active()) return;
    // Widened so the sum cannot overflow. With freeSlots -1 and earCandySlot 1 it is 0, and the
    // loop is left alone without starting a stream.
    const long long slots = static_cast<long long>(freeSlots) + style->wp2.earCandySlot;
    if (slots <= 0) return;
    Rng rng = loopStream(loop, "ear-candy");
    std::vector<const Wp2EarCandy*> candidates = drawCandidates(*this, rng);
    const long long parts = std::min<long long>(slots, style->wp2.earCandyMax);
    bool hasCowbell = std::any_of(loop.tracks.begin(), loop.tracks.end(), [](const Track& t) { return isCowbell(t.group); });
    for (int slot = 0; slot < parts; ++slot) {
        std::vector<double> weights;
        for (const Wp2EarCandy* entry : candidates) weights.push_back(entry->pct);
        const int chosen = weightedIndex(rng, weights);
        // Ends the rounds as soon as no candidate can be drawn, even if slots remain.
        if (chosen < 0) return;
        const Wp2EarCandy& entry = *candidates[static_cast<std::size_t>(chosen)];
        // The reference above points into the style's list, not into this vector, so it survives
        // the erase.
        candidates.erase(candidates.begin() + chosen);
        // One cowbell a loop, whether the first one came or not.
        if (isCowbell(entry.bank) && hasCowbell) continue;
        Track part;
        const bool built = buildEarCandyPart(*this, loop, entry, earCandyPartId(slot), part);
        if (isCowbell(entry.bank)) hasCowbell = true;
        if (built) loop.tracks.push_back(std::move(part));
    }
}

}  // namespace km
