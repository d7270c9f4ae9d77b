/*
 * Finds a two-bar percussion or tom figure by random search. The families that fit the part's slot
 * are collected once with their weights, then each round picks one, mutates it into a motif and
 * lays it out as hits. Rounds with hits are scored against the loop, sorted, and one of the
 * leaders is drawn. All rounds and the final draw share one random stream, so a change in the
 * number or order of draws alters everything after it.
 */
#include "generator/perc_rhythm_search.h"

#include <algorithm>
#include <optional>

#include "generator/candidate_scoring.h"
#include "generator/figure_grid.h"
#include "generator/group_names.h"
#include "generator/motif_mutation.h"
#include "generator/weighted_pick.h"
#include "generator/ctx.h"
#include "rules/rules.h"

namespace km {

namespace {
constexpr int kRounds = 12;
constexpr int kMissingFamilyVelocity = 64;
constexpr double kVelocitySpread = 6.0;
constexpr double kLastBarOnlyPct = 50.0;
constexpr double kAfroSecondFamilyPct = 45.0;
constexpr double kRemutateBarTwoPct = 55.0;
constexpr const char* kAfroHouse = "afro_house";
constexpr const char* kEarCandyFamily = "high_ear_candy_sparse";
const std::vector<double> kTopThreeWeights{3.0, 2.0, 1.0};

// Points into the rulebook's family map and owns nothing, so entries are valid only while the
// rules stay in place and unchanged.
struct FamilyEntry {
    const std::string* name;
    const RhythmFamily* family;
    double weight;
};

// Roles other than the three percussion ones all fall to "tom", so callers should pass only
// percussion or tom roles.
const char* slotKey(Role role) {
    switch (role) {
        case RolePercLow: return "low";
        case RolePercMid: return "mid";
        case RolePercHigh: return "high";
        default: return "tom";
    }
}

// Weights are relative to the other families of the slot. Beside one ordinary family of weight 1,
// the ear candy family is picked 6 times in 7 for its own sound group, but only about 26 percent
// of the time (0.35 of 1.35) for others.
double familyWeight(const std::string& family, const Loop& loop, const Track& part) {
    if (family == "mid_garage_rim_shuffle") return loop.genre.starts_with("garage") ? 3.0 : 0.8;
    if (family == kEarCandyFamily) return part.group == kPercMidsSweet ? 6.0 : 0.35;
    if (family == "wood_call_response") return part.group == kPercWood ? 4.0 : 0.6;
    return 1.0;
}

std::vector<FamilyEntry> slotFamilies(const Rules& rules, const Loop& loop, const Track& part) {
    const std::string slot = slotKey(part.role);
    std::vector<FamilyEntry> entries;
    for (const auto& [name, family] : rules.rhythmFamilies) {
        if (family.role == slot) entries.push_back({&name, &family, familyWeight(name, loop, part)});
    }
    return entries;
}

// Steps lead: surplus velocities are ignored, and a step without one gets the default. Four steps
// with three velocities give the fourth hit 64.
Motif familyPairs(const RhythmFamily& family) {
    Motif motif;
    for (std::size_t i = 0; i < family.steps.size(); ++i) {
        motif.push_back({family.steps[i], i < family.velocities.size() ? family.velocities[i] : kMissingFamilyVelocity});
    }
    return motif;
}

// Takes one jitter per hit in motif order. The odd-step flag comes from the step inside the bar,
// before the offset is added.
void addBar(std::vector<Note>& hits, const Motif& motif, int offset, Rng& rng) {
    for (const MotifHit& pair : motif) {
        hits.push_back(makeHit(offset + pair.step, jitterVelocity(pair.vel, rng, kVelocitySpread), pair.step % 2 != 0));
    }
}

struct Round {
    std::string name;
    std::vector<Note> hits;
};

// One round of the search; an empty name when the slot has no family to pick.
Round searchRound(const std::vector<FamilyEntry>& entries, const Loop& loop, const Track& part,
                  const PercHitLimits& limits, Rng& rng) {
    std::vector<double> weights;
    for (const FamilyEntry& entry : entries) weights.push_back(entry.weight);
    const int chosen = weightedIndex(rng, weights);
    if (chosen < 0) return {};
    const FamilyEntry& family = entries[static_cast<std::size_t>(chosen)];
    const auto mutate = [&](const Motif& motif) { return mutateMotif(motif, rng, part.role, limits.fewest, limits.most); };
    Motif first = mutate(familyPairs(*family.family));

    // Either the sound group or the picked family is enough to switch to ear candy.
    const bool earCandy = part.group == kPercMidsSweet || *family.name == kEarCandyFamily;
    bool lastBarOnly = false;
    if (part.role == RoleTom) {
        const double u = rng.uniform();  // drawn even when ear candy decides the mode
        lastBarOnly = !earCandy && u * 100.0 < kLastBarOnlyPct;
    }

    Round round{*family.name, {}};
    if (earCandy) {
        // Cuts the motif to two hits at most; the min keeps a shorter motif from being padded with
        // default hits.
        first.resize(std::min<std::size_t>(first.size(), 2));
        const std::size_t wanted = rng.index(2) + 1;
        const std::size_t count = std::min(wanted, first.size());
        // A single hit goes into bar 2; two hits are split, the first into bar 1 and the second
        // into bar 2. An empty motif gives no hits, and the caller skips the round.
        for (std::size_t k = 0; k < count; ++k) {
            const int offset = count == 1 ? kFigureBarSteps : kFigureBarSteps * static_cast<int>(k);
            addBar(round.hits, {first[k]}, offset, rng);
        }
        sortUniqueHits(round.hits);
        round.name += ":ear_candy";
        return round;
    }

    if (lastBarOnly) {
        round.name += ":last_bar_fill";
    } else {
        addBar(round.hits, first, 0, rng);
    }
    std::optional<Motif> second;
    // The uniform number is drawn before the family count is checked, so a slot with one family
    // uses it up as well.
    if (loop.genre == kAfroHouse) {
        // Afro house may answer bar 1 with another family of the slot.
        if (rng.uniform() * 100.0 < kAfroSecondFamilyPct && entries.size() >= 2) {
            const std::size_t others = entries.size() - 1;
            // Steps past the chosen entry and wraps, so it cannot land on it again. With three
            // entries and entry 1 chosen, a draw of 0 gives 2 and a draw of 1 gives 0. Weights
            // play no part here, and the round keeps the first family's name.
            const std::size_t index = (rng.index(others) + static_cast<std::size_t>(chosen) + 1) % entries.size();
            second = mutate(familyPairs(*entries[index].family));
        }
    }
    // A second mutation starts from bar 1's motif, not from the family. Without one the steps
    // repeat, yet the velocities differ because addBar jitters them anew.
    if (!second) second = rng.uniform() * 100.0 < kRemutateBarTwoPct ? mutate(first) : first;
    addBar(round.hits, *second, kFigureBarSteps, rng);
    sortUniqueHits(round.hits);
    return round;
}
}  // namespace

// The sound group is checked before the role, so sweet mids keep their tight limit in any slot.
PercHitLimits percHitLimits(const Track& part) {
    if (part.group == kPercMidsSweet) return {1, 2};
    switch (part.role) {
        case RolePercMid: return part.group == kPercWood ? PercHitLimits{1, 4} : PercHitLimits{2, 6};
        case RolePercHigh: return {2, 8};
        case RoleTom: return {1, 3};
        default: return {1, 4};
    }
}

Figure percussionSearchFigure(const Ctx& ctx, const Loop& loop, const Track& part, Rng& rng) {
    const std::vector<FamilyEntry> entries = slotFamilies(*ctx.rules, loop, part);
    const PercHitLimits limits = percHitLimits(part);
    const double stepMs = stepLengthMs(loop);

    std::vector<ScoredFigure> candidates;
    for (int i = 0; i < kRounds; ++i) {
        Round round = searchRound(entries, loop, part, limits, rng);
        if (round.hits.empty()) continue;
        // The scorer gets a copy that carries the round's name, since the part itself is const and
        // has no figure yet. Scoring must precede the push below, which moves the name and hits
        // away.
        Track scored = part;
        scored.rhythm = round.name;
        const double score = scorePatternCandidate(ctx, loop, scored, round.hits, stepMs);
        candidates.push_back({score, Figure(std::move(round.name), std::move(round.hits))});
    }
    // Stable, so rounds with equal scores stay in the order they were drawn and the result is
    // repeatable.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const ScoredFigure& a, const ScoredFigure& b) { return a.score > b.score; });
    const auto end = std::unique(candidates.begin(), candidates.end(),
                                 [](const ScoredFigure& a, const ScoredFigure& b) { return a.figure.hits == b.figure.hits; });
    candidates.erase(end, candidates.end());
    if (candidates.empty()) return Figure("none", {});

    // Cuts the weights to the candidates left. Three give chances of 1/2, 1/3 and 1/6, two give
    // 3/5 and 2/5, and one is certain.
    const std::vector<double> weights(kTopThreeWeights.begin(),
                                      kTopThreeWeights.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(candidates.size(), 3)));
    const int picked = std::max(weightedIndex(rng, weights), 0);
    return std::move(candidates[static_cast<std::size_t>(picked)].figure);
}

}  // namespace km
