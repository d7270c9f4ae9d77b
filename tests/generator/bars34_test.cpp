/*
 * Checks how `expandPartBars` repeats a part's pattern and what it may change in the last repeat.
 * Fixed and locked parts repeat exactly; others gain or lose one hit there, and reverse parts
 * follow their `phrase` bits instead. The change depends on a random stream named after the part's
 * id and `midi_gen`, so the tests step through generations to reach both outcomes. `halfDraws`
 * repeats that stream by hand, letting a test know beforehand which change to expect.
 */
#include "generator/bars34.h"

#include <gtest/gtest.h>

#include "generator/ctx.h"
#include "model/rng.h"
#include "rules/rule_pack_wp2.h"
#include "support/generation_fixtures.h"

namespace km {
namespace {

Loop twoBars(int rulesVersion = 8) {
    Loop loop;
    loop.genre = "tech_house";
    loop.seed = 99;
    loop.rules_version = rulesVersion;
    return loop;
}

// Builds the steps of a plain repeat: with a pattern of 32, step 4 gives 4 and 36. The result is
// sorted because it is compared with notes in step order.
std::vector<int> repeated(const Track& t, int repeats, int patternSteps) {
    std::vector<int> steps;
    for (int c = 0; c < repeats; ++c)
        for (const Note& n : t.notes) steps.push_back(n.step + c * patternSteps);
    std::sort(steps.begin(), steps.end());
    return steps;
}

// The last-repeat change drawn by hand: u then z of the part's ":arr:half:" stream.
struct HalfDraws {
    double u;
    std::uint64_t z;
};
// `u` picks between adding and removing, and `z` picks which hit. They must be drawn in this
// order, or `z` would no longer match the one the code uses.
HalfDraws halfDraws(const Loop& loop, const Track& t) {
    Rng rng = loopStream(loop, t.id + ":arr:half:" + std::to_string(t.midi_gen));
    HalfDraws d{};
    d.u = rng.uniform();
    d.z = rng.next();
    return d;
}

TEST(ExpandPartBars, FixedPartsAndLockedPartsRepeatExactly) {
    Loop loop = twoBars();
    const Track kick = kmtest::partWithHits("kick", RoleKick, {0, 4, 8, 12, 16, 20, 24, 28});
    EXPECT_EQ(kmtest::stepsOf(expandPartBars(loop, kick, 2)), repeated(kick, 2, 32));
    Track hat = kmtest::partWithHits("closed_hat", RoleClosedHat, {2, 6, 10, 13, 14, 18, 22, 26, 30});
    hat.lock_midi = true;
    EXPECT_EQ(kmtest::stepsOf(expandPartBars(loop, hat, 2)), repeated(hat, 2, 32));
    loop.bars = 1;
    // The kick has hits up to step 28 although the pattern is now 16 steps long. Nothing is
    // trimmed or merged, so step 28 appears twice: from the first repeat, and as 12 + 16 from the
    // second.
    EXPECT_EQ(kmtest::stepsOf(expandPartBars(loop, kick, 4)), repeated(kick, 4, 16));
    EXPECT_TRUE(expandPartBars(loop, kick, 0).empty());
}

TEST(ExpandPartBars, LastRepeatOfAHatGainsOrLosesOneHit) {
    Loop loop = twoBars();
    Track hat = kmtest::partWithHits("closed_hat", RoleClosedHat, {2, 6, 10, 14, 18, 22, 26, 30});
    bool added = false, removed = false;
    for (int gen = 0; gen < 40; ++gen) {
        hat.midi_gen = gen;
        const HalfDraws d = halfDraws(loop, hat);
        std::vector<Note> expected = [&] {
            std::vector<Note> notes;
            for (int c = 0; c < 2; ++c)
                for (Note n : hat.notes) {
                    n.step += 32 * c;
                    notes.push_back(n);
                }
            return notes;
        }();
        // Below 55 a hit is added, otherwise one is removed.
        if (d.u * 100.0 < 55.0) {
            std::vector<int> candidates;
            // The free odd steps of the last repeat are 33 to 63, 16 in all. If `z` is 21, 21 % 16
            // = 5 picks step 43.
            for (int s = 33; s < 64; s += 2) candidates.push_back(s);  // no hat hit is odd
            Note n(candidates[d.z % candidates.size()], 54, true, 0.0f);
            expected.push_back(n);
            added = true;
        } else {
            // All eight hits of the last repeat are off the beat.
            expected.erase(expected.begin() + 8 + static_cast<long>(d.z % 8));
            removed = true;
        }
        sortPartNotes(expected);
        const std::vector<Note> got = expandPartBars(loop, hat, 2);
        ASSERT_EQ(kmtest::stepsOf(got), kmtest::stepsOf(expected)) << "midi_gen " << gen;
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].vel, expected[i].vel);
            EXPECT_EQ(got[i].swing, expected[i].swing);
        }
        EXPECT_EQ(kmtest::stepsOf(expandPartBars(loop, hat, 2)), kmtest::stepsOf(got));  // the same generation repeats
    }
    EXPECT_TRUE(added && removed);
}

TEST(ExpandPartBars, FewOffBeatHitsAreNeverRemoved) {
    Loop loop = twoBars();
    // Steps 0 and 16 fall on a beat, leaving only 3 and 21 off it. That is too few to lose one, so
    // the removing outcome leaves a plain repeat and the adding one gives 8 + 1 = 9 hits.
    Track tom = kmtest::partWithHits("tom", RoleTom, {0, 3, 16, 21});
    for (int gen = 0; gen < 30; ++gen) {
        tom.midi_gen = gen;
        const std::vector<int> steps = kmtest::stepsOf(expandPartBars(loop, tom, 2));
        if (halfDraws(loop, tom).u * 100.0 >= 55.0) {
            EXPECT_EQ(steps, repeated(tom, 2, 32));
        } else {
            EXPECT_EQ(steps.size(), 9u);
        }
    }
}

TEST(ExpandPartBars, SoundGroupLimitsKeepTheAddedHitInCheck) {
    const Wp2Global& wp2 = wp2Block();
    // The open shaker cases depend on this gap. With a gap of 1, the odd steps between its hits
    // would be allowed and the expected result would change.
    ASSERT_EQ(wp2.shakerOpenMinGapSteps, 2);
    struct Case {
        Role role;
        const char* group;
        std::initializer_list<int> steps;
        int rulesVersion;
        bool mayAdd;
    } cases[] = {
        {RolePercMid, "Perc_Mids_Sweet", {0, 6}, 4, false},
        {RolePercMid, "Perc_Mids_Sweet", {0, 6}, 3, true},
        // Every even step taken: each odd step is one step from a hit of an open shaker.
        {RoleShaker, "Shaker_Sandy_Open", {0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30}, 8, false},
        {RoleShaker, "Shaker_Sandy_Open", {0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30}, 3, true},
        {RoleShaker, "Shaker_Sandy_Fast", {0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30}, 8, true},
        // Four hits in each bar of the heavy hat already.
        {RoleClosedHat, "Hat_Closed_Heavy", {0, 4, 8, 12, 16, 20, 24, 28}, 8, false},
        {RoleClosedHat, "Hat_Closed_Basic", {0, 4, 8, 12, 16, 20, 24, 28}, 8, true},
    };
    // Looks only at generations whose draw asks for an added hit, so a missing hit can only come
    // from a limit on the sound's group. The same hits under an older rules version or in another
    // group show that the limit is what blocks it.
    for (const Case& c : cases) {
        Loop loop = twoBars(c.rulesVersion);
        Track t = kmtest::partWithHits("p", c.role, c.steps);
        t.group = c.group;
        bool sawAdd = false;
        for (int gen = 0; gen < 40; ++gen) {
            t.midi_gen = gen;
            if (halfDraws(loop, t).u * 100.0 >= 55.0) continue;
            const std::size_t count = expandPartBars(loop, t, 2).size();
            sawAdd = sawAdd || count > 2 * t.notes.size();
        }
        EXPECT_EQ(sawAdd, c.mayAdd) << c.group << " rules version " << c.rulesVersion;
    }
}

TEST(ExpandPartBars, HeavyHatGainsOnlyInABarWithRoom) {
    Loop loop = twoBars();
    Track hat = kmtest::partWithHits("p", RoleClosedHat, {0, 4, 8, 12, 16});  // bar 2 has room
    hat.group = "Hat_Closed_Heavy";
    for (int gen = 0; gen < 40; ++gen) {
        hat.midi_gen = gen;
        // Velocity 54 singles out the added hit. Bar 1 already has its four hits, so in the last
        // repeat bar 3 is full and only bar 4, from step 48, has room.
        for (const Note& n : expandPartBars(loop, hat, 2))
            if (n.vel == 54) {
                EXPECT_GE(n.step, 48) << gen;
            }
    }
}

TEST(ExpandPartBars, ReversePartsPlayTheirPhraseInBarsThreeAndFour) {
    Loop loop = twoBars(6);
    Track clap = kmtest::partWithHits("reverse_clap", RoleReverseClap, {4, 20});
    // Bit k places a hit at step 4 + 8k of bars 3-4: 10 has bits 1 and 3 set, so 32 + 12 = 44 and
    // 32 + 28 = 60.
    clap.phrase = 10;  // steps 12 and 28 of the next two bars
    EXPECT_EQ(kmtest::stepsOf(expandPartBars(loop, clap, 2)), (std::vector<int>{4, 20, 44, 60}));
    // No bits set means silence in bars 3-4, while -1 means no phrase, so the part simply repeats.
    clap.phrase = 0;
    EXPECT_EQ(kmtest::stepsOf(expandPartBars(loop, clap, 2)), (std::vector<int>{4, 20}));
    clap.phrase = -1;
    EXPECT_EQ(kmtest::stepsOf(expandPartBars(loop, clap, 2)), (std::vector<int>{4, 20, 36, 52}));
    clap.phrase = 10;
    // A locked part ignores its phrase, and so does a loop with rules version 5.
    clap.lock_midi = true;
    EXPECT_EQ(kmtest::stepsOf(expandPartBars(loop, clap, 2)), (std::vector<int>{4, 20, 36, 52}));
    clap.lock_midi = false;
    loop.rules_version = 5;
    EXPECT_EQ(kmtest::stepsOf(expandPartBars(loop, clap, 2)), (std::vector<int>{4, 20, 36, 52}));
    loop.rules_version = 6;
    EXPECT_EQ(kmtest::stepsOf(expandPartBars(loop, clap, 4)).size(), 8u);  // only two repeats adjust

    Track hat = kmtest::partWithHits("reverse_hat", RoleReverseHat, {17, 19, 21, 23, 25, 27, 29, 31});
    // Here a set bit leaves a hit out, unlike the clap's. Bit k stands for step 49 + 2k, so bits 1
    // and 6 drop 51 and 61.
    hat.phrase = (1 << 1) | (1 << 6);  // the fourth bar's 2nd and 7th reverse hits
    EXPECT_EQ(kmtest::stepsOf(expandPartBars(loop, hat, 2)),
              (std::vector<int>{17, 19, 21, 23, 25, 27, 29, 31, 49, 53, 55, 57, 59, 63}));
    // The third note is the first one the phrase placed, at step 44; it gets a fixed velocity of
    // 100 and no swing.
    const std::vector<Note> built = expandPartBars(loop, clap, 2);
    EXPECT_EQ(built[2].vel, 100);
    EXPECT_FALSE(built[2].swing);
}

TEST(ClearPartBars34, ForgetsTheOwnNotes) {
    Track t = kmtest::partWithHits("hat", RoleClosedHat, {0});
    t.has_b = true;
    t.notes_b = t.notes;
    t.notes_a0 = t.notes;
    t.gen_b = 3;
    clearPartBars34(t);
    EXPECT_FALSE(t.has_b);
    EXPECT_TRUE(t.notes_b.empty());
    EXPECT_TRUE(t.notes_a0.empty());
    EXPECT_EQ(t.gen_b, 0);
    // The pattern in `notes` must survive, since the part follows it again.
    EXPECT_EQ(t.notes.size(), 1u);
}

}  // namespace
}  // namespace km
