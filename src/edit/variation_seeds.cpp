/*
 * Finds seeds whose regenerated loops differ from the current loop and from one another.
 * pickVariationSeeds draws candidates from a generator started with the base seed, regenerates a
 * loop for each and measures it with loopDistance. Those far enough away are taken in the order
 * drawn; the others are set aside and fill the remaining places, farthest first.
 */
#include "edit/variation_seeds.h"

#include <algorithm>
#include <string>

#include "edit/regenerate.h"
#include "model/rng.h"

namespace km::ops {

namespace {

constexpr double kHitWeight = 0.75;
constexpr double kSoundWeight = 0.25;

// At least 1, because stepSet divides by it.
int patternLength(const Loop& loop) { return std::max(1, loop.steps_per_bar * loop.bars); }

std::vector<int> stepSet(const Track& part, int length) {
    std::vector<int> steps;
    steps.reserve(part.notes.size());
    for (const Note& hit : part.notes) {
        const int r = hit.step % length;
        // The remainder keeps the sign of the step: with length 32, step -1 gives -1 and wraps to
        // 31.
        steps.push_back(r < 0 ? r + length : r);
    }
    std::sort(steps.begin(), steps.end());
    steps.erase(std::unique(steps.begin(), steps.end()), steps.end());
    return steps;
}

double partDistance(const Track& a, int lengthA, const Track& b, int lengthB) {
    const std::vector<int> sa = stepSet(a, lengthA);
    const std::vector<int> sb = stepSet(b, lengthB);
    double jaccard = 0.0;
    // Steps 0, 4, 8, 12 against 0, 4, 8, 14 share 3 of 5, so the hit distance is 0.4 and weighs
    // 0.3; a different sample raises it to 0.55. Two empty parts skip the division by zero and
    // count as equal.
    if (!sa.empty() || !sb.empty()) {
        std::vector<int> common;
        std::set_intersection(sa.begin(), sa.end(), sb.begin(), sb.end(), std::back_inserter(common));
        const std::size_t together = sa.size() + sb.size() - common.size();
        jaccard = 1.0 - static_cast<double>(common.size()) / static_cast<double>(together);
    }
    return kHitWeight * jaccard + (a.sample != b.sample ? kSoundWeight : 0.0);
}

}  // namespace

double loopDistance(const Loop& a, const Loop& b) {
    std::vector<std::string> ids;
    for (const Loop* loop : {&a, &b})
        for (const Track& part : loop->tracks)
            if (std::find(ids.begin(), ids.end(), part.id) == ids.end()) ids.push_back(part.id);
    if (ids.empty()) return 0.0;
    const int lengthA = patternLength(a);
    const int lengthB = patternLength(b);
    double sum = 0.0;
    for (const std::string& id : ids) {
        const Track* pa = findTrack(a, id);
        const Track* pb = findTrack(b, id);
        // A part found in only one of the loops counts as fully different, so the average stays
        // between 0 and 1.
        sum += (pa && pb) ? partDistance(*pa, lengthA, *pb, lengthB) : 1.0;
    }
    return sum / static_cast<double>(ids.size());
}

std::vector<std::uint64_t> pickVariationSeeds(const Ctx& ctx, const Loop& current, std::uint64_t baseSeed, int count,
                                              double minDistance, int maxTries) {
    count = std::clamp(count, 0, kMaxVariationSeeds);
    // With at least `count` tries, accepted and set-aside seeds together always suffice to fill
    // the result.
    maxTries = std::max(maxTries, count);
    std::vector<std::uint64_t> seeds;
    if (count == 0) return seeds;
    std::vector<Loop> accepted;
    std::vector<DistanceSeed> setAside;
    Rng candidates(baseSeed);
    for (int i = 1; i <= maxTries && static_cast<int>(seeds.size()) < count; ++i) {
        const std::uint64_t seed = candidates.next();
        Loop loop = regenerateKeepingLocks(ctx, current, seed);
        double d = loopDistance(loop, current);
        // The nearest neighbour decides, so a loop close to one already accepted fails even when
        // it is far from the current one.
        for (const Loop& kept : accepted) d = std::min(d, loopDistance(loop, kept));
        if (d >= minDistance) {
            seeds.push_back(seed);
            accepted.push_back(std::move(loop));
        } else {
            setAside.emplace_back(d, seed);
        }
    }
    // These distances date from each candidate's own try; they are not measured again against
    // loops accepted later.
    pickSeedsByDistance(setAside.begin(), setAside.end());
    for (const DistanceSeed& miss : setAside) {
        if (static_cast<int>(seeds.size()) >= count) break;
        seeds.push_back(miss.second);
    }
    return seeds;
}

void pickSeedsByDistance(std::vector<DistanceSeed>::iterator first, std::vector<DistanceSeed>::iterator last) {
    std::sort(first, last, [](const DistanceSeed& a, const DistanceSeed& b) {
        // Equal distances fall back to the smaller seed, which keeps the order fixed although
        // std::sort is not stable.
        if (a.first != b.first) return a.first > b.first;
        return a.second < b.second;
    });
}

}  // namespace km::ops
