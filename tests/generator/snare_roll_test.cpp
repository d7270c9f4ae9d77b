/*
 * Checks the pass that adds one "snare_roll" part to a loop, and the helpers that choose, replace
 * and hide it. The style gives weighted banks and a chance, the catalog gives the sounds with
 * their lengths, and the loop's tempo limits how long a sound may be. The new part has no hits yet
 * and copies gain and pan from the backbeat part. Draws come from tagged streams of the loop or
 * from an Rng passed in, so an expected sound or seed list holds only for the same draws.
 */
#include "generator/snare_roll.h"

#include <functional>
#include <set>

#include <gtest/gtest.h>

#include "generator/weighted_pick.h"
#include "support/pack_world.h"

namespace km {
namespace {

using kmtest::partWithHits;

class SnareRollTest : public ::testing::Test {
protected:
    SnareRollTest() {
        world.style.p27.rollBanks = {{"Snare_Roll_A", 60.0}, {"Snare_Roll_B", 40.0}};
        world.style.p27.rollPct = 100.0;
        world.addSound("roll_a2", "Snare_Roll_A", 120.0);
        world.addSound("roll_a1", "Snare_Roll_A", 90.0);
        world.addSound("roll_b1", "Snare_Roll_B", 200.0);
        loop = kmtest::packLoop(world);
        // tracks[1] is the loop's backbeat part; the gain and pan given here are the values the
        // roll part must take over.
        loop.tracks[1].gain_pct = 80.0f;
        loop.tracks[1].pan = -0.25f;
    }

    // Looks the part up anew at each call, since adding a track can move the others and leave an
    // older pointer dangling. It gives null until a roll has been added.
    Track* roll() { return findTrack(loop, "snare_roll"); }

    kmtest::PackWorld world;
    Loop loop;
};

TEST_F(SnareRollTest, PassAddsTheRollPartWithTheBackbeatsLevel) {
    // Pools at 120 BPM (limit 250 ms): A {roll_a1, roll_a2}, B {roll_b1}. The first draw of
    // "p27:roll" (tech_house, seed 7) is 0.990, past A's 60 of 100: bank B.

    const std::size_t before = loop.tracks.size();
    snareRollPass(world.ctx(), loop);
    ASSERT_EQ(loop.tracks.size(), before + 1);
    const Track& added = loop.tracks.back();
    EXPECT_EQ(added.id, "snare_roll");
    EXPECT_EQ(added.role, RoleSnareFill);
    EXPECT_EQ(added.category, "SNARE");
    EXPECT_EQ(added.rhythm, "snare_roll");
    EXPECT_EQ(added.group, "Snare_Roll_B");
    EXPECT_EQ(added.sample, "roll_b1");
    EXPECT_TRUE(added.notes.empty());
    EXPECT_FLOAT_EQ(added.gain_pct, 80.0f);
    EXPECT_FLOAT_EQ(added.pan, -0.25f);
    EXPECT_TRUE(isSnareRollPart(loop, added));

    snareRollPass(world.ctx(), loop);  // at most once
    EXPECT_EQ(loop.tracks.size(), before + 1);
}

TEST_F(SnareRollTest, BackbeatPartIsTheFirstUnmutedSnareClapOrRim) {
    loop.tracks.push_back(partWithHits("snare", RoleSnare, {4}));
    loop.tracks.back().gain_pct = 60.0f;
    loop.tracks.back().mute = true;
    loop.tracks.push_back(partWithHits("rim", RoleRim, {4}));
    loop.tracks.back().gain_pct = 40.0f;
    loop.tracks.back().pan = 0.5f;
    // The three backbeat parts have gains 80, 60 and 40, so the copied gain tells which one was
    // used. With this one and the snare muted, it has to be the rim's 40.
    loop.tracks[1].mute = true;
    addSnareRoll(world.ctx(), loop);
    ASSERT_NE(roll(), nullptr);
    EXPECT_FLOAT_EQ(roll()->gain_pct, 40.0f);
    EXPECT_FLOAT_EQ(roll()->pan, 0.5f);

    Loop noBackbeat = kmtest::packLoop(world);
    noBackbeat.tracks[1].mute = true;
    addSnareRoll(world.ctx(), noBackbeat);
    EXPECT_EQ(findTrack(noBackbeat, "snare_roll"), nullptr);
}

TEST_F(SnareRollTest, ChanceBelowHundredDrawsOnce) {
    world.style.p27.rollPct = 30.0;
    // Seeds 1..60 of tech_house whose stream "p1129:roll:pct" draws below 0.3, worked out with
    // SplitMix64.
    const std::set<std::uint64_t> rolls{2, 4, 6, 8, 20, 21, 25, 26, 27, 28, 38, 43, 46, 49, 51, 60};
    for (std::uint64_t seed = 1; seed <= 60; ++seed) {
        Loop l = kmtest::packLoop(world);
        l.seed = seed;
        addSnareRoll(world.ctx(), l);
        EXPECT_EQ(findTrack(l, "snare_roll") != nullptr, rolls.count(seed) != 0) << seed;
    }
}

TEST_F(SnareRollTest, ConditionsThatLeaveTheLoopAlone) {
    struct Case {
        const char* what;
        std::function<void(kmtest::PackWorld&, Loop&)> change;
    } cases[] = {
        {"rules version 7", [](kmtest::PackWorld&, Loop& l) { l.rules_version = 7; }},
        {"p27 off", [](kmtest::PackWorld& w, Loop&) { w.style.p27.on = false; }},
        {"no banks", [](kmtest::PackWorld& w, Loop&) { w.style.p27.rollBanks.clear(); }},
        {"chance 0", [](kmtest::PackWorld& w, Loop&) { w.style.p27.rollPct = 0.0; }},
        {"no roll fill", [](kmtest::PackWorld& w, Loop&) { w.style.fillWeights = {{"snare_roll", 0.0}, {"tom_run", 5.0}}; }},
        {"id taken", [](kmtest::PackWorld&, Loop& l) { l.tracks.push_back(partWithHits("snare_roll", RoleSnare, {})); }},
        {"no sound", [](kmtest::PackWorld& w, Loop&) { w.catalog.entries.clear(); }},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh world that meets the other conditions, so the one broken
        // condition explains the result and changes do not add up.
        kmtest::PackWorld w;
        w.style.p27.rollBanks = world.style.p27.rollBanks;
        w.style.p27.rollPct = 100.0;
        w.addSound("roll_a1", "Snare_Roll_A", 90.0);
        Loop l = kmtest::packLoop(w);
        c.change(w, l);
        // Counted after the change, because "id taken" adds a track itself.
        const std::size_t before = l.tracks.size();
        snareRollPass(w.ctx(), l);
        EXPECT_EQ(l.tracks.size(), before) << c.what;
    }
}

// At 140 BPM both 240 ms sounds miss the 214 ms limit, so no bank has a candidate and the shortest
// sound within the overall limit is taken without weights. long_a was added second and lies in the
// lighter bank, so neither order nor weight explains the choice, only the tie on length.
TEST_F(SnareRollTest, TooLongForTheTailButShortEnoughOverallFallsBackToTheShortest) {
    world.catalog.entries.clear();
    world.addSound("long_b", "Snare_Roll_A", 240.0);
    world.addSound("long_a", "Snare_Roll_B", 240.0);
    world.addSound("too_long", "Snare_Roll_B", 260.0);
    loop.bpm = 140.0f;  // limit: 4 x 53.6 ms = 214 ms
    Rng rng(5);
    const Rng before = rng;
    std::string group, sample;
    ASSERT_TRUE(chooseRollSound(world.ctx(), loop, rng, "", group, sample));
    EXPECT_EQ(sample, "long_a");  // equal lengths: the smaller id
    EXPECT_EQ(group, "Snare_Roll_B");
    EXPECT_EQ(rng.state, before.state);  // no draw: every pool is empty
    loop.bpm = 120.0f;                   // limit 250 ms: both go into their pools
    ASSERT_TRUE(chooseRollSound(world.ctx(), loop, rng, "", group, sample));
    EXPECT_NE(rng.state, before.state);
    // This overall limit lies below both 240 ms sounds and shuts out the fallback as well, so
    // nothing is left.
    world.rules.p27.maxActiveMs = 230.0;
    EXPECT_FALSE(chooseRollSound(world.ctx(), loop, rng, "", group, sample));
}

TEST_F(SnareRollTest, SoundsThatAreNeverChosen) {
    world.catalog.entries.clear();
    world.addSound("used", "Snare_Roll_A", 50.0);
    world.addSound("legacy", "Snare_Roll_A", 50.0).has_folder_group = true;
    world.addSound("unmeasured", "Snare_Roll_A", 50.0).frames = 0;
    Sample& other = world.addSound("other_genre", "Snare_Roll_A", 50.0);
    other.genres_only = true;
    other.genres = {"techno"};
    // At 70 ms this is the longest sound, so it cannot win by being the shortest. It is chosen
    // because the other four are barred: in use, has_folder_group set, 0 frames, or limited to
    // another genre.
    world.addSound("free", "Snare_Roll_A", 70.0);
    loop.tracks[1].sample = "used";
    for (std::uint64_t seed = 0; seed < 20; ++seed) {
        Rng rng(seed);
        std::string group, sample;
        ASSERT_TRUE(chooseRollSound(world.ctx(), loop, rng, "", group, sample));
        EXPECT_EQ(sample, "free");
    }
    Rng rng(1);
    std::string group, sample;
    // The fourth argument names a sound to leave out; with "free" gone no candidate remains, so
    // the result is false.
    EXPECT_FALSE(chooseRollSound(world.ctx(), loop, rng, "free", group, sample));
    // The roll part's own sound does not count as used by another part.
    loop.tracks[1].sample.clear();
    Track rollPart = partWithHits("snare_roll", RoleSnareFill, {});
    rollPart.sample = "used";
    loop.tracks.push_back(rollPart);
    // Both "used" and "free" are now open to the draw, so a single hit in twenty seeds is enough.
    bool sawUsed = false;
    for (std::uint64_t seed = 0; seed < 20; ++seed) {
        Rng r(seed);
        ASSERT_TRUE(chooseRollSound(world.ctx(), loop, r, "", group, sample));
        sawUsed = sawUsed || sample == "used";
    }
    EXPECT_TRUE(sawUsed);
}

TEST_F(SnareRollTest, ReplacingTheRollSoundDrawsFromANewStreamAndNeverRepeats) {
    addSnareRoll(world.ctx(), loop);
    ASSERT_NE(roll(), nullptr);
    for (int round = 1; round <= 6; ++round) {
        const std::string current = roll()->sample;
        ASSERT_TRUE(replaceRollSample(world.ctx(), loop, "snare_roll"));
        // sample_gen goes up by one with each successful replacement, which moves the next one to
        // a new stream. A refused call must leave it alone, as checked below.
        EXPECT_EQ(roll()->sample_gen, round);
        EXPECT_NE(roll()->sample, current);
    }
    // One roll sound only: nothing else fits, nothing changes.
    world.catalog.entries.clear();
    world.addSound("only", "Snare_Roll_A", 50.0);
    roll()->sample = "only";
    const int gen = roll()->sample_gen;
    EXPECT_FALSE(replaceRollSample(world.ctx(), loop, "snare_roll"));
    EXPECT_EQ(roll()->sample_gen, gen);
    EXPECT_EQ(roll()->sample, "only");
    roll()->lock_sample = true;
    world.addSound("second", "Snare_Roll_A", 50.0);
    EXPECT_FALSE(replaceRollSample(world.ctx(), loop, "snare_roll"));
    EXPECT_FALSE(replaceRollSample(world.ctx(), loop, "clap"));
    EXPECT_FALSE(replaceRollSample(world.ctx(), loop, "missing"));
}

TEST_F(SnareRollTest, EmptyRollPartsAreHidden) {
    Loop shown = loop;
    // The loop has three tracks before this, so the added roll part is index 3 and index 4 is past
    // the end.
    shown.tracks.push_back(partWithHits("snare_roll", RoleSnareFill, {}));
    Loop current = shown;
    EXPECT_TRUE(rollTrackEmpty(current, shown, 3));
    EXPECT_FALSE(rollTrackEmpty(current, shown, 4));  // beyond the shown parts
    EXPECT_FALSE(rollTrackEmpty(current, shown, 1));
    current.tracks[3].notes.emplace_back(12, 100, false, 0.0f);
    EXPECT_FALSE(rollTrackEmpty(current, shown, 3));  // the current loop fills it
    // Without a fourth track the current loop has nothing that could fill the part, so the empty
    // shown part still counts as empty.
    current.tracks.pop_back();
    EXPECT_TRUE(rollTrackEmpty(current, shown, 3));
    current.rules_version = 7;
    EXPECT_FALSE(rollTrackEmpty(current, shown, 3));
    EXPECT_FALSE(isSnareRollPart(current, shown.tracks[3]));
}

}  // namespace
}  // namespace km
