/*
 * Checks the measurements taken from a part's hits and the group limits built on them. figureStats
 * gives the smallest gap, the fullest bar and whether a hit is ratcheted; hasFourOnFloorKick and
 * isClapOnKick classify kicks and claps. figureFitsGroup then decides whether a figure may be
 * played by a sound group, which it restricts only when the rule book has wp2 data. Tests build an
 * empty loop with grid and hand-written hits with partWithHits, often outside the loop or in odd
 * meters to reach the edges.
 */
#include "generator/figure_limits.h"

#include <gtest/gtest.h>

#include "generator/figure.h"
#include "generator/ctx.h"
#include "support/fixture_rulebooks.h"
#include "support/generation_fixtures.h"

namespace km {
namespace {

using kmtest::partWithHits;

Note makeHitAt(int step) { return makeHit(step, 100, false); }

Loop grid(int bars, int stepsPerBar, int beatSteps) {
    Loop loop;
    loop.bars = bars;
    loop.steps_per_bar = stepsPerBar;
    loop.beat_steps = beatSteps;
    return loop;
}

TEST(FigureStats, CountsGapsAndRatchets) {
    const Loop loop = grid(2, 16, 4);
    // The gap is measured round the loop end, because the loop repeats: from 30 to the next pass's
    // 0 is 2 steps, although the two lie 30 apart in the list.
    const FigureStats wrap = figureStats(loop, partWithHits("p", RolePercMid, {0, 30}).notes);
    EXPECT_EQ(wrap.min_gap, 2);  // 32 + 0 - 30
    EXPECT_EQ(wrap.max_per_bar, 1);

    Track part = partWithHits("p", RolePercMid, {3, 3, 9, 17, -1, 32, 40});
    part.notes[2].ratchet = 2;
    const FigureStats s = figureStats(loop, part.notes);
    EXPECT_EQ(s.min_gap, 0);  // two hits on one step
    // The doubled 3 counts twice, so 3, 3 and 9 make three hits in bar 1. The hit on -1 is not
    // added to that bar, or the result would be 4.
    EXPECT_EQ(s.max_per_bar, 3);
    EXPECT_TRUE(s.has_ratchet);

    const FigureStats single = figureStats(loop, partWithHits("p", RolePercMid, {5}).notes);
    // A lone hit has no neighbour, so it reports kNoGap and not 32, its distance to itself round
    // the loop.
    EXPECT_EQ(single.min_gap, kNoGap);
    EXPECT_EQ(single.max_per_bar, 1);
    const FigureStats none = figureStats(loop, {});
    EXPECT_EQ(none.min_gap, kNoGap);
    EXPECT_EQ(none.max_per_bar, 0);
    EXPECT_FALSE(none.has_ratchet);
}

TEST(FigureStats, DegenerateGridsStayInBounds) {
    // Bars of 2 steps are counted in bars of 4; hits past the last counted bar share one counter.
    const FigureStats s = figureStats(grid(3, 2, 2), partWithHits("p", RolePercMid, {0, 1, 4, 5}).notes);
    EXPECT_EQ(s.max_per_bar, 2);
    // A grid of zeros must neither divide by the bar length nor lose the hit.
    const FigureStats zero = figureStats(grid(0, 0, 0), partWithHits("p", RolePercMid, {0}).notes);
    EXPECT_EQ(zero.max_per_bar, 1);
}

TEST(FourOnFloorKick, EveryBeatOfEveryBar) {
    Loop loop = grid(2, 16, 4);
    EXPECT_FALSE(hasFourOnFloorKick(loop));  // no kick
    loop.tracks.push_back(partWithHits("kick", RoleKick, {0, 4, 8, 12, 16, 20, 24, 28}));
    EXPECT_TRUE(hasFourOnFloorKick(loop));
    // Hits between the beats do not matter; what counts is that each of steps 0, 4, 8 and so on up
    // to 28 is present.
    loop.tracks[0].notes.push_back(makeHitAt(6));
    EXPECT_TRUE(hasFourOnFloorKick(loop));
    loop.tracks[0].notes.erase(loop.tracks[0].notes.begin() + 5);  // drop step 20
    EXPECT_FALSE(hasFourOnFloorKick(loop));
    loop.tracks.insert(loop.tracks.begin(), partWithHits("kick2", RoleKick, {}));
    EXPECT_FALSE(hasFourOnFloorKick(loop));  // the first kick decides
    loop.bars = 0;
    // With no bars there is no beat to miss, so the answer is true even though the first kick has
    // no hits.
    EXPECT_TRUE(hasFourOnFloorKick(loop));
}

// The beats come from beat_steps and not from a fixed 4: a bar of 24 with beats of 6 asks for 0,
// 6, 12 and 18.
TEST(FourOnFloorKick, OddMeters) {
    Loop loop = grid(1, 24, 6);
    loop.tracks.push_back(partWithHits("kick", RoleKick, {0, 6, 12, 18}));
    EXPECT_TRUE(hasFourOnFloorKick(loop));
    loop = grid(1, 4, 8);  // one beat longer than the bar: only step 0
    loop.tracks.push_back(partWithHits("kick", RoleKick, {0}));
    EXPECT_TRUE(hasFourOnFloorKick(loop));
    loop = grid(1, 2, 1);  // raised to 4 steps of 2
    loop.tracks.push_back(partWithHits("kick", RoleKick, {0, 2}));
    EXPECT_TRUE(hasFourOnFloorKick(loop));
}

TEST(ClapOnKick, ByRhythmNameOrTag) {
    struct Case {
        Role role;
        const char* group;
        const char* rhythm;
        bool onKick;
    };
    // The rhythm is read as tags joined by "+". "on_kick" has to be a complete tag, so "on_kicks"
    // fails, while a later "onkick" tag also counts. A bare "edited" counts for Clap_4x4_EDM
    // alone, and "edited+acc" no longer does.
    const Case cases[] = {
        {RoleClap, "Clap_Main", "on_kick", true},
        {RoleClap, "Clap_Main", "on_kick+thinned", true},
        {RoleClap, "Clap_Main", "on_kicks", false},
        {RoleClap, "Clap_Main", "backbeat_2_4+onkick", true},
        {RoleSnare, "Snare_Main", "on_kick", false},
        {RoleClap, "Clap_4x4_EDM", "edited", true},
        {RoleClap, "Clap_Main", "edited", false},
        {RoleClap, "Clap_4x4_EDM", "edited+acc", false},
    };
    for (const Case& c : cases) {
        Track part;
        part.role = c.role;
        part.group = c.group;
        part.rhythm = c.rhythm;
        EXPECT_EQ(isClapOnKick(part), c.onKick) << c.group << " " << c.rhythm;
    }
}

TEST(FigureFitsGroup, Wp2Limits) {
    // The style's own wp2 membership plays no part here: the limits follow from the rule book
    // having the data.
    const Ctx ctx = kmtest::contextFor(kmtest::fixtureVariant(), "afro_6_8");  // wp2 data, style outside it
    const Loop loop = grid(2, 16, 4);

    // Four hits in each bar is the most Hat_Closed_Heavy takes. The extra hit below goes on step 2
    // and breaks bar 1 while bar 2 stays within the limit.
    Track hat = partWithHits("hat", RoleClosedHat, {0, 4, 8, 12, 16, 20, 24, 28});
    EXPECT_TRUE(ctx.figureFitsGroup(loop, hat, "Hat_Closed_Heavy"));
    hat.notes.push_back(makeHitAt(2));
    EXPECT_FALSE(ctx.figureFitsGroup(loop, hat, "Hat_Closed_Heavy"));  // 5 in bar 1
    EXPECT_TRUE(ctx.figureFitsGroup(loop, hat, "Closed_Hat_Main"));

    Track shaker = partWithHits("shaker", RoleShaker, {2, 6, 10, 14, 18, 22, 26, 30});
    EXPECT_TRUE(ctx.figureFitsGroup(loop, shaker, "Shaker_Shell_Soft_Open"));
    shaker.notes.push_back(makeHitAt(7));  // gap of 1
    EXPECT_FALSE(ctx.figureFitsGroup(loop, shaker, "Shaker_Shell_Soft_Open"));
    EXPECT_TRUE(ctx.figureFitsGroup(loop, shaker, "Shaker_Shell_Soft_Fast"));
    Track dense = partWithHits("shaker", RoleShaker, {0, 2, 4, 6, 8, 10, 12});  // 7 in a bar
    EXPECT_FALSE(ctx.figureFitsGroup(loop, dense, "Shaker_Shell_Soft_Open"));
    // Two hits 8 steps apart are neither dense nor close, so the ratchet alone causes the refusal;
    // the same steps without it fit below.
    Track rolled = partWithHits("shaker", RoleShaker, {2, 10});
    rolled.notes[1].ratchet = 3;
    EXPECT_FALSE(ctx.figureFitsGroup(loop, rolled, "Shaker_Shell_Soft_Open"));
    EXPECT_FALSE(fitsOpenShakerLimits(loop, rolled.notes));
    EXPECT_TRUE(fitsOpenShakerLimits(loop, partWithHits("s", RoleShaker, {2, 10}).notes));

    // The two clap groups exclude each other: Clap_4x4_EDM takes only on-kick claps and Clap_Main
    // refuses them. The steps stay at 4 and 12 throughout, so changing the rhythm name alone flips
    // both answers.
    Track clap = partWithHits("clap", RoleClap, {4, 12});
    clap.rhythm = "backbeat_2_4";
    EXPECT_FALSE(ctx.figureFitsGroup(loop, clap, "Clap_4x4_EDM"));
    EXPECT_TRUE(ctx.figureFitsGroup(loop, clap, "Clap_Main"));
    clap.rhythm = "on_kick";
    EXPECT_TRUE(ctx.figureFitsGroup(loop, clap, "Clap_4x4_EDM"));
    EXPECT_FALSE(ctx.figureFitsGroup(loop, clap, "Clap_Main"));
}

// The allowance is 3 hits per two bars and grows with the loop: 3 fit in two bars and 4 do not, 6
// fit in four bars and 7 do not. A one-bar loop is not cut to half of it.
TEST(FigureFitsGroup, SweetMidsPerTwoBars) {
    const Ctx ctx = kmtest::contextFor(kmtest::fixtureVariant(), "techno");
    const Track three = partWithHits("perc", RolePercMid, {3, 11, 19});
    const Track four = partWithHits("perc", RolePercMid, {3, 11, 19, 27});
    const Track six = partWithHits("perc", RolePercMid, {3, 11, 19, 27, 35, 43});
    const Track seven = partWithHits("perc", RolePercMid, {3, 11, 19, 27, 35, 43, 51});
    EXPECT_TRUE(ctx.figureFitsGroup(grid(1, 16, 4), three, "Perc_Mids_Sweet"));
    EXPECT_TRUE(ctx.figureFitsGroup(grid(2, 16, 4), three, "Perc_Mids_Sweet"));
    EXPECT_FALSE(ctx.figureFitsGroup(grid(2, 16, 4), four, "Perc_Mids_Sweet"));
    EXPECT_TRUE(ctx.figureFitsGroup(grid(4, 16, 4), six, "Perc_Mids_Sweet"));
    EXPECT_FALSE(ctx.figureFitsGroup(grid(4, 16, 4), seven, "Perc_Mids_Sweet"));
    // These three hits fit the same two-bar grid above, so the ratchet on one of them is what tips
    // the result.
    Track rolled = three;
    rolled.notes[0].ratchet = 2;
    EXPECT_FALSE(ctx.figureFitsGroup(grid(2, 16, 4), rolled, "Perc_Mids_Sweet"));
}

// The same clap is refused under wp2 data, and seven hits there are too many even for four bars;
// here they pass in one.
TEST(FigureFitsGroup, WithoutWp2EverythingFits) {
    const Ctx ctx = kmtest::contextFor(kmtest::fixtureBase(), "techno");
    Track clap = partWithHits("clap", RoleClap, {4, 12});
    EXPECT_TRUE(ctx.figureFitsGroup(grid(2, 16, 4), clap, "Clap_4x4_EDM"));
    const Track seven = partWithHits("perc", RolePercMid, {3, 11, 19, 27, 35, 43, 51});
    EXPECT_TRUE(ctx.figureFitsGroup(grid(1, 16, 4), seven, "Perc_Mids_Sweet"));
}

}  // namespace
}  // namespace km
