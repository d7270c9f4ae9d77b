/*
 * Checks forwardReverseHats on a small loop of kick, clap and closed hat: the reverse clap, the
 * forward/reverse hat pair, the kit character and the pump settings. A shared fixture holds the
 * world of style, rules and sounds together with the loop; tests adjust these first, then run the
 * pass on the loop or on copies with other seeds. Expected values come from tables worked out for
 * given seeds, or are drawn again in the test from a stream of the same name. Both depend on the
 * order of draws inside the pass, so an added or moved draw shows up as a failure.
 */
#include "generator/forward_reverse_hats.h"

#include <bit>
#include <cmath>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "generator/fr_hat_mask.h"
#include "generator/part_pump.h"
#include "model/pump_shape.h"
#include "generator/reverse_clap.h"
#include "generator/reverse_hat.h"
#include "generator/sample_choice.h"
#include "model/det_math.h"
#include "support/pack_world.h"

namespace km {
namespace {

using kmtest::stepsOf;
using kmtest::partWithHits;
using kmtest::trackIds;

// The pair stream and the phrase-drop stream of "tech_house" seeds, worked out with SplitMix64
// from their keyed recipes (base XOR key, mixed) and the mask rules; see each table.

class FrHatsTest : public ::testing::Test {
protected:
    // With the clap chance at 0 and the pair chance at 100, a test sees the hat pair alone unless
    // it changes them.
    FrHatsTest() {
        world.style.wp5.reverseClapChancePct = 0.0;
        world.style.wp5.frHatsPct = 100.0;
        world.rules.wp5.sameFilePct = 100.0;
        // The expected picks take a random number modulo the size of the basic bank or of a part
        // of it, so adding, removing or reordering these hats, or changing their lengths, changes
        // the tables below.
        world.addSound("hat_a", "Hat_Closed_Basic", 40.0);
        world.addSound("hat_b", "Hat_Closed_Basic", 45.0);
        world.addSound("hat_c", "Hat_Closed_Basic", 60.0);
        world.addSound("hat_e", "Hat_Closed_Basic", 30.0);
        world.addSound("heavy_1", "Hat_Closed_Heavy", 90.0);
        world.addSound("clap_1", "Clap_Main", 150.0);
        loop = kmtest::packLoop(world);
        loop.tracks[1].sample = "clap_1";
        loop.tracks[1].group = "Clap_Main";
        // The hat's own gain is the base of the pair levels expected below; 90 keeps them apart
        // from plain percentages.
        loop.tracks[2].gain_pct = 90.0f;
        loop.tracks[2].pan = 0.2f;
        loop.tracks[2].rhythm = "eighths";
    }

    // Asks the world for its context at the time of the call, so changes to style and rules must
    // come before it. A null previous loop means there is nothing to carry over.
    void run(const Loop* previous = nullptr) { forwardReverseHats(world.ctx(), loop, previous); }
    // The pointer leads into loop.tracks and is good until parts are added or removed.
    const Track* find(const std::string& id) const { return findTrack(loop, id); }

    kmtest::PackWorld world;
    Loop loop;
};

// The two gates are tried one at a time: version 5 with the pack present, then version 8 with the
// pack absent. The fixture's pair chance of 100 would otherwise add a reverse hat.
TEST_F(FrHatsTest, NothingHappensBeforeRulesVersionSixOrWithoutWp5) {
    loop.rules_version = 5;
    const Loop before = loop;
    run();
    EXPECT_EQ(loop.per_part_processing, 0);
    EXPECT_EQ(trackIds(loop), trackIds(before));
    loop.rules_version = 8;
    world.style.wp5.present = false;
    run();
    EXPECT_EQ(loop.per_part_processing, 0);
    EXPECT_EQ(trackIds(loop), trackIds(before));
}

// Each meter differs in one number from two bars of 16 steps with four-step beats. Both chances
// are at 100, so it is the meter that keeps the reverse parts away, while processing and pump
// defaults are still set.
TEST_F(FrHatsTest, OtherMetersGetProcessingAndPumpDefaultsOnly) {
    world.style.wp5.reverseClapChancePct = 100.0;
    world.style.wp5.sidechainMode = "beat";
    world.style.wp5.roles["closed_hat"] = {100.0, 50.0, 50.0};
    struct Meter {
        int bars, stepsPerBar, beatSteps;
    } meters[] = {{1, 16, 4}, {4, 16, 4}, {2, 12, 4}, {2, 16, 3}};
    for (const Meter& m : meters) {
        Loop l = kmtest::packLoop(world);
        l.rules_version = 6;
        l.bars = m.bars;
        l.steps_per_bar = m.stepsPerBar;
        l.beat_steps = m.beatSteps;
        forwardReverseHats(world.ctx(), l, nullptr);
        EXPECT_EQ(l.per_part_processing, 1);
        EXPECT_EQ(l.tracks.size(), 3u) << m.bars << " " << m.stepsPerBar << " " << m.beatSteps;
        EXPECT_TRUE(l.tracks[2].pump.on);
        // The default depends on the loop seed, so the test asks partPump with the same part and
        // seed instead of fixing numbers.
        EXPECT_EQ(l.tracks[2].pump, partPump(world.ctx(), l, l.tracks[2], loopSeed(l)));
    }
}

// Covers the reverse parts already in the loop as well as those offered by the previous loop.
// Either lock, of sample or of notes, is enough to keep a part.
TEST_F(FrHatsTest, LockedReversePartsStayAndTheRestGo) {
    Track dropped = partWithHits("reverse_hat", RoleReverseHat, {1});
    Track kept = partWithHits("my_reverse_clap", RoleReverseClap, {4});
    kept.lock_sample = true;
    loop.tracks.push_back(dropped);
    loop.tracks.push_back(kept);
    Loop previous = kmtest::packLoop(world);
    Track carried = partWithHits("old_reverse_hat", RoleReverseHat, {3});
    carried.lock_midi = true;
    Track unlocked = partWithHits("other_reverse_hat", RoleReverseHat, {5});
    // This part is locked too, but its id is already in the loop. The loop's own part wins, which
    // its step 4 proves against the 12 here.
    Track present = partWithHits("my_reverse_clap", RoleReverseClap, {12});
    present.lock_midi = true;
    previous.tracks.insert(previous.tracks.end(), {carried, unlocked, present});
    world.style.wp5.reverseClapChancePct = 100.0;
    run(&previous);
    // No new reverse clap or pair: a part of each reverse role is there already.
    EXPECT_EQ(trackIds(loop), (std::vector<std::string>{"kick", "clap", "closed_hat", "my_reverse_clap", "old_reverse_hat"}));
    EXPECT_EQ(stepsOf(find("my_reverse_clap")->notes), std::vector<int>{4});
    // The untouched eighths show that the pair was not made at all, rather than made without its
    // reverse part.
    EXPECT_EQ(stepsOf(find("closed_hat")->notes), (std::vector<int>{2, 6, 10, 14, 18, 22, 26, 30}));
}

// The character is written anew on each pass: the stale text must go even where no kit is chosen,
// as with a percentage of -1 or with rules version 7.
TEST_F(FrHatsTest, KitCharacterInKitModeOnly) {
    world.style.wp5.frHatsPct = 0.0;
    struct Case {
        int rulesVersion;
        int livePct;
        const char* kit;
    } cases[] = {{8, 100, "live"}, {8, 0, "synthetic"}, {8, -1, ""}, {7, 100, ""}};
    for (const Case& c : cases) {
        world.style.p27.kitLivePct = c.livePct;
        Loop l = kmtest::packLoop(world);
        l.rules_version = c.rulesVersion;
        l.kit = "stale";
        forwardReverseHats(world.ctx(), l, nullptr);
        EXPECT_EQ(l.kit, c.kit) << c.rulesVersion << " " << c.livePct;
    }
    world.style.p27.kitLivePct = 50;
    for (std::uint64_t seed = 1; seed < 20; ++seed) {
        Loop l = kmtest::packLoop(world);
        l.seed = seed;
        // A draw counts as live when it is strictly below the percentage: 0.3 gives 30, below 50,
        // so live; exactly 0.5 would give synthetic.
        const bool live = loopStream(l, "p1129:kit").uniform() * 100.0 < 50.0;
        forwardReverseHats(world.ctx(), l, nullptr);
        EXPECT_EQ(l.kit, live ? "live" : "synthetic");
    }
}

// ---------------------------------------------------------------------------------------------
// Reverse clap

class ReverseClapTest : public FrHatsTest {
protected:
    // Runs after the base constructor and turns its chances round, so that the reverse clap is
    // tested without a hat pair.
    ReverseClapTest() {
        world.style.wp5.frHatsPct = 0.0;
        world.style.wp5.reverseClapChancePct = 60.0;
        world.style.wp5.reverseClapWeights = {40.0, 30.0, 20.0, 10.0};
        world.rules.wp5.reverseClapGainMinPct = 30.0;
        world.rules.wp5.reverseClapGainMaxPct = 45.0;
        // The reverse clap's gain is a share of this one, so a value other than 100 shows whether
        // the share was applied.
        loop.tracks[1].gain_pct = 80.0f;
        loop.tracks[1].pan = -0.3f;
    }
};

TEST_F(ReverseClapTest, VariantDrawTakesTheChanceThenTheWeightedPick) {
    // Bases 0..199 of the streams "wp5:revclap:A" and "...:B", worked out with SplitMix64: 0 when
    // the first draw misses 60 %, else the second picks variant 8, 5, 10 or 1 by 40, 30, 20, 10.
    const std::pair<const char*, const char*> variants[] = {
        {"A",
        "1 8 0 8 0 5 5 1 0 8 0 0 1 8 0 0 0 8 0 8 0 10 10 5 10 8 0 0 0 5 8 10 0 8 1 0 8 10 0 1 0 "
        "5 8 0 8 5 10 0 8 0 0 8 10 8 1 1 0 1 0 0 10 1 0 0 8 10 0 0 5 10 5 10 5 10 8 0 5 5 0 10 8 "
        "8 0 5 5 0 0 0 8 0 8 0 10 1 0 0 8 0 0 0 8 5 1 0 1 0 0 8 5 8 0 5 0 0 0 1 10 0 8 8 10 8 10 "
        "5 5 0 8 5 8 0 10 0 5 5 0 8 5 8 10 8 0 8 0 5 0 5 0 10 8 8 8 0 8 10 0 5 0 0 0 0 0 8 10 0 "
        "5 0 0 5 0 10 0 8 0 0 8 0 1 0 5 0 10 5 5 1 5 10 0 0 0 5 8 5 5 5 8 10 1 8 10 5 "},
        {"B",
        "8 8 0 5 5 8 5 0 0 8 8 5 0 0 8 8 8 8 8 8 8 0 8 0 0 8 0 0 1 8 0 8 1 8 0 8 8 0 10 8 10 0 0 "
        "8 5 10 0 0 5 0 0 5 5 0 0 0 0 5 0 0 5 0 5 8 8 0 0 1 0 0 8 8 0 0 0 1 10 0 8 1 5 0 0 8 8 8 "
        "5 0 8 10 5 8 10 8 5 0 8 0 8 0 0 8 1 8 5 8 8 1 10 8 5 8 0 10 0 5 8 5 10 0 5 0 8 0 0 8 0 "
        "0 8 0 8 8 5 10 8 0 8 5 5 1 0 5 0 8 0 10 8 5 5 0 0 10 0 5 0 8 0 0 5 0 5 0 5 10 0 0 0 5 1 "
        "5 10 10 0 8 0 0 10 8 8 5 10 5 0 1 5 10 10 0 8 10 0 0 8 0 8 10 0 5 0 5 "},
    };
    // The whole list is read by position, one number per base, so an entry lost from a table
    // shifts the rest and fails at once.
    for (const auto& [name, list] : variants) {
        std::istringstream expected(list);
        for (std::uint64_t base = 0; base < 200; ++base) {
            // 99 is not a variant, so it cannot match by chance.
            std::uint32_t variant = 99;
            ASSERT_TRUE(expected >> variant);
            EXPECT_EQ(reverseClapVariant(world.style, base, name), variant) << name << " " << base;
        }
    }
    // Weights that add up to nothing leave no variant to pick, even when the chance is certain;
    // the answer is then 0, the same as for a missed chance.
    world.style.wp5.reverseClapWeights = {0.0, 0.0, 0.0, 0.0};
    world.style.wp5.reverseClapChancePct = 100.0;
    EXPECT_EQ(reverseClapVariant(world.style, 3, "A"), 0u);
}

// Repeats the draws of the pass beside it and compares field by field. A gives the notes of the
// loop, B goes into phrase, and the sound stream gives level and lead-in.
TEST_F(ReverseClapTest, MadeFromTheVariantsAndTheSoundStream) {
    loop.tracks[1].notes[2].vel = 66;  // step 20
    int made = 0;
    for (std::uint64_t seed = 1; seed <= 40; ++seed) {
        Loop l = loop;
        l.seed = seed;
        const std::uint64_t base = loopSeed(l);
        const std::uint32_t a = reverseClapVariant(world.style, base, "A");
        const std::uint32_t b = reverseClapVariant(world.style, base, "B");
        // Gain first, lead-in second: both come from one stream, so swapping the two draws would
        // change both values.
        Rng sound(deriveStreamSeed(base, "wp5:revclap:sound"));
        const double g = 30.0 + sound.uniform() * 15.0;
        // The closed hat plays two steps before each backbeat, yet the full draw is expected, so
        // hats do not shorten the lead-in.
        const double leadIn = triangular(sound, 0.25, 0.75);  // a kick a beat before: room enough
        forwardReverseHats(world.ctx(), l, nullptr);
        const Track* reverse = findTrack(l, "reverse_clap");
        // One variant other than 0 is enough for a part. With A at 0 and B not, the part exists
        // without notes and carries its hits in phrase alone.
        if (a == 0 && b == 0) {
            EXPECT_EQ(reverse, nullptr) << seed;
            continue;
        }
        ++made;
        ASSERT_NE(reverse, nullptr) << seed;
        EXPECT_EQ(reverse->role, RoleReverseClap);
        EXPECT_EQ(reverse->rhythm, "reverse_clap");
        EXPECT_EQ(reverse->sample, "clap_1");
        EXPECT_EQ(reverse->group, "Clap_Main");
        EXPECT_EQ(reverse->parent, "clap");
        EXPECT_FLOAT_EQ(reverse->pan, -0.3f);
        // The draw is a percentage of the clap's gain, kept to two decimals: g = 37.5 gives 37.5 x
        // 80 = 3000, then 30.0.
        EXPECT_FLOAT_EQ(reverse->gain_pct, static_cast<float>(std::round(g * 80.0) / 100.0));
        EXPECT_FLOAT_EQ(reverse->rev_beats, static_cast<float>(std::round(leadIn * 1000.0) / 1000.0));
        EXPECT_EQ(reverse->phrase, static_cast<int>(b));
        std::vector<int> steps;
        // A variant is a set of bits over the four backbeats. Variant 5 is binary 0101, the first
        // and third; variant 8 is the fourth alone.
        for (int i = 0; i < 4; ++i)
            if (a & (1u << i)) steps.push_back(kBackbeatSteps[i]);
        EXPECT_EQ(stepsOf(reverse->notes), steps);
        // The velocity is copied from the clap's hit on the same step, hence the 66 set on step 20
        // above.
        for (const Note& n : reverse->notes) EXPECT_EQ(n.vel, n.step == 20 ? 66 : 100);
    }
    // Seeds without a part skip the checks, so this makes sure that enough seeds reached them. At
    // 60 % for each variant about 84 % of seeds should.
    EXPECT_GT(made, 5);
}

// A clap that is muted, on the kick or of the 4x4 group is passed over in favour of the next. One
// that merely lacks a backbeat still counts as the first, and then nothing is made, although the
// second clap would do.
TEST_F(ReverseClapTest, OnlyTheFirstEligibleClapCounts) {
    world.style.wp5.reverseClapChancePct = 100.0;
    struct Case {
        const char* what;
        std::function<void(Track&)> change;
        bool made;
    } cases[] = {
        {"lacks step 12", [](Track& c) { c.notes.erase(c.notes.begin() + 1); }, false},
        {"on the kick: the next clap leads", [](Track& c) { c.rhythm = "on_kick"; }, true},
        {"4x4 group: the next clap leads", [](Track& c) { c.group = "Clap_4x4_EDM"; }, true},
        {"muted: the next clap leads", [](Track& c) { c.mute = true; }, true},
    };
    for (const Case& c : cases) {
        Loop l = loop;
        c.change(l.tracks[1]);
        // The second clap has the four backbeats, so the outcome depends on the change to the
        // first clap alone.
        Track second = partWithHits("clap2", RoleClap, {4, 12, 20, 28});
        l.tracks.push_back(second);
        forwardReverseHats(world.ctx(), l, nullptr);
        const Track* reverse = findTrack(l, "reverse_clap");
        EXPECT_EQ(reverse != nullptr, c.made) << c.what;
        if (reverse != nullptr) {
            EXPECT_EQ(reverse->parent, "clap2") << c.what;
        }
    }
}

TEST_F(ReverseClapTest, RoomBeforeTheBackbeatLimitsTheLeadIn) {
    world.style.wp5.reverseClapChancePct = 100.0;
    // A kick one step before each backbeat leaves a gap of a quarter of a beat. The expected
    // lead-in of 0.125 beats is half of that gap, below the 0.25 at which the draw starts.
    loop.tracks[0].notes = {Note(3, 100, false, 0.0f), Note(11, 100, false, 0.0f), Note(19, 100, false, 0.0f),
                            Note(27, 100, false, 0.0f)};
    Loop slow = loop;
    forwardReverseHats(world.ctx(), slow, nullptr);
    ASSERT_NE(findTrack(slow, "reverse_clap"), nullptr);
    EXPECT_FLOAT_EQ(findTrack(slow, "reverse_clap")->rev_beats, 0.125f);  // 62.5 ms at 120 BPM

    Loop fast = loop;
    // A beat lasts 150 ms at this tempo, a step 37.5 ms, and half of it is the 18.75 ms. The part
    // is then left out altogether, not made with a shorter lead-in.
    fast.bpm = 400.0f;  // 18.75 ms: too short
    forwardReverseHats(world.ctx(), fast, nullptr);
    EXPECT_EQ(findTrack(fast, "reverse_clap"), nullptr);

    Loop onePerLoop = loop;  // only the clap itself: a hit on the backbeat counts a loop earlier
    onePerLoop.tracks[0].notes.clear();
    // The nearest hit before step 12 is step 4, two beats away. Before step 4 it is step 12 of the
    // round before, 24 steps away. Neither limits the lead-in.
    onePerLoop.tracks[1].notes = {Note(4, 100, false, 0.0f), Note(12, 100, false, 0.0f)};
    forwardReverseHats(world.ctx(), onePerLoop, nullptr);
    const Track* reverse = findTrack(onePerLoop, "reverse_clap");
    ASSERT_NE(reverse, nullptr);
    // With room enough the lead-in stays within the limits of its draw.
    EXPECT_GE(reverse->rev_beats, 0.25f);
    EXPECT_LE(reverse->rev_beats, 0.75f);
}

// ---------------------------------------------------------------------------------------------
// Forward/reverse hat pair

TEST_F(FrHatsTest, PairRewritesTheHatAndAddsTheReverseHat) {
    loop.rules_version = 7;  // no kit mode
    // A second pattern made for the old rhythm would no longer fit the rewritten hat, so the flag
    // must be cleared.
    loop.tracks[2].has_b = true;
    run();
    // Seed 7: the pair stream's mask draws give staggered gaps with one more forward slot (14)
    // cleared; draw 2 is below 0.5 (timing 0.8); draw 4 makes a = 3 + 3 u = 5.62 dB, so the
    // reverse level is 90 x 10^(-a/20) = 58.1; the drop stream drops slot 9 (bit 1).
    ASSERT_EQ(trackIds(loop), (std::vector<std::string>{"kick", "clap", "closed_hat", "reverse_hat"}));
    const Track& forward = *find("closed_hat");
    const Track& reverse = *find("reverse_hat");
    // The forward hat sits on even steps and the reverse hat on odd ones, so the two do not meet
    // on a step.
    EXPECT_EQ(stepsOf(forward.notes), (std::vector<int>{0, 2, 4, 6, 8, 10, 12, 16, 18, 20, 22, 24, 26, 28, 30}));
    // The accent alternates from slot to slot, a slot being two steps: step 4 is slot 2 and gets
    // 96, step 6 is slot 3 and gets 104.
    for (const Note& n : forward.notes) EXPECT_EQ(n.vel, (n.step / 2) % 2 == 0 ? 96 : 104);
    EXPECT_EQ(forward.rhythm, "fr_pair_staggered+acc");
    EXPECT_FALSE(forward.has_b);
    // Slot s of the reverse hat is step 2s + 1, so these are slots 1, 4, 5, 8, 9, 11 and 12.
    EXPECT_EQ(stepsOf(reverse.notes), (std::vector<int>{3, 9, 11, 17, 19, 23, 25}));
    for (const Note& n : reverse.notes) EXPECT_EQ(n.vel, 100);
    EXPECT_EQ(reverse.role, RoleReverseHat);
    EXPECT_EQ(reverse.group, "Hat_Closed_Basic");
    EXPECT_EQ(reverse.category, "CLOSED_HAT");
    EXPECT_EQ(reverse.sample, "hat_a");
    EXPECT_EQ(reverse.rhythm, forward.rhythm);
    EXPECT_EQ(reverse.parent, "closed_hat");
    EXPECT_FLOAT_EQ(reverse.pan, 0.2f);
    EXPECT_FLOAT_EQ(reverse.rev_phase, 0.8f);
    // The sounding length of the forward hat's file, here the 40 ms of hat_a.
    EXPECT_FLOAT_EQ(reverse.rev_fwd_ms, 40.0f);
    EXPECT_FLOAT_EQ(reverse.gain_pct, 58.1f);
    EXPECT_FALSE(reverse.pair_level);
    // Bit 1 means slot 9, which is step 19. That hit is still among the notes above: phrase marks
    // the drop and the notes stay whole.
    EXPECT_EQ(reverse.phrase, 2);
}

// Runs at version 7, without kit mode, so the forward hat keeps its place and the pair stream its
// order of draws.
TEST_F(FrHatsTest, DropsOfTheFourthBarTakeOneOrTwoReverseHits) {
    // Seeds 1..60: one drop when the pair stream's draw 5 is below 0.7, else up to two, each the
    // drop stream's next() mod the bar-2 reverse slots left (bit k: slot 8 + k).
    const int drops[] = {4,  32, 24, 8,  8,  32, 2,   2,  16, 33, 36,  32, 6,  2,  64, 2,  136, 4,  160, 1,
                         3,  1,  48, 1,  32, 2,  32,  128, 8,  24, 8,   18, 8,  16, 16, 32, 2,   160, 4,  48,
                         24, 8,  9,  12, 8,  16, 129, 16, 48, 128, 8,   32, 10, 4,  1,  16, 8,   2,   4,  4};
    for (std::uint64_t seed = 1; seed <= 60; ++seed) {
        Loop l = loop;
        l.seed = seed;
        l.rules_version = 7;
        forwardReverseHats(world.ctx(), l, nullptr);
        // The value is a set of bits, not a count: 36 is 4 + 32, bits 2 and 5, so slots 10 and 13
        // are dropped; 4 alone drops slot 10.
        EXPECT_EQ(findTrack(l, "reverse_hat")->phrase, drops[seed - 1]) << seed;
    }
}

// Tries the chance first, then two things that prevent a pair even when the chance is certain: a
// first closed hat with locked notes, and a catalog without basic closed hats.
TEST_F(FrHatsTest, PairChanceAndBlockers) {
    world.style.wp5.frHatsPct = 50.0;
    // Seeds 1..30 whose pair stream's first draw is below 0.5.
    const std::set<std::uint64_t> pairs{1, 2, 6, 7, 11, 12, 14, 16, 17, 19, 20, 21, 23, 24, 28};
    for (std::uint64_t seed = 1; seed <= 30; ++seed) {
        Loop l = loop;
        l.seed = seed;
        const bool pair = pairs.count(seed) != 0;
        forwardReverseHats(world.ctx(), l, nullptr);
        EXPECT_EQ(findTrack(l, "reverse_hat") != nullptr, pair) << seed;
    }
    world.style.wp5.frHatsPct = 100.0;
    Loop locked = loop;
    locked.tracks[2].lock_midi = true;
    // An unlocked second closed hat is on offer, but the pass does not turn to it when the first
    // one is locked.
    locked.tracks.push_back(partWithHits("closed_hat2", RoleClosedHat, {2, 6}));
    forwardReverseHats(world.ctx(), locked, nullptr);
    EXPECT_FALSE(hasRole(locked, RoleReverseHat));

    Loop noBasic = loop;
    // This empties the bank in the shared world, so a check that needs basic hats must come before
    // it.
    std::erase_if(world.catalog.entries, [](const Sample& s) { return s.group == "Hat_Closed_Basic"; });
    forwardReverseHats(world.ctx(), noBasic, nullptr);
    EXPECT_FALSE(hasRole(noBasic, RoleReverseHat));
}

TEST_F(FrHatsTest, FastTempoLeavesRoomOnlyForTheLateTiming) {
    // Seeds 1..20 whose pair stream's draw 2 is below 0.5: timing 0.8.
    const std::set<std::uint64_t> lateSeeds{1, 2, 3, 5, 7, 10, 13, 14, 15, 16, 17, 19};
    for (float bpm : {300.0f, 310.0f}) {
        for (std::uint64_t seed = 1; seed <= 20; ++seed) {
            Loop l = loop;
            l.seed = seed;
            l.bpm = bpm;
            const bool late = lateSeeds.count(seed) != 0;
            // Worked through: a step lasts 50 ms at 300 BPM, which gives 50 - 31 = 19 ms, enough.
            // At 310 BPM it lasts 48.4 ms, which gives 17.4 ms, too little, so the pair is made
            // for the late seeds alone.
            forwardReverseHats(world.ctx(), l, nullptr);
            // Straight timing needs 2 x step x 0.5 - 31 >= 18 ms: up to 306.1 BPM.
            EXPECT_EQ(hasRole(l, RoleReverseHat), late || bpm < 306.0f) << bpm << " " << seed;
        }
    }
}

TEST_F(FrHatsTest, ReverseHatOfAnotherFileHasASimilarLength) {
    // hat_a lasts 40 ms: 28..52 ms takes hat_b (45) and hat_e (30), not hat_c (60); the pair
    // stream's next() mod 2 after the mask draws picks, for seeds 1..20:
    const char* const similar[] = {"hat_b", "hat_e", "hat_b", "hat_e", "hat_e", "hat_e", "hat_b",
                                   "hat_e", "hat_b", "hat_b", "hat_e", "hat_e", "hat_e", "hat_b",
                                   "hat_e", "hat_b", "hat_b", "hat_b", "hat_b", "hat_b"};
    // At 0 the reverse hat has to be another file than the forward hat. The length window is 0.7
    // to 1.3 times the forward hat's length.
    world.rules.wp5.sameFilePct = 0.0;
    loop.rules_version = 7;
    for (std::uint64_t seed = 1; seed <= 20; ++seed) {
        Loop l = loop;
        l.seed = seed;
        forwardReverseHats(world.ctx(), l, nullptr);
        EXPECT_EQ(findTrack(l, "reverse_hat")->sample, similar[seed - 1]) << seed;
    }
}

// The order of the two steps matters. heavy_1 lasts 90 ms, so a window taken from it would be 63
// to 117 ms and no basic hat would fit; taken after the move it follows the new 60 ms hat.
TEST_F(FrHatsTest, ForwardHatMovesToTheBasicBankBeforeTheLengthPick) {
    world.rules.wp5.sameFilePct = 0.0;
    loop.rules_version = 7;
    loop.tracks[2].group = "Hat_Closed_Heavy";
    loop.tracks[2].sample = "heavy_1";
    // Seed 7: after the mask draws the pair stream's next() mod 4 takes hat_c (60 ms) of hat_a,
    // hat_b, hat_c, hat_e; of 42..78 ms only hat_b (45) is another file, so it is the reverse sound.
    const std::string regrouped = "hat_c";
    const std::string reverseSample = "hat_b";
    run();
    EXPECT_EQ(find("closed_hat")->sample, regrouped);
    EXPECT_EQ(find("closed_hat")->group, "Hat_Closed_Basic");
    // The category has to follow the group when the hat changes bank.
    EXPECT_EQ(find("closed_hat")->category, "CLOSED_HAT");
    EXPECT_EQ(find("reverse_hat")->sample, reverseSample);
}

// Every pairing case: which hat is the forward hat, whether it is rewritten, how loud the
// reverse hat is.
TEST_F(FrHatsTest, PairingCases) {
    // One row for each situation, with six seeds in each. The rows fix which hat is the parent,
    // and the seeds fix the levels.
    struct Case {
        const char* what;
        int rulesVersion;
        const char* style;
        int livePct;
        int pairingPct;
        const char* hatGroup;
        int disco;  // -1: drawn from "p27:frhats:disco" below 0.5
        // A soft pair leaves the forward hat's rhythm as it was outside kit mode; in kit mode the
        // hat is rewritten regardless.
        bool soft;
        // Seeds 1..6: whether the pairing adds a new forward hat, and the reverse and forward
        // levels (a = 3 + 3 u of the pair stream's draw 4; kit level 0.8, layer -3 dB), worked
        // out with SplitMix64 and the level rules.
        struct Seed {
            std::uint64_t seed;
            // Whether a closed_hat2 is added as the forward hat, leaving the loop's own hat alone.
            bool disco;
            // Seed 1 of tech_house shows the steps: 57.5 without kit mode, 57.5 x 0.8 = 46.0 with
            // it, and 3 dB less, 32.6, when the pair is a layer. The forward hat goes from 90 to
            // 72 and 51.0 in the same way.
            float reverseGain;
            float forwardGain;
        } seeds[6];
    } cases[] = {
        {"no kit mode", 7, "tech_house", -1, 0, "Hat_Closed_Basic", 0, false, {{1, false, 57.5f, 90.0f}, {2, false, 49.6f, 90.0f}, {3, false, 49.4f, 90.0f}, {4, false, 58.4f, 90.0f}, {5, false, 53.8f, 90.0f}, {6, false, 55.5f, 90.0f}}},
        {"no kit mode, funk", 7, "funk", -1, 0, "Hat_Closed_Basic", 0, true, {{1, false, 43.9f, 90.0f}, {2, false, 43.5f, 90.0f}, {3, false, 37.5f, 90.0f}, {4, false, 38.6f, 90.0f}, {5, false, 39.7f, 90.0f}, {6, false, 40.0f, 90.0f}}},
        {"kit mode without a kit, house", 8, "tech_house", -1, 0, "Hat_Closed_Basic", 0, false, {{1, false, 46.0f, 72.0f}, {2, false, 39.7f, 72.0f}, {3, false, 39.5f, 72.0f}, {4, false, 46.7f, 72.0f}, {5, false, 43.1f, 72.0f}, {6, false, 44.4f, 72.0f}}},
        {"kit mode without a kit, funk", 8, "funk", -1, 0, "Hat_Closed_Basic", 1, true, {{1, true, 35.1f, 51.0f}, {2, true, 34.8f, 51.0f}, {3, true, 30.0f, 51.0f}, {4, true, 30.9f, 51.0f}, {5, true, 31.7f, 51.0f}, {6, true, 32.0f, 51.0f}}},
        {"kit mode without a kit, disco", 8, "disco", -1, 0, "Hat_Closed_Basic", -1, false, {{1, true, 28.6f, 51.0f}, {2, true, 34.3f, 51.0f}, {3, true, 28.6f, 51.0f}, {4, false, 36.5f, 72.0f}, {5, true, 28.1f, 51.0f}, {6, true, 35.6f, 51.0f}}},
        {"kit mode without a kit, acoustic disco", 8, "disco", -1, 0, "Hat_Closed_Acoustic", 1, true, {{1, true, 28.6f, 51.0f}, {2, true, 34.3f, 51.0f}, {3, true, 28.6f, 51.0f}, {4, true, 25.8f, 51.0f}, {5, true, 28.1f, 51.0f}, {6, true, 35.6f, 51.0f}}},
        {"live kit", 8, "tech_house", 100, 0, "Hat_Closed_Basic", 1, true, {{1, true, 32.6f, 51.0f}, {2, true, 28.1f, 51.0f}, {3, true, 28.0f, 51.0f}, {4, true, 33.1f, 51.0f}, {5, true, 30.5f, 51.0f}, {6, true, 31.4f, 51.0f}}},
        {"synthetic kit, no pairing", 8, "tech_house", 0, 0, "Hat_Closed_Basic", 0, false, {{1, false, 46.0f, 72.0f}, {2, false, 39.7f, 72.0f}, {3, false, 39.5f, 72.0f}, {4, false, 46.7f, 72.0f}, {5, false, 43.1f, 72.0f}, {6, false, 44.4f, 72.0f}}},
        {"synthetic kit, always pairing", 8, "tech_house", 0, 100, "Hat_Closed_Basic", 1, true, {{1, true, 32.6f, 51.0f}, {2, true, 28.1f, 51.0f}, {3, true, 28.0f, 51.0f}, {4, true, 33.1f, 51.0f}, {5, true, 30.5f, 51.0f}, {6, true, 31.4f, 51.0f}}},
    };
    // An independent hat would also be named closed_hat2. With its chance at 0 that id can mean
    // nothing but a new forward hat here.
    world.rules.p27.independentHatPct = 0.0;
    for (const Case& c : cases) {
        world.style.id = c.style;
        world.style.p27.kitLivePct = c.livePct;
        world.style.p27.kitDiscoPct = c.pairingPct;
        for (const auto& row : c.seeds) {
            const std::uint64_t seed = row.seed;
            Loop l = loop;
            // The genre takes part in the loop seed, which is why the same seed number has other
            // levels under another style.
            l.genre = c.style;
            l.seed = seed;
            l.rules_version = c.rulesVersion;
            l.tracks[2].group = c.hatGroup;
            // A copy, because the pass may rewrite this part or add parts, which can move the list
            // in memory.
            const Track hat = l.tracks[2];
            const bool disco = row.disco;
            // Where the case fixes the outcome, the six table rows must agree with it; this guards
            // the table, not the pass.
            if (c.disco >= 0) {
                EXPECT_EQ(disco, c.disco == 1);
            }
            const bool soft = c.disco < 0 ? disco : c.soft;
            const bool kit = c.rulesVersion >= 8;
            // The one case left without a rewrite is a soft pair outside kit mode, the funk row at
            // version 7.
            const bool rewrite = !soft || kit;
            forwardReverseHats(world.ctx(), l, nullptr);
            SCOPED_TRACE(std::string(c.what) + " seed " + std::to_string(seed));

            const Track* reverse = findTrack(l, "reverse_hat");
            ASSERT_NE(reverse, nullptr);
            const std::string forwardId = disco ? "closed_hat2" : "closed_hat";
            EXPECT_EQ(reverse->parent, forwardId);
            const Track* forward = findTrack(l, forwardId);
            ASSERT_NE(forward, nullptr);
            if (disco) {
                // The new forward hat is appended first and its reverse hat after it, so the two
                // end the list in this order.
                EXPECT_EQ(trackIds(l).back(), "reverse_hat");
                EXPECT_EQ(l.tracks[l.tracks.size() - 2].id, "closed_hat2");
                EXPECT_EQ(stepsOf(findTrack(l, "closed_hat")->notes), stepsOf(hat.notes));  // left as it was
            }
            EXPECT_EQ(forward->rhythm != hat.rhythm, rewrite);
            // Looked up from the sound the forward hat ended up with, as the pass may have given
            // it another file.
            const double forwardMs =
                world.catalog.entries[static_cast<std::size_t>(world.catalog.indexOf(forward->sample))].active_ms;
            // A hat that was not rewritten passes no length on, and 0 stands for that.
            EXPECT_FLOAT_EQ(reverse->rev_fwd_ms, rewrite ? static_cast<float>(forwardMs) : 0.0f);
            EXPECT_FLOAT_EQ(reverse->gain_pct, row.reverseGain);
            EXPECT_FLOAT_EQ(forward->gain_pct, row.forwardGain);
            EXPECT_EQ(reverse->pair_level, kit);
            EXPECT_EQ(forward->pair_level, kit);
        }
    }
}

// The new forward hat is modelled on the loop's own hat, so locks, mute, counters, layer and
// length set there must not come along with it.
TEST_F(FrHatsTest, NewForwardHatStartsAfresh) {
    world.style.p27.kitLivePct = 100;  // live kit: a new forward hat beside the loop's own
    Track& hat = loop.tracks[2];
    // Unlike the note lock in PairChanceAndBlockers, a sample lock and a mute do not prevent the
    // pair here.
    hat.lock_sample = true;
    hat.mute = true;
    hat.midi_gen = 3;
    hat.sample_gen = 2;
    hat.layer = "hat_b";
    hat.length_steps = 8;
    hat.pump.on = true;
    // The search for a free id looks at ids and not at roles, so an open hat holding closed_hat2
    // pushes the new part on to closed_hat3. The reference hat must not be used after this call,
    // since the list may have moved.
    loop.tracks.push_back(partWithHits("closed_hat2", RoleOpenHat, {}));  // the id is taken
    run();
    const Track* added = find("closed_hat3");
    ASSERT_NE(added, nullptr);
    EXPECT_FALSE(added->lock_sample);
    EXPECT_FALSE(added->mute);
    EXPECT_TRUE(added->pair_level);  // kit mode levels the pair
    EXPECT_EQ(added->midi_gen, 0);
    EXPECT_EQ(added->sample_gen, 0);
    EXPECT_TRUE(added->layer.empty());
    EXPECT_EQ(added->length_steps, 0);
    EXPECT_EQ(find("reverse_hat")->parent, "closed_hat3");
    EXPECT_TRUE(find("closed_hat")->lock_sample);
}

TEST_F(FrHatsTest, IndependentHatStaysBesideThePairInKitMode) {
    world.style.p27.kitLivePct = -1;  // kit mode without a kit: no new forward hat
    world.rules.p27.independentHatPct = 100.0;
    // Another basic hat for the forward hat: the loop's own hat stays as a part of its own.
    Rng fwd = loopStream(loop, "p27:frhats:fwd");
    // The pick excludes the hat's own file, and is made before the run because it needs nothing
    // that the pass changes.
    const std::string other = pickSample(world.ctx(), fwd, "Hat_Closed_Basic", "hat_a");
    run();
    // The forward hat keeps the id closed_hat and takes the new file, while the loop's own hat
    // moves to the end under a new id with its old file and rhythm.
    EXPECT_EQ(trackIds(loop), (std::vector<std::string>{"kick", "clap", "closed_hat", "reverse_hat", "closed_hat2"}));
    EXPECT_EQ(find("closed_hat")->sample, other);
    EXPECT_EQ(find("closed_hat2")->sample, "hat_a");
    EXPECT_EQ(find("closed_hat2")->rhythm, "eighths");
    // The independent hat keeps its full 90; the kit level of 0.8 applies to the pair.
    EXPECT_FLOAT_EQ(find("closed_hat2")->gain_pct, 90.0f);

    // Only one basic hat: the forward hat keeps the file and no independent hat is added.
    std::erase_if(world.catalog.entries, [](const Sample& s) { return s.group == "Hat_Closed_Basic" && s.id != "hat_a"; });
    Loop single = kmtest::packLoop(world);
    forwardReverseHats(world.ctx(), single, nullptr);
    EXPECT_EQ(trackIds(single), (std::vector<std::string>{"kick", "clap", "closed_hat", "reverse_hat"}));

    // The chance of an independent hat failing: none either.
    world.rules.p27.independentHatPct = 0.0;
    // A second file is available again, so it is the failed chance and not the lack of sounds that
    // keeps the independent hat away.
    world.addSound("hat_b", "Hat_Closed_Basic", 45.0);
    Loop chance = kmtest::packLoop(world);
    forwardReverseHats(world.ctx(), chance, nullptr);
    EXPECT_EQ(findTrack(chance, "closed_hat2"), nullptr);
    EXPECT_EQ(findTrack(chance, "closed_hat")->sample, "hat_a");
}

// ---------------------------------------------------------------------------------------------
// PUMP

TEST_F(FrHatsTest, PumpDefaultsAndLockedSettingsOfThePreviousLoop) {
    world.style.wp5.frHatsPct = 0.0;
    world.style.wp5.sidechainMode = "beat";
    world.style.wp5.roles["closed_hat"] = {100.0, 60.0, 60.0};
    world.style.wp5.roles["non_backbeat_snare"] = {100.0, 30.0, 30.0};
    Loop previous = loop;
    // The lock is set in the previous loop alone, so the clap gets the whole setting from there,
    // lock included.
    previous.tracks[1].pump.lock = true;
    previous.tracks[1].pump.amount = 12.0f;
    Track snap = partWithHits("snap", RoleSnap, {6});
    snap.pump.lock = true;
    snap.pump.amount = 5.0f;
    loop.tracks.push_back(snap);
    Track previousSnap = partWithHits("snap", RoleSnare, {6});  // same id, another role
    previousSnap.pump.lock = true;
    previous.tracks.push_back(previousSnap);
    run(&previous);
    EXPECT_EQ(loop.tracks[1].pump, previous.tracks[1].pump);
    EXPECT_EQ(loop.tracks[2].pump, partPump(world.ctx(), loop, loop.tracks[2], loopSeed(loop)));
    // The two limits of the entry are equal, which leaves the draw one possible amount.
    EXPECT_EQ(loop.tracks[2].pump.amount, 60.0f);
    EXPECT_FLOAT_EQ(loop.tracks[3].pump.amount, 5.0f);  // locked, no match: its own
    // The kick ends with the plain default settings, in contrast to the hat.
    EXPECT_EQ(loop.tracks[0].pump, PumpSettings{});
}

TEST_F(FrHatsTest, PairSharesOnePumpSettingInKitMode) {
    world.style.wp5.sidechainMode = "beat";
    world.style.wp5.roles["closed_hat"] = {100.0, 60.0, 60.0};
    world.rules.p27.frAmountMin = 50.0;
    world.rules.p27.frAmountMax = 100.0;
    // Both ends are possible: there are 51 whole numbers from 50 to 100, and a draw of 101 gives
    // 101 mod 51 = 50, so 100.
    const std::uint64_t amount = 50 + loopStream(loop, "p27:frpair:amount").next() % 51;
    // Taken before the run, as the later cases need a loop that has no pair yet.
    Loop open = loop;
    run();
    const PumpSettings& reverse = find("reverse_hat")->pump;
    EXPECT_EQ(reverse, find("closed_hat")->pump);
    EXPECT_TRUE(reverse.on && reverse.pair);
    EXPECT_EQ(reverse.shape, 1);
    EXPECT_EQ(reverse.amount, static_cast<float>(amount));
    // Amount and shape belong to the pair, while curve and release are those the closed hat would
    // get by default.
    const PumpSettings hatDefaults = partPump(world.ctx(), loop, *find("closed_hat"), loopSeed(loop));
    EXPECT_EQ(reverse.curve, hatDefaults.curve);
    EXPECT_EQ(reverse.release, hatDefaults.release);

    // No "closed_hat" entry: a smooth third of a beat.
    world.style.wp5.roles.clear();
    Loop plain = open;
    forwardReverseHats(world.ctx(), plain, nullptr);
    EXPECT_EQ(findTrack(plain, "reverse_hat")->pump.curve, kCurveSmooth);
    EXPECT_FLOAT_EQ(findTrack(plain, "reverse_hat")->pump.release, 1.0f / 3.0f);

    // A locked forward hat lends its settings to the reverse hat.
    Loop locked = open;
    locked.tracks[2].pump.lock = true;
    locked.tracks[2].pump.amount = 17.0f;
    locked.tracks[2].pump.on = true;
    forwardReverseHats(world.ctx(), locked, nullptr);
    const PumpSettings& lent = findTrack(locked, "reverse_hat")->pump;
    EXPECT_FLOAT_EQ(lent.amount, 17.0f);
    // The amount is lent but not the lock: the reverse hat stays free to change, while the forward
    // hat keeps its own lock.
    EXPECT_FALSE(lent.lock);
    EXPECT_TRUE(lent.pair);
    EXPECT_TRUE(findTrack(locked, "closed_hat")->pump.lock);

    // A locked reverse hat (kept from before) lends its settings to its forward hat.
    Loop kept = open;
    Track lockedReverse = partWithHits("reverse_hat", RoleReverseHat, {1, 5});
    // Two separate locks are needed: this one keeps the part from being removed at the start of
    // the pass, and the one inside pump protects its settings.
    lockedReverse.lock_midi = true;
    // The parent names the forward hat that takes over the settings, since no new pair is made
    // while this reverse hat is there.
    lockedReverse.parent = "closed_hat";
    lockedReverse.rev_fwd_ms = 40.0f;
    lockedReverse.pump.lock = true;
    lockedReverse.pump.on = true;
    lockedReverse.pump.amount = 23.0f;
    kept.tracks.push_back(lockedReverse);
    forwardReverseHats(world.ctx(), kept, nullptr);
    const PumpSettings& given = findTrack(kept, "closed_hat")->pump;
    EXPECT_FLOAT_EQ(given.amount, 23.0f);
    EXPECT_FALSE(given.lock);
    EXPECT_TRUE(given.pair);
    EXPECT_TRUE(findTrack(kept, "reverse_hat")->pump.lock);

    // Outside kit mode the reverse hat gets a default of its own: no role entry, off.
    Loop noKit = open;
    noKit.rules_version = 7;
    forwardReverseHats(world.ctx(), noKit, nullptr);
    EXPECT_FALSE(findTrack(noKit, "reverse_hat")->pump.on);
}

}  // namespace
}  // namespace km
