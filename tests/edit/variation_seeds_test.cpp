// Variation seeds and loop distance: the distance's terms, the picker's acceptance, top-up and
// order, and the sort of set-aside candidates.
#include "edit/variation_seeds.h"

#include <gtest/gtest.h>

#include "edit/regenerate.h"
#include "generator/generate.h"
#include "model/rng.h"
#include "support/generation_world.h"

namespace km {
namespace {

// The world is built on the first call and shared by the tests below. Its static storage keeps it
// alive for as long as they use contexts taken from it.
const kmtest::GenerationWorld& seedsWorld() {
    static const kmtest::GenerationWorld world(kmtest::fullRulebookFixture(), 3);
    return world;
}

Track distancePart(const std::string& id, const std::string& sample, std::initializer_list<int> steps, int vel = 100) {
    Track part;
    part.id = id;
    part.sample = sample;
    for (int step : steps) part.notes.emplace_back(step, vel, false, 0.0f);
    return part;
}

Loop distanceLoopOf(std::initializer_list<Track> parts, int bars = 1) {
    Loop loop;
    loop.bars = bars;
    loop.steps_per_bar = 16;
    loop.tracks = parts;
    return loop;
}

TEST(LoopDistance, TermsByCase) {
    struct Case {
        const char* what;
        Loop a, b;
        double want;
    };
    Track quiet = distancePart("hat", "h1", {0, 4, 8}, 20);
    quiet.notes[1].nudge_ms = 7.0f;
    quiet.notes[2].prob = 40;
    // The wanted values follow one formula. A part id found in one loop only adds 1; an id in both
    // adds 0.75 * (1 - shared steps / steps in either) plus 0.25 if the samples differ; the sum is
    // divided by the number of distinct ids. In the modulo case, step 18 wraps to 2 in a 16-step
    // loop while 16 stays 16 in a 32-step one, so {0, 2} against {2, 16} shares one step of three
    // and gives 0.5. Without parts or without hits the term is 0, not 0 / 0.
    const Case cases[] = {
        {"no parts", distanceLoopOf({}), distanceLoopOf({}), 0.0},
        {"same hits and sounds", distanceLoopOf({distancePart("hat", "h1", {0, 4, 8})}), distanceLoopOf({distancePart("hat", "h1", {8, 4, 0})}), 0.0},
        {"velocity, nudge, chance ignored", distanceLoopOf({distancePart("hat", "h1", {0, 4, 8})}), distanceLoopOf({quiet}), 0.0},
        {"sample only", distanceLoopOf({distancePart("hat", "h1", {0, 4})}), distanceLoopOf({distancePart("hat", "h2", {0, 4})}), 0.25},
        {"part in one loop", distanceLoopOf({distancePart("kick", "k", {0})}), distanceLoopOf({distancePart("clap", "k", {0})}), 1.0},
        {"one step of three shared", distanceLoopOf({distancePart("hat", "h", {0, 2})}), distanceLoopOf({distancePart("hat", "h", {0, 6})}),
         0.75 * (1.0 - 1.0 / 3.0)},
        {"steps modulo each length", distanceLoopOf({distancePart("hat", "h", {0, 18})}, 1), distanceLoopOf({distancePart("hat", "h", {2, 16})}, 2),
         0.75 * (1.0 - 1.0 / 3.0)},
        {"both without hits", distanceLoopOf({distancePart("hat", "h", {})}), distanceLoopOf({distancePart("hat", "h", {})}), 0.0},
        {"averaged over ids", distanceLoopOf({distancePart("kick", "k", {0}), distancePart("hat", "h1", {0})}),
         distanceLoopOf({distancePart("kick", "k", {0}), distancePart("hat", "h2", {0}), distancePart("rim", "r", {3})}),
         (0.0 + 0.25 + 1.0) / 3.0},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(ops::loopDistance(c.a, c.b), c.want) << c.what;
        // The distance has to be symmetric, whichever loop holds the extra part or the longer
        // length.
        EXPECT_DOUBLE_EQ(ops::loopDistance(c.b, c.a), c.want) << c.what << " (swapped)";
    }
}

TEST(PickSeedsByDistance, LargestFirstThenSmallerSeed) {
    // Three pairs tie at 0.3, so the seed decides among them. The largest 64-bit value must come
    // last there, which a signed comparison would get wrong by reading it as -1.
    std::vector<ops::DistanceSeed> pairs = {
        {0.1, 5}, {0.3, 9}, {0.3, 2}, {0.0, 1}, {0.3, 0xFFFFFFFFFFFFFFFFull}, {0.2, 7}};
    ops::pickSeedsByDistance(pairs.begin(), pairs.end());
    const std::vector<ops::DistanceSeed> want = {
        {0.3, 2}, {0.3, 9}, {0.3, 0xFFFFFFFFFFFFFFFFull}, {0.2, 7}, {0.1, 5}, {0.0, 1}};
    EXPECT_EQ(pairs, want);
}

TEST(PickVariationSeeds, AcceptedSeedsKeepTheirDistance) {
    const Ctx ctx = seedsWorld().context("classic_house");
    const Loop current = generateLoop(ctx, 41, 0.0f);
    const std::vector<std::uint64_t> seeds = ops::pickVariationSeeds(ctx, current, 555, 6, 0.35, 30);
    ASSERT_EQ(seeds.size(), 6u);
    EXPECT_EQ(seeds, ops::pickVariationSeeds(ctx, current, 555, 6, 0.35, 30)) << "the same base seed, the same seeds";

    // Candidates come from one stream on the base seed, in order.
    Rng stream(555);
    std::vector<std::uint64_t> candidates;
    // The 30 draws match the tries passed above, so each returned seed must be among them.
    for (int i = 0; i < 30; ++i) candidates.push_back(stream.next());
    std::vector<Loop> accepted;
    std::size_t lastIndex = 0;
    // Replays the selection: a seed counts as accepted when its loop lies at least 0.35 from the
    // current loop and from each loop accepted before it.
    for (std::uint64_t seed : seeds) {
        const auto at = std::find(candidates.begin(), candidates.end(), seed);
        ASSERT_NE(at, candidates.end());
        const std::size_t index = static_cast<std::size_t>(at - candidates.begin());
        const Loop loop = ops::regenerateKeepingLocks(ctx, current, seed);
        double d = ops::loopDistance(loop, current);
        for (const Loop& kept : accepted) d = std::min(d, ops::loopDistance(loop, kept));
        // Top-ups are ordered by distance and not by their place in the stream, so the index check
        // must end here.
        if (d < 0.35) break;  // the top-ups begin
        // The first accepted seed may have index 0, equal to the initial lastIndex, so it is
        // exempt from the comparison.
        EXPECT_TRUE(accepted.empty() || index > lastIndex) << "accepted in candidate order";
        lastIndex = index;
        accepted.push_back(loop);
    }
    // Without this, a first seed below the threshold would end the loop at once and the test would
    // pass having checked no accepted seed.
    EXPECT_FALSE(accepted.empty());
}

TEST(PickVariationSeeds, TopsUpWithTheClosestMissesLargestFirst) {
    const Ctx ctx = seedsWorld().context("classic_house");
    const Loop current = generateLoop(ctx, 43, 0.0f);
    // Nothing can lie 2 apart: every candidate is set aside, the best four come back.
    const std::vector<std::uint64_t> seeds = ops::pickVariationSeeds(ctx, current, 9, 4, 2.0, 7);
    ASSERT_EQ(seeds.size(), 4u);
    Rng stream(9);
    std::vector<ops::DistanceSeed> all;
    // Seven draws match the tries given to the picker. As no candidate is accepted, the distance
    // to the current loop is the only one that matters.
    for (int i = 0; i < 7; ++i) {
        const std::uint64_t seed = stream.next();
        all.emplace_back(ops::loopDistance(ops::regenerateKeepingLocks(ctx, current, seed), current), seed);
    }
    ops::pickSeedsByDistance(all.begin(), all.end());
    for (std::size_t i = 0; i < seeds.size(); ++i) EXPECT_EQ(seeds[i], all[i].second) << i;
}

TEST(PickVariationSeeds, CountAndTriesAreBounded) {
    const Ctx ctx = seedsWorld().context("techno");
    const Loop current = generateLoop(ctx, 2, 0.0f);
    EXPECT_TRUE(ops::pickVariationSeeds(ctx, current, 1, 0, 0.35, 30).empty());
    EXPECT_TRUE(ops::pickVariationSeeds(ctx, current, 1, -3, 0.35, 30).empty());
    // A threshold of 0.0 lets every candidate through, so the size shows the bounds on count and
    // tries alone. In the next check 2.0 is out of reach, and five candidates must be set aside to
    // fill the result.
    EXPECT_EQ(ops::pickVariationSeeds(ctx, current, 1, 40, 0.0, 1).size(), 16u) << "count 16 at most, tries raised to it";
    EXPECT_EQ(ops::pickVariationSeeds(ctx, current, 1, 5, 2.0, 2).size(), 5u) << "tries raised to the count";
}

}  // namespace
}  // namespace km
