/*
 * Checks how a fill's kind and intensity are chosen. fillKindWeights starts from a weight table
 * (the style's own, its legacy one or its family's row), scales it by energy and position, and
 * sets kinds to zero that the loop's parts or rules version rule out. pickFillKind then makes a
 * weighted draw from the result, and pickFillIntensity does the same with the intensity table. Old
 * loops must keep their choices, so many expectations hang on rules_version.
 */
#include "arrange/fill_choice.h"

#include <gtest/gtest.h>

#include "generator/weighted_pick.h"
#include "rules/style.h"
#include "support/loop_parts.h"
#include "support/shipped_rules.h"

namespace km {
namespace {

// One unmuted part of every role a fill can write on.
Loop fullChoiceLoop(int rulesVersion) {
    Loop loop;
    loop.rules_version = rulesVersion;
    for (Role role : {RoleKick, RoleClap, RoleSnare, RoleRim, RoleSnap, RoleClosedHat, RoleOpenHat, RoleShaker,
                      RoleRide, RoleCrash, RolePercLow, RolePercMid, RolePercHigh, RoleTom})
        loop.tracks.push_back(kmtest::partOf(role));
    return loop;
}

TEST(FillChoice, HouseDefaultsAtFullEnergy) {
    // Without a style the House row applies. Energy scales it: the snare roll has 24 at energy 50
    // and 24 x 1.6 = 38.4 at 100, while the kick drop halves from 18 to 9. The last three kinds,
    // the runs and the hat roll, have no weight in that row.
    const FillKindWeights w = fillKindWeights(fullChoiceLoop(3), nullptr, kFillAtLoopEnd, 100);
    const double expected[] = {38.4, 16, 12, 9, 2, 12.8, 8, 8, 0, 0, 0};
    for (int kind = 0; kind < kFillKindCount; ++kind) EXPECT_NEAR(w[kind], expected[kind], 1e-12) << kind;
    const FillKindWeights calm = fillKindWeights(fullChoiceLoop(3), nullptr, kFillAtLoopEnd, 50);
    EXPECT_EQ(calm[FillSnareRoll], 24.0);
    EXPECT_EQ(calm[FillKickDrop], 18.0);
}

// The version decides which table is read. Under version 3 the style's own table wins, and a kind
// it leaves out, here the tom run, weighs 0. Under version 2 a legacy table comes first, and own
// weights count just when the style has no intensity table.
TEST(FillChoice, WeightTableByRulesVersion) {
    Style own;
    own.group = "Techno";
    own.fillWeights = {{"snare_roll", 5}, {"hat_roll", 9}, {"perc_run", 3}};
    own.fillIntensity = {{"subtle", 1}};
    Style withLegacy = own;
    withLegacy.fillWeightsLegacy = {{"tom_run", 7}};
    Style noIntensity = own;
    noIntensity.fillIntensity.clear();
    struct Case {
        const Style* style;
        int version;
        double snareRoll, tomRun, hatRoll;
    } cases[] = {
        {&own, 3, 5, 0, 9},          // its own table
        {&own, 2, 12, 14, 0},        // an intensity table keeps its weights from old loops: Techno row
        {&withLegacy, 2, 0, 7, 0},   // the legacy table
        {&noIntensity, 2, 5, 0, 0},  // own table, run kinds off under version 2
    };
    for (const Case& c : cases) {
        const FillKindWeights w = fillKindWeights(fullChoiceLoop(c.version), c.style, kFillAtLoopEnd, 50);
        EXPECT_EQ(w[FillSnareRoll], c.snareRoll) << c.version;
        EXPECT_EQ(w[FillTomRun], c.tomRun) << c.version;
        EXPECT_EQ(w[FillHatRoll], c.hatRoll) << c.version;
    }
    // A shipped style without weights takes its family's row.
    const FillKindWeights bossa = fillKindWeights(fullChoiceLoop(8), &kmtest::shippedStyle("bossa"), 0, 50);
    EXPECT_EQ(bossa[FillTomRun], 30.0);
}

// The position multiplies the energy-scaled weight: the kick drop's 18 becomes 45 at a groove's
// end (x 2.5) and 0 at a break's end. An unknown position such as 7 leaves the weight as it is.
TEST(FillChoice, PositionFactors) {
    const Loop loop = fullChoiceLoop(3);
    struct Case {
        int position;
        int kind;
        double weight;  // House row at energy 50
    } cases[] = {
        {kFillInSection, FillHalfTime, 2.4},   {kFillIntroEnd, FillHalfTime, 0},     {kFillIntroEnd, FillCymbalSwell, 24},
        {kFillIntroEnd, FillOpenHatLift, 32},  {kFillGrooveEnd, FillKickDrop, 45},   {kFillGrooveEnd, FillStutter, 4},
        {kFillGrooveEnd, FillHalfTime, 10},    {kFillBreakEnd, FillSnareRoll, 48},   {kFillBreakEnd, FillKickDrop, 0},
        {kFillBreakEnd, FillHalfTime, 0},      {7, FillKickDrop, 18},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(fillKindWeights(loop, nullptr, c.position, 50)[c.kind], c.weight, 1e-12) << c.position << " " << c.kind;
}

TEST(FillChoice, NoRollBackbeatAndSwellRules) {
    // A muted no-roll snare beside an unmuted clap: the snare still speaks for the roll rule.
    Loop loop;
    loop.rules_version = 4;
    loop.tracks = {kmtest::mutedPartOf(RoleSnare), kmtest::partOf(RoleClap), kmtest::partOf(RoleCrash)};
    loop.tracks[0].group = "Snare_Heavy";
    FillKindWeights w = fillKindWeights(loop, nullptr, kFillAtLoopEnd, 50);
    // The snare's group forbids rolls, which takes out the snare roll and the stutter but leaves
    // the clap flam alone.
    EXPECT_EQ(w[FillSnareRoll], 0.0);
    EXPECT_EQ(w[FillStutter], 0.0);
    EXPECT_EQ(w[FillClapFlam], 8.0);
    EXPECT_EQ(w[FillCymbalSwell], 12.0);  // a crash is enough before version 5
    // The group rule starts with version 4, so a version 3 loop still rolls on the same snare.
    loop.rules_version = 3;
    EXPECT_EQ(fillKindWeights(loop, nullptr, kFillAtLoopEnd, 50)[FillSnareRoll], 24.0);
    // From version 5 the swell needs a ride; the crash alone no longer carries it.
    loop.rules_version = 5;
    EXPECT_EQ(fillKindWeights(loop, nullptr, kFillAtLoopEnd, 50)[FillCymbalSwell], 0.0);
    loop.tracks.push_back(kmtest::partOf(RoleRide));
    EXPECT_EQ(fillKindWeights(loop, nullptr, kFillAtLoopEnd, 50)[FillCymbalSwell], 12.0);
    // The clap run looks at the clap first; a clap marked no-roll silences it.
    Style runs;
    runs.fillWeights = {{"clap_run", 10}};
    EXPECT_EQ(fillKindWeights(loop, &runs, kFillAtLoopEnd, 50)[FillClapRun], 10.0);
    loop.tracks[1].rhythm = "edited+noroll";
    EXPECT_EQ(fillKindWeights(loop, &runs, kFillAtLoopEnd, 50)[FillClapRun], 0.0);
}

// When no weight is above zero the generator must not advance, or later draws from the same stream
// would shift. The kind passed in stays untouched, and the intensity falls back to 0.
TEST(FillChoice, NothingToChooseDrawsNothing) {
    Loop empty;
    empty.rules_version = 8;
    Rng rng(7);
    int kind = -5;
    EXPECT_FALSE(pickFillKind(empty, nullptr, kFillAtLoopEnd, 50, rng, kind));
    EXPECT_EQ(kind, -5);
    EXPECT_EQ(rng.state, 7u);

    Style zeros;
    zeros.fillIntensity = {{"subtle", 0}, {"medium", 0}, {"strong", 0}};
    EXPECT_EQ(pickFillIntensity(&zeros, rng), 0);
    EXPECT_EQ(rng.state, 7u);
}

TEST(FillChoice, DrawsFollowTheWeightedRule) {
    const Loop loop = fullChoiceLoop(3);
    for (std::uint64_t seed = 1; seed < 40; ++seed) {
        Rng rng(seed);
        // A second generator with the same seed replays the draw. Equal states afterwards prove
        // that the pick used exactly as many draws as one weightedIndex call.
        Rng replay(seed);
        int kind = -1;
        ASSERT_TRUE(pickFillKind(loop, nullptr, kFillAtLoopEnd, 80, rng, kind));
        const FillKindWeights w = fillKindWeights(loop, nullptr, kFillAtLoopEnd, 80);
        EXPECT_EQ(kind, weightedIndex(replay, std::vector<double>(w.begin(), w.end())));
        EXPECT_EQ(rng.state, replay.state);

        Rng a(seed);
        Rng b(seed);
        EXPECT_EQ(pickFillIntensity(nullptr, a), weightedIndex(b, {35, 55, 10}));
    }
}

}  // namespace
}  // namespace km
