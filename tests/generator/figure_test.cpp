/*
 * Checks the building blocks of rhythm figures: making, sorting and repeating hits, and the random
 * changes to velocity and to the second bar. Since later choices read the same stream, many tests
 * compare the stream before and after a call and pin the exact number of draws, also where nothing
 * changes. streamWithNextUniform and streamForBranch supply streams that force a chosen outcome,
 * so single branches can be tested without searching for seeds by hand. The motif tests at the end
 * read rhythm families from a rule book.
 */
#include "generator/figure.h"

#include <gtest/gtest.h>

#include <cmath>

#include "support/fixture_rulebooks.h"
#include "support/generation_fixtures.h"

namespace km {
namespace {

Note hit(int step, int vel) { return makeHit(step, vel, false); }

// The standard leaves a moved-from string valid but with unspecified content, so an empty name has
// to be ensured by Figure itself, for construction and for assignment alike.
TEST(Figure, MovedFromFigureIsEmpty) {
    Figure a("four_on_floor", {hit(0, 120), hit(4, 118)});
    Figure b(std::move(a));
    EXPECT_EQ(b.name, "four_on_floor");
    EXPECT_EQ(b.hits.size(), 2u);
    EXPECT_EQ(a.name, "");  // NOLINT(bugprone-use-after-move): the empty state is the contract
    EXPECT_TRUE(a.hits.empty());
    Figure c;
    c = std::move(b);
    EXPECT_EQ(c.name, "four_on_floor");
    EXPECT_EQ(b.name, "");  // NOLINT(bugprone-use-after-move)
    EXPECT_TRUE(b.hits.empty());
    const Figure copy = c;
    EXPECT_EQ(copy.hits.size(), 2u);
    EXPECT_EQ(c.hits.size(), 2u);
}

TEST(Figure, NewHitsCarryDefaults) {
    const Note n = makeHit(7, 92, true);
    EXPECT_EQ(n.step, 7);
    EXPECT_EQ(n.vel, 92);
    EXPECT_TRUE(n.swing);
    EXPECT_EQ(n.nudge_ms, 0.0f);
    EXPECT_EQ(n.prob, 100);
    EXPECT_EQ(n.ratchet, 1);
    EXPECT_EQ(n.pitch, 0);
    EXPECT_EQ(n.mark, 0);
}

TEST(SortUniqueHits, FirstHitOfAStepStays) {
    // The velocities tell the two hits on 27 apart: 1 came first and must survive, though sorting
    // moves 25 in front of it. That takes a sort that keeps equal steps in order.
    std::vector<Note> hits{hit(27, 1), hit(25, 2), hit(27, 3)};
    sortUniqueHits(hits);
    ASSERT_EQ(kmtest::stepsOf(hits), (std::vector<int>{25, 27}));
    EXPECT_EQ(hits[1].vel, 1);
    std::vector<Note> none;
    sortUniqueHits(none);
    EXPECT_TRUE(none.empty());
}

TEST(SortUniqueHits, LongListsKeepTheSameRule) {
    std::vector<Note> hits;
    // 7 and 20 share no factor, so i from 0 to 19 visits each step once and 20 to 39 visits them
    // again. A long list is needed because common std::sort implementations use insertion sort on
    // short ranges, which would keep equal steps in order by luck.
    for (int i = 0; i < 40; ++i) hits.push_back(hit((i * 7) % 20, i + 1));  // every step twice
    sortUniqueHits(hits);
    ASSERT_EQ(hits.size(), 20u);
    for (int s = 0; s < 20; ++s) {
        EXPECT_EQ(hits[static_cast<std::size_t>(s)].step, s);
        // The first of the two hits on a step came from i with i * 7 % 20 == s and i < 20.
        EXPECT_LE(hits[static_cast<std::size_t>(s)].vel, 20);
    }
}

TEST(JitterVelocity, BoundsAndRounding) {
    Rng rng(3);
    for (int i = 0; i < 2000; ++i) {
        // 124 plus or minus 3 spans 121 to 127 and just reaches the MIDI maximum, while 1 with a
        // spread of 8 would fall to -7 without the lower bound.
        const int v = jitterVelocity(124, rng, 3);
        ASSERT_GE(v, 121);
        ASSERT_LE(v, 127);
        ASSERT_GE(jitterVelocity(1, rng, 8), 1);
    }
    // 100 + (2u - 1) at u = 0.75 is 100.5, at u = 0.25 99.5: halves go away from zero.
    Rng up = kmtest::streamWithNextUniform(0.75);
    EXPECT_EQ(jitterVelocity(100, up, 1), 101);
    Rng down = kmtest::streamWithNextUniform(0.25);
    EXPECT_EQ(jitterVelocity(100, down, 1), 100);
    Rng one = kmtest::streamWithNextUniform(0.0);
    const Rng before = one;
    // At u = 0 the result is 5 - 8 = -3, raised to 1, because a velocity of 0 means note-off in
    // MIDI. The draw is spent all the same.
    EXPECT_EQ(jitterVelocity(5, one, 8), 1);
    EXPECT_EQ(kmtest::drawsBetween(before, one), 1u);
}

TEST(ExpandTwoBars, RepeatsTheBar) {
    const std::vector<Note> swung = expandTwoBars({{7, 92}, {15, 96}}, true);
    // The second bar repeats the first 16 steps later, so 7 and 15 come back as 23 and 31 with
    // their velocities.
    EXPECT_EQ(kmtest::stepsOf(swung), (std::vector<int>{7, 15, 23, 31}));
    for (const Note& n : swung) EXPECT_TRUE(n.swing);
    EXPECT_EQ(swung[2].vel, 92);
    EXPECT_EQ(swung[3].vel, 96);
    const std::vector<Note> plain = expandTwoBars({{4, 112}, {7, 90}}, false);
    EXPECT_EQ(kmtest::stepsOf(plain), (std::vector<int>{4, 7, 20, 23}));
    for (const Note& n : plain) EXPECT_FALSE(n.swing);
    EXPECT_FALSE(expandTwoBars({{4, 112}}, true)[0].swing);  // even steps never swing
}

std::vector<Note> hitsOn(std::initializer_list<int> steps) {
    std::vector<Note> hits;
    // Velocity 80 differs from the 70 that the tests pass to varyBarTwo, so an added hit can be
    // told from the existing ones.
    for (const int s : steps) hits.push_back(hit(s, 80));
    return hits;
}

// A stream whose first uniform passes the chance and whose second picks the branch.
Rng streamForBranch(bool add) {
    // The loop has no upper bound and ends at the first seed that fits. The first next() stands
    // for the chance draw, and the second value picks adding when it lies below 55 of 100. A fresh
    // Rng is returned because the probe has already spent those draws.
    for (std::uint64_t seed = 1;; ++seed) {
        Rng probe(seed);
        probe.next();
        if ((probe.uniform() * 100.0 < 55.0) == add) return Rng(seed);
    }
}

TEST(VaryBarTwo, DrawCounts) {
    // varyBarTwo draws in a fixed order: chance, then branch, then an index. Each case below stops
    // that order at another point, and the draw count shows where.
    const std::vector<Note> base = hitsOn({0, 4, 8, 12, 16, 18, 20, 22, 26, 28, 30});

    // Chance fails: one draw, nothing changes.
    std::vector<Note> hits = base;
    Rng rng(1);
    Rng before = rng;
    varyBarTwo(hits, rng, 0, {2, 6}, 70);
    EXPECT_EQ(kmtest::drawsBetween(before, rng), 1u);
    EXPECT_EQ(kmtest::stepsOf(hits), kmtest::stepsOf(base));

    // Adding onto a taken step: three draws, nothing changes.
    hits = base;
    rng = streamForBranch(true);
    before = rng;
    varyBarTwo(hits, rng, 100, {2}, 70);  // 18 is taken
    EXPECT_EQ(kmtest::drawsBetween(before, rng), 3u);
    EXPECT_EQ(kmtest::stepsOf(hits), kmtest::stepsOf(base));

    // Adding onto a free step appends it with the given velocity.
    hits = base;
    rng = streamForBranch(true);
    // Candidate steps are relative to bar 2, so 3 becomes 16 + 3 = 19. The hit goes to the end of
    // the list, which is left unsorted, and it swings because 19 is odd.
    varyBarTwo(hits, rng, 100, {3}, 70);
    ASSERT_EQ(hits.size(), base.size() + 1);
    EXPECT_EQ(hits.back().step, 19);
    EXPECT_EQ(hits.back().vel, 70);
    EXPECT_TRUE(hits.back().swing);

    // Removing with only two off-quarter hits in bar 2: two draws, nothing changes.
    hits = hitsOn({0, 16, 18, 20, 22, 24});
    rng = streamForBranch(false);
    before = rng;
    varyBarTwo(hits, rng, 100, {2}, 70);
    EXPECT_EQ(kmtest::drawsBetween(before, rng), 2u);
    EXPECT_EQ(hits.size(), 6u);

    // Removing with three: three draws, one of them gone.
    hits = hitsOn({2, 16, 18, 22, 26});
    rng = streamForBranch(false);
    before = rng;
    varyBarTwo(hits, rng, 100, {2}, 70);
    EXPECT_EQ(kmtest::drawsBetween(before, rng), 3u);
    ASSERT_EQ(hits.size(), 4u);
    EXPECT_EQ(hits[0].step, 2);
    EXPECT_EQ(hits[1].step, 16);
}

// Worked out apart from this code: seed, resulting steps; three draws each.
TEST(VaryBarTwo, KnownSeeds) {
    // Removable here are 18, 22, 26 and 30. Seeds 1, 2 and 4 take out 30, 18 and 26. Seed 5 adds
    // instead, but the candidates 2, 6, 10 and 14 land on those same four taken steps, so nothing
    // changes although three draws are spent.
    const std::vector<Note> base = hitsOn({0, 4, 8, 12, 16, 18, 20, 22, 26, 28, 30});
    const std::pair<std::uint64_t, std::vector<int>> cases[] = {
        {1, {0, 4, 8, 12, 16, 18, 20, 22, 26, 28}},
        {2, {0, 4, 8, 12, 16, 20, 22, 26, 28, 30}},
        {4, {0, 4, 8, 12, 16, 18, 20, 22, 28, 30}},
        {5, {0, 4, 8, 12, 16, 18, 20, 22, 26, 28, 30}},
    };
    for (const auto& [seed, steps] : cases) {
        std::vector<Note> hits = base;
        Rng rng(seed);
        const Rng before = rng;
        varyBarTwo(hits, rng, 100, {2, 6, 10, 14}, 70);
        EXPECT_EQ(kmtest::stepsOf(hits), steps) << seed;
        EXPECT_EQ(kmtest::drawsBetween(before, rng), 3u) << seed;
    }
}

// An odd meter can leave no candidate step: nothing is added and no index is drawn (decision D10).
TEST(VaryBarTwo, NoCandidatesTakesNoIndexDraw) {
    std::vector<Note> hits = hitsOn({0, 16});
    Rng rng = streamForBranch(true);
    const Rng before = rng;
    varyBarTwo(hits, rng, 100, {}, 70);
    EXPECT_EQ(kmtest::drawsBetween(before, rng), 2u);
    EXPECT_EQ(hits.size(), 2u);
}

TEST(FamilyMotif, StepsAndJitteredVelocities) {
    const Ctx ctx = kmtest::contextFor(kmtest::fixtureVariant(), "techno");
    Rng rng(21);
    Rng before = rng;
    const Motif motif = familyMotif(ctx, 1.0, rng, "low_anchor_offbeat");  // steps 7, 15 -> 6, 14
    EXPECT_EQ(kmtest::drawsBetween(before, rng), 2u);
    ASSERT_EQ(motif.size(), 2u);
    EXPECT_EQ(motif[0].step, 6);
    EXPECT_EQ(motif[1].step, 14);
    // The family's velocities are 58 and 68, each moved by up to 5, at one draw per hit.
    EXPECT_GE(motif[0].vel, 53);
    EXPECT_LE(motif[0].vel, 63);
    EXPECT_GE(motif[1].vel, 63);
    EXPECT_LE(motif[1].vel, 73);

    // The copy saved before the call replays the first draw, which pins the formula: u x 10 - 5
    // shifts the scaled velocity, and rounding comes last.
    Rng replica = before;
    const double u = replica.uniform();
    EXPECT_EQ(motif[0].vel, static_cast<int>(std::round(u * 10 - 5 + 58 * 1.0)));

    rng = Rng(21);
    const Motif loud = familyMotif(ctx, 3.0, rng, "low_anchor_offbeat");
    // 58 x 3 = 174, far beyond the jitter's reach, so the result must be capped at 127.
    EXPECT_EQ(loud[0].vel, 127);

    rng = Rng(21);
    before = rng;
    EXPECT_TRUE(familyMotif(ctx, 1.0, rng, "no_such_family").empty());
    EXPECT_EQ(kmtest::drawsBetween(before, rng), 0u);
}

TEST(FamilyMotif, MissingVelocityIsMiddling) {
    Rules rules = kmtest::fixtureVariant();
    // Three steps but one velocity: the third hit has to take a default without reading past the
    // list. The accepted range of 59 to 69 is 64 plus or minus 5.
    rules.rhythmFamilies["short"] = RhythmFamily{{1, 5, 9}, {100}, "mid"};
    const Ctx ctx = kmtest::contextFor(rules, "techno");
    Rng rng(4);
    const Motif motif = familyMotif(ctx, 1.0, rng, "short");
    ASSERT_EQ(motif.size(), 3u);
    EXPECT_GE(motif[2].vel, 59);
    EXPECT_LE(motif[2].vel, 69);
}

}  // namespace
}  // namespace km
