/*
 * Checks the builders of kick, backbeat, snap, fill, tambourine layer, crash and reverse figures:
 * the names they return, the steps, the velocities and the number of random draws. A builder reads
 * its choices from the given Rng in a fixed order, and the draw counts guard that order, since one
 * draw more or less shifts whatever is read from the stream next. Where a test needs one certain
 * branch, kmtest::streamWhere finds a stream whose first draws meet a condition, and a copy of it
 * goes to the builder.
 */
#include "generator/kick_backbeat_figures.h"

#include <gtest/gtest.h>

#include <set>

#include "support/generation_fixtures.h"

namespace km {
namespace {

// The first argument is the chance of a late kick in percent. At 0.0 the eight kicks cost nine
// draws, one more than there are hits; at 100.0 the late kick brings two further draws. Both runs
// start from the same stream.
TEST(KickFigure, EightQuartersAndMaybeOneLateKick) {
    for (std::uint64_t seed = 1; seed <= 200; ++seed) {
        const Rng start(seed);
        Rng rng = start;
        const Figure plain = kickFigure(0.0, rng);
        ASSERT_EQ(plain.name, "four_on_floor");
        ASSERT_EQ(kmtest::stepsOf(plain.hits), (std::vector<int>{0, 4, 8, 12, 16, 20, 24, 28}));
        ASSERT_EQ(kmtest::drawsBetween(start, rng), 9u);
        for (const Note& hit : plain.hits) {
            // Steps 0 and 16 have base 124 and range over 121 to 127; the other quarters have base
            // 118 and range over 115 to 121.
            const int base = hit.step % 16 == 0 ? 124 : 118;
            ASSERT_GE(hit.vel, base - 3);
            ASSERT_LE(hit.vel, std::min(127, base + 3));
        }
        Rng always = start;
        const Figure late = kickFigure(100.0, always);
        ASSERT_EQ(late.name, "four_on_floor+end_kick");
        ASSERT_EQ(late.hits.size(), 9u);
        ASSERT_EQ(kmtest::drawsBetween(start, always), 11u);
        // None of these steps is a quarter, so a count of 1 means that the ninth hit is the late
        // one.
        const std::set<int> lateSteps{26, 27, 30, 31};
        ASSERT_EQ(std::count_if(late.hits.begin(), late.hits.end(), [&](const Note& n) { return lateSteps.count(n.step) != 0; }), 1);
    }
}

TEST(BackbeatFigure, TwoAndFourWithFillAndGhost) {
    Loop plain;
    Loop filled;
    filled.fill = "regular";
    // Shows that the upper bound of 7 is really reached: four backbeats and three more hits.
    bool sawSeven = false;
    for (std::uint64_t seed = 1; seed <= 400; ++seed) {
        Rng rng(seed);
        const Figure figure = backbeatFigure(plain, kmtest::partWithHits("clap", RoleClap, {}), rng);
        ASSERT_EQ(figure.name, "backbeat_2_4");
        ASSERT_TRUE(figure.hits.size() == 4 || figure.hits.size() == 5);
        for (const int s : {4, 12, 20, 28}) ASSERT_TRUE(std::any_of(figure.hits.begin(), figure.hits.end(), [s](const Note& n) { return n.step == s; }));
        Rng other(seed);
        const Figure fill = backbeatFigure(filled, kmtest::partWithHits("clap", RoleClap, {}), other);
        ASSERT_EQ(fill.name, "backbeat_2_4+fill");
        ASSERT_GE(fill.hits.size(), 5u);
        ASSERT_LE(fill.hits.size(), 7u);
        sawSeven = sawSeven || fill.hits.size() == 7;
        for (const Note& hit : fill.hits) {
            // The backbeats 4, 12, 20 and 28 all leave 4 when divided by 8. Any other step belongs
            // to the fill or the ghost and has to be swung.
            if (hit.step % 8 != 4) {
                ASSERT_TRUE(hit.swing);
            }
        }
    }
    EXPECT_TRUE(sawSeven);
}

TEST(BackbeatFigure, OnlyTheLoopsBackbeatPartGetsTheFill) {
    Loop loop;
    loop.fill = "regular";
    loop.tracks.push_back(kmtest::partWithHits("clap", RoleClap, {}));
    Rng rng(5);
    // The seed is the same both times, so the difference comes from the part alone: the loop's
    // backbeat part is its clap, and a snare that is not in the loop gets no fill. In the test
    // above the loop has no parts, and there the clap passed in does get one.
    EXPECT_EQ(backbeatFigure(loop, kmtest::partWithHits("snare", RoleSnare, {}), rng).name, "backbeat_2_4");
    Rng same(5);
    EXPECT_EQ(backbeatFigure(loop, kmtest::partWithHits("clap", RoleClap, {}), same).name, "backbeat_2_4+fill");
}

TEST(BackbeatFigure, TheGhostDrawsItsVelocityBeforeItsStep) {
    // Four jitters, then the ghost test passes, its velocity (42 + 16 u - 8: u in 0.79..0.83
    // gives 47), then its step (an odd index: 25).
    const Rng start = kmtest::streamWhere([](Rng& r) {
        // The condition has to draw in the same order as backbeatFigure. With u = 0.79 the
        // velocity is 46.64 and with u = 0.83 it is 47.28, and both round to 47. If the step were
        // drawn first, this u would choose the step and the velocity would come from another
        // number.
        for (int i = 0; i < 4; ++i) r.next();
        if (!(r.uniform() * 100.0 < 18.0)) return false;
        const double u = r.uniform();
        return u > 0.79 && u < 0.83 && r.next() % 2 == 1;
    });
    Rng rng = start;
    const Figure figure = backbeatFigure(Loop(), kmtest::partWithHits("snare", RoleSnare, {}), rng);
    ASSERT_EQ(figure.hits.size(), 5u);
    const auto ghost = std::find_if(figure.hits.begin(), figure.hits.end(), [](const Note& n) { return n.step == 25 || n.step == 27; });
    ASSERT_NE(ghost, figure.hits.end());
    EXPECT_EQ(ghost->step, 25);
    EXPECT_EQ(ghost->vel, 47);
    // Four jitters, the ghost test, the velocity and the step.
    EXPECT_EQ(kmtest::drawsBetween(start, rng), 7u);
}

TEST(SnapFigure, LayerOrGhost) {
    // u >= 0.5, then the table index.
    const Rng one = kmtest::streamWhere([](Rng& r) { return r.uniform() >= 0.5 && r.next() % 3 == 1; });
    Rng rng = one;
    const Figure lone = snapFigure(rng);
    EXPECT_EQ(lone.name, "snap_ghost");
    EXPECT_EQ(kmtest::stepsOf(lone.hits), (std::vector<int>{31}));
    const Rng zero = kmtest::streamWhere([](Rng& r) { return r.uniform() >= 0.5 && r.next() % 3 == 0; });
    // Assigning the found stream starts rng afresh, so the draws of the earlier snapFigure call
    // have no effect on this one.
    rng = zero;
    const Figure pair = snapFigure(rng);
    EXPECT_EQ(kmtest::stepsOf(pair.hits), (std::vector<int>{7, 15, 23, 31}));
    for (const Note& hit : pair.hits) {
        EXPECT_TRUE(hit.swing);
        EXPECT_GE(hit.vel, 48);
        EXPECT_LE(hit.vel, 68);
    }
    const Rng layer = kmtest::streamWhere([](Rng& r) { return r.uniform() < 0.5; });
    rng = layer;
    const Figure pushed = snapFigure(rng);
    EXPECT_EQ(pushed.name, "snap_layer");
    ASSERT_EQ(kmtest::stepsOf(pushed.hits), (std::vector<int>{4, 12, 20, 28}));
    EXPECT_EQ(pushed.hits[0].vel, 70);
    EXPECT_EQ(pushed.hits[1].vel, 74);
    for (const Note& hit : pushed.hits) {
        EXPECT_GE(hit.nudge_ms, 0.0f);
        EXPECT_LT(hit.nudge_ms, 6.0f);
    }
    // One draw chooses the layer and four follow, one per hit.
    EXPECT_EQ(kmtest::drawsBetween(layer, rng), 5u);
}

TEST(FillFigures, ClapAndSnareFillsEndThePhrase) {
    std::set<std::vector<int>> clapShapes;
    for (std::uint64_t seed = 1; seed <= 300; ++seed) {
        Rng rng(seed);
        const Figure clap = clapFillFigure(rng);
        ASSERT_EQ(clap.name, "end_phrase_clap_trap");
        clapShapes.insert(kmtest::stepsOf(clap.hits));
        Rng other(seed);
        const Figure snare = snareFillFigure(other);
        ASSERT_EQ(snare.name, "end_phrase_snare_trap");
        ASSERT_GE(snare.hits.size(), 1u);
        ASSERT_LE(snare.hits.size(), 3u);
        for (const Note& hit : snare.hits) {
            ASSERT_GE(hit.step, 29);
            ASSERT_TRUE(hit.swing);
        }
        // count, then an index and a velocity per hit
        ASSERT_EQ(kmtest::drawsBetween(Rng(seed), other), 1u + 2u * snare.hits.size());
    }
    // Comparing whole sets checks both directions: over the 300 seeds all three shapes turn up,
    // and nothing else does, such as an empty fill.
    EXPECT_EQ(clapShapes, (std::set<std::vector<int>>{{30}, {31}, {30, 31}}));
}

TEST(TambLayerFigure, FollowsTheClapOrTheBackbeat) {
    Loop noClap;
    // When the 35 percent test passes, the backbeats of the first bar are left out, so 20 and 28
    // remain of 4, 12, 20 and 28. Four draws follow the one for the test.
    const Rng skip = kmtest::streamWhere([](Rng& r) { return r.chance(35.0); });
    Rng rng = skip;
    EXPECT_EQ(kmtest::stepsOf(tambLayerFigure(noClap, rng).hits), (std::vector<int>{20, 28}));
    EXPECT_EQ(kmtest::drawsBetween(skip, rng), 1u + 4u);
    const Rng full = kmtest::streamWhere([](Rng& r) { return !r.chance(35.0); });
    rng = full;
    const Figure figure = tambLayerFigure(noClap, rng);
    EXPECT_EQ(figure.name, "clap_layer");
    EXPECT_EQ(kmtest::stepsOf(figure.hits), (std::vector<int>{4, 12, 20, 28}));
    for (const Note& hit : figure.hits) {
        EXPECT_GE(hit.nudge_ms, 0.0f);
        EXPECT_LT(hit.nudge_ms, 10.0f);
        EXPECT_FALSE(hit.swing);
    }
    Loop withClap;
    withClap.tracks.push_back(kmtest::partWithHits("clap", RoleClap, {28, 4, 7, 12}));
    rng = full;
    // A clap in the loop replaces the fixed steps. Its hits are followed in the order of its
    // notes, unsorted; 7 is dropped, and 20 is not added, since the clap has no hit there.
    EXPECT_EQ(kmtest::stepsOf(tambLayerFigure(withClap, rng).hits), (std::vector<int>{28, 4, 12}));
}

TEST(OtherProfileFigures, CrashAndReverseParts) {
    Rng rng(3);
    const Figure crash = crashFigure(rng);
    EXPECT_EQ(crash.name, "downbeat_accent");
    EXPECT_EQ(kmtest::stepsOf(crash.hits), (std::vector<int>{0}));
    Track reverse = kmtest::partWithHits("rev", RoleReverseClap, {3, 19});
    reverse.rhythm = "rev_2";
    // reverseFigure takes no Rng: it hands back the part's own notes with the part's rhythm as the
    // name. A default Track therefore gives an empty name and no hits.
    EXPECT_EQ(reverseFigure(reverse).hits, reverse.notes);
    EXPECT_EQ(reverseFigure(reverse).name, "rev_2");
    const Figure empty = reverseFigure(Track());
    EXPECT_TRUE(empty.name.empty() && empty.hits.empty());
}

}  // namespace
}  // namespace km
