/*
 * Adds one part for snare rolls to a loop and chooses its sound. The pass checks that the rules
 * apply, then the conditions of the style and the loop, and only then draws: first whether the
 * part is added, then a bank by weight, then a sound within that bank. If no bank can be drawn,
 * the shortest sound seen while collecting the banks stands in. Replacing the sound later uses the
 * same chooser with a stream of its own. The part is added without notes.
 */
#include "generator/snare_roll.h"

#include <algorithm>
#include <vector>

#include "catalog/energy_envelope.h"
#include "rules/fill_weights.h"
#include "catalog/catalog.h"
#include "generator/weighted_pick.h"
#include "generator/ctx.h"
#include "rules/rules.h"
#include "rules/style.h"

namespace km {

namespace {

constexpr int kSnareRollFromRulesVersion = 8;
constexpr double kCertainPct = 100.0;
// Without a tempo the tail-hit limit does not bind.
constexpr double kNoTempoHalfStepMs = 1e9;

// One snare-roll bank as drawn: its weight (0 when nothing in it is short enough) and the ids
// that are.
struct RollBank {
    std::string group;
    // Above 0 only while the pool has an entry, which the draw in chooseRollSound relies on.
    double weight = 0.0;
    // The pointers refer to strings inside the catalog, so its entries must not move while a bank
    // is in use.
    std::vector<const std::string*> pool;  // ids of catalog entries
};

// The overall shortest sound within the length limit, for when no bank can be drawn.
struct ShortestSound {
    bool found = false;
    double activeMs = 0.0;
    std::string group;
    const std::string* id = nullptr;  // of a catalog entry
};

// Callers use ctx.style and ctx.rules without further checks once this holds.
bool rollApplies(const Ctx& ctx, const Loop& loop) {
    return ctx.rules != nullptr && ctx.style != nullptr && ctx.p27Active() &&
           loop.rules_version >= kSnareRollFromRulesVersion;
}

// The first unmuted snare, else clap, else rim.
const Track* rollBackbeatPart(const Loop& loop) {
    // Role comes before track order: a snare at the end of the list still wins over a clap at its
    // start.
    for (Role role : {RoleSnare, RoleClap, RoleRim})
        for (const Track& part : loop.tracks)
            if (part.role == role && !part.mute) return &part;
    return nullptr;
}

// The roll part itself is left out of the test; its present sound is excluded through
// currentSample instead.
bool usedByAnotherPart(const Loop& loop, const std::string& id) {
    return std::any_of(loop.tracks.begin(), loop.tracks.end(),
                       [&](const Track& part) { return part.id != kSnareRollId && part.sample == id; });
}

bool isRollCandidate(const Ctx& ctx, const Loop& loop, const Sample& entry, const std::string& currentSample) {
    return !entry.has_folder_group && !(entry.left.empty() && entry.frames == 0) && entry.id != currentSample &&
           entry.allowsGenre(ctx.style->id) && !usedByAnotherPart(loop, entry.id);
}

RollBank collectBank(const Ctx& ctx, const Loop& loop, const std::string& group, double weight,
                     const std::string& currentSample, double limitMs, ShortestSound& shortest) {
    RollBank bank;
    bank.group = group;
    // Such a bank is not walked at all, so its sounds cannot become the shortest fallback either.
    if (!(weight > 0.0)) return bank;
    const double maxActiveMs = ctx.rules->p27.maxActiveMs;
    // The pool is kept in id order; an indexed catalog walks the group in that order already.
    const Catalog& catalog = *ctx.catalog;
    const bool inIdOrder = catalog.indexed();
    const std::vector<std::int32_t> unindexed = inIdOrder ? std::vector<std::int32_t>() : catalog.samplesInGroup(group);
    // Refers either to the catalog's own list or to the local copy above, which therefore has to
    // outlive the loop.
    const std::vector<std::int32_t>& walk = inIdOrder ? catalog.groupList(group).by_id : unindexed;
    for (std::int32_t index : walk) {
        const Sample& entry = catalog.entries[static_cast<std::size_t>(index)];
        if (!isRollCandidate(ctx, loop, entry, currentSample)) continue;
        const double activeMs = sampleActiveMs(entry);
        // This limit holds for the fallback too. A sound between limitMs and maxActiveMs can serve
        // only as the fallback.
        if (activeMs > maxActiveMs) continue;
        // Equal lengths go to the lower id, so the result does not depend on the order of the
        // walk.
        if (!shortest.found || activeMs < shortest.activeMs || (activeMs == shortest.activeMs && entry.id < *shortest.id))
            shortest = {true, activeMs, group, &entry.id};
        if (activeMs <= limitMs) bank.pool.push_back(&entry.id);
    }
    // The random index picks by position, so both kinds of catalog need the same order to give the
    // same sound.
    if (!inIdOrder)
        std::sort(bank.pool.begin(), bank.pool.end(), [](const std::string* a, const std::string* b) { return *a < *b; });
    bank.weight = bank.pool.empty() ? 0.0 : weight;
    return bank;
}

}  // namespace

bool chooseRollSound(const Ctx& ctx, const Loop& loop, Rng& rng, const std::string& currentSample,
                     std::string& group, std::string& sample) {
    if (ctx.rules == nullptr || ctx.style == nullptr || ctx.catalog == nullptr) return false;
    const P27Rules& p27 = ctx.rules->p27;
    // At 120 BPM a beat lasts 500 ms, a quarter of it 125 ms and half of that 62.5 ms. A tailHits
    // of 2 then limits the sound to 125 ms, unless maxActiveMs is lower.
    const double halfStepMs = loop.bpm > 0.0f ? 60000.0 / static_cast<double>(loop.bpm) * 0.25 * 0.5 : kNoTempoHalfStepMs;
    const double limitMs = std::min(p27.maxActiveMs, p27.tailHits * halfStepMs);

    std::vector<RollBank> banks;
    ShortestSound shortest;
    for (const auto& [bankGroup, weight] : ctx.style->p27.rollBanks)
        banks.push_back(collectBank(ctx, loop, bankGroup, weight, currentSample, limitMs, shortest));

    std::vector<double> weights;
    // Banks of weight 0 stay in the list so that the drawn index fits both vectors.
    for (const RollBank& bank : banks) weights.push_back(bank.weight);
    const int drawn = weightedIndex(rng, weights);
    if (drawn >= 0) {
        const RollBank& bank = banks[static_cast<std::size_t>(drawn)];
        group = bank.group;
        // Needs a bank with a weight above 0: the pool of any other is empty, and the modulo would
        // divide by zero.
        sample = *bank.pool[rng.next() % bank.pool.size()];
        return true;
    }
    if (!shortest.found) return false;
    group = shortest.group;
    sample = *shortest.id;
    return true;
}

void addSnareRoll(const Ctx& ctx, Loop& loop) {
    if (!rollApplies(ctx, loop)) return;
    const P27Style& p27 = ctx.style->p27;
    if (p27.rollBanks.empty() || !(p27.rollPct > 0.0)) return;
    // Makes a second call harmless: a loop gets at most one part with this id.
    if (findTrack(loop, kSnareRollId) != nullptr) return;
    const WeightMap weights = fillWeights(ctx.style);
    const auto rollWeight = weights.find(kSnareRollId);
    if (rollWeight == weights.end() || !(rollWeight->second > 0.0)) return;
    const Track* backbeat = rollBackbeatPart(loop);
    if (backbeat == nullptr) return;
    // At 100 or more no chance is drawn. Since the chance has its own stream, the sound draw below
    // is the same either way. With a rollPct of 30, a uniform value of 0.25 adds the part and 0.4
    // does not.
    if (p27.rollPct < kCertainPct) {
        Rng chance = loopStream(loop, "p1129:roll:pct");
        if (!(p27.rollPct > kCertainPct * chance.uniform())) return;
    }
    Rng rng = loopStream(loop, "p27:roll");
    std::string group, sample;
    if (!chooseRollSound(ctx, loop, rng, "", group, sample)) return;

    Track roll;
    roll.id = kSnareRollId;
    roll.role = RoleSnareFill;
    roll.category = "SNARE";
    roll.group = group;
    roll.sample = sample;
    roll.rhythm = kSnareRollId;
    // Level and pan must be read before the push_back, which may reallocate the tracks and leave
    // backbeat dangling.
    roll.gain_pct = backbeat->gain_pct;
    roll.pan = backbeat->pan;
    loop.tracks.push_back(std::move(roll));
}

void snareRollPass(const Ctx& ctx, Loop& loop) {
    if (rollApplies(ctx, loop)) addSnareRoll(ctx, loop);
}

bool replaceRollSample(const Ctx& ctx, Loop& loop, const std::string& id) {
    Track* part = findTrack(loop, id);
    if (part == nullptr || !rollApplies(ctx, loop) || part->role != RoleSnareFill || part->id != kSnareRollId ||
        part->lock_sample)
        return false;
    // The counter is part of the stream name, so each replacement draws afresh: the first for a
    // part at 0 uses "snare_roll:sample:1".
    ++part->sample_gen;
    Rng rng = loopStream(loop, part->id + ":sample:" + std::to_string(part->sample_gen));
    std::string group, sample;
    if (!chooseRollSound(ctx, loop, rng, part->sample, group, sample)) {
        // Taken back so that a failed attempt leaves the part as it was.
        --part->sample_gen;
        return false;
    }
    part->group = group;
    part->sample = sample;
    return true;
}

bool isSnareRollPart(const Loop& loop, const Track& part) {
    return loop.rules_version >= kSnareRollFromRulesVersion && part.role == RoleSnareFill && part.id == kSnareRollId;
}

bool rollTrackEmpty(const Loop& current, const Loop& shown, std::size_t index) {
    if (current.rules_version < kSnareRollFromRulesVersion || index >= shown.tracks.size()) return false;
    const Track& part = shown.tracks[index];
    if (part.id != kSnareRollId || part.role != RoleSnareFill || !part.notes.empty()) return false;
    // Looked up by id, because the two loops may hold their parts at different positions. A part
    // absent from the current loop counts as unfilled.
    const Track* same = findTrack(current, part.id);
    return same == nullptr || same->notes.empty();
}

}  // namespace km
