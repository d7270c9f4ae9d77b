/*
 * Runs small hand-built loops through fillVariantHits and compares the steps that survive. Each
 * test gives the call a loop, reference hits keyed by part id, a step position and a rule pack.
 * Hits that the reference also holds stay, while the added ones are thinned by limits that depend
 * on the part's role, group and rhythm text. The part ids in the reference must match those of the
 * loop's tracks.
 */
#include "arrange/fill_variant_limits.h"

#include <gtest/gtest.h>

#include "support/loop_parts.h"

namespace km {
namespace {

// Snare_Heavy and Snare_Garage are on this list and get the no-roll limits below, while
// Snare_Tight is not and keeps its run of four.
Wp2Global limitsWp2() {
    Wp2Global wp2;
    wp2.present = true;
    wp2.noRollSnareBanks = {"Snare_Blooming", "Snare_Garage", "Snare_Heavy"};
    return wp2;
}

// Keeps list order, so a comparison also shows whether the notes were reordered: a thinned part
// comes out sorted, an untouched one stays as it was given.
std::vector<int> limitSteps(const Track& part) {
    std::vector<int> steps;
    for (const Note& hit : part.notes) steps.push_back(hit.step);
    return steps;
}

struct LimitCase {
    const char* what;
    Role role;
    const char* group;
    const char* rhythm;
    std::vector<int> reference;
    std::vector<int> hits;  // in list order
    std::vector<int> kept;
};

// In the first two cases the kept hits never make three steps in a row: 3 would join 2 and 4, and
// 6 would extend 4 and 5. The open shakers lose added hits right beside a reference hit: 1 next to
// 0, 9 next to 8, and 15, which meets step 0 when the one-bar loop repeats.
TEST(FillVariantLimits, ThinsTheAddedHitsOfSpecialParts) {
    const LimitCase cases[] = {
        {"no-roll snare", RoleSnare, "Snare_Heavy", "", {4}, {4, 2, 3, 5, 6}, {2, 4, 5}},
        {"no-roll clap by its rhythm", RoleClap, "Clap_Tight", "edited+noroll", {4}, {4, 2, 3, 5, 6}, {2, 4, 5}},
        {"a tom never rolls by rhythm", RoleTom, "Tom_Low", "x+noroll", {4}, {4, 2, 3, 5, 6}, {4, 2, 3, 5, 6}},  // left as it was
        {"open shaker", RoleShaker, "Shaker_Sandy_Soft_Open", "", {0, 8}, {0, 8, 1, 3, 6, 15}, {0, 3, 6, 8}},
        {"plain open shaker", RoleShaker, "Shaker_Open", "", {0, 8}, {0, 8, 1, 9}, {0, 8}},
        {"fast shaker untouched", RoleShaker, "Shaker_Fast", "", {0, 8}, {0, 8, 1, 9}, {0, 8, 1, 9}},
        {"an ordinary snare", RoleSnare, "Snare_Tight", "", {4}, {2, 3, 4, 5}, {2, 3, 4, 5}},
    };
    for (const LimitCase& c : cases) {
        Loop loop;
        loop.bars = 1;
        Track part = kmtest::partOf(c.role, c.hits);
        part.group = c.group;
        part.rhythm = c.rhythm;
        loop.tracks = {part};
        ReferenceHits reference{{part.id, kmtest::partOf(c.role, c.reference).notes}};
        fillVariantHits(loop, reference, 0, limitsWp2());
        EXPECT_EQ(limitSteps(loop.tracks[0]), c.kept) << c.what;
    }
}

TEST(FillVariantLimits, CapsOfClosedHeavyAndSweetMids) {
    Loop loop;
    loop.bars = 1;
    Track hats = kmtest::partOf(RoleClosedHat, {0, 4, 8});
    hats.group = "Hat_Closed_Heavy";
    // Steps 3 and 5 tie at velocity 90, so the result depends on the tie rule as well as on
    // loudness.
    for (const auto& [step, vel] : {std::pair{2, 60}, std::pair{3, 90}, std::pair{5, 90}, std::pair{7, 40},
                                    std::pair{10, 70}, std::pair{14, 30}})
        hats.notes.emplace_back(step, vel, false, 0.0f);
    Track mids = kmtest::partOf(RolePercMid, {0, 1, 2, 3, 4, 5});
    mids.group = "Perc_Mids_Sweet";
    loop.tracks = {hats, mids};
    const ReferenceHits reference{{"closed_hat", kmtest::partOf(RoleClosedHat, {0, 4, 8}).notes},
                                  {"perc_mid", kmtest::partOf(RolePercMid, {0}).notes}};
    fillVariantHits(loop, reference, 0, limitsWp2());
    // The loudest extra, the earliest of equals, fills the bar's fourth place.
    EXPECT_EQ(limitSteps(loop.tracks[0]), (std::vector<int>{0, 3, 4, 8}));
    // A one-bar loop: the two-bar window of three covers it all.
    EXPECT_EQ(limitSteps(loop.tracks[1]), (std::vector<int>{0, 1, 2}));
}

TEST(FillVariantLimits, RatchetsAndWrappedReferences) {
    Loop loop;
    loop.bars = 4;
    Track shaker = kmtest::partOf(RoleShaker);
    shaker.group = "Shaker_Open";
    Note rolled(3, 100, true, 0.0f);
    rolled.ratchet = 4;
    Note copy(3, 80, true, 20.0f);
    // The nudged copy stands first in the list, so keeping the unnudged hit can't come from simply
    // taking the first one at the step.
    shaker.notes = {copy, rolled};
    // Step 35 is 32 steps after step 3 and has no reference hit of its own, yet it must survive.
    Note song(35, 100, true, 0.0f);
    shaker.notes.push_back(song);
    loop.tracks = {shaker};
    Note reference(3, 100, true, 0.0f);
    reference.ratchet = 2;
    fillVariantHits(loop, {{"shaker", {reference}}}, 16, limitsWp2());
    ASSERT_EQ(limitSteps(loop.tracks[0]), (std::vector<int>{3, 35}));
    EXPECT_EQ(loop.tracks[0].notes[0].ratchet, 2);  // the ratchet copy at 20 ms went
    EXPECT_EQ(loop.tracks[0].notes[0].nudge_ms, 0.0f);

    // A no-roll part keeps a second hit at a kept step.
    Loop snare;
    snare.bars = 1;
    Track part = kmtest::partOf(RoleSnare);
    part.group = "Snare_Garage";
    part.notes = {rolled, copy};
    snare.tracks = {part};
    fillVariantHits(snare, {{"snare", {reference}}}, 0, limitsWp2());
    ASSERT_EQ(snare.tracks[0].notes.size(), 2u);
    EXPECT_EQ(snare.tracks[0].notes[1].ratchet, 1);

    // Without the rule pack nothing changes.
    Loop untouched = loop;
    // Step 4 sits right beside step 3 in an open shaker, the kind of neighbour the limits drop in
    // the first test.
    untouched.tracks[0].notes.emplace_back(4, 100, false, 0.0f);
    const Loop expected = untouched;
    fillVariantHits(untouched, {}, 0, Wp2Global{});
    EXPECT_EQ(untouched, expected);
}

}  // namespace
}  // namespace km
