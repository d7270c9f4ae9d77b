#include "generator/forward_reverse_hats.h"

#include <bit>
#include <cmath>
#include <functional>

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

constexpr std::uint64_t kPairStreamKeyOfTest = 0x2ad2f693ff91a95full;
constexpr std::uint64_t kDropStreamKeyOfTest = 0xb0e85257889fd71cull;

Rng pairKeyedStream(const Loop& loop, std::uint64_t key) { return Rng(splitMix((loopSeed(loop) ^ key) + 0x9E3779B97F4A7C15ull)); }

// The pair stream as the pass uses it: five draws, then the masks.
struct PairReplay {
    double chance, timing, sameFile, level, drops;
    int kind = 0;
    FrMask forward{}, reverse{};
    Rng rest{0};
};

PairReplay replayPair(const Rules& rules, const Loop& loop) {
    PairReplay r;
    Rng rng = pairKeyedStream(loop, kPairStreamKeyOfTest);
    r.chance = rng.uniform();
    r.timing = rng.uniform();
    r.sameFile = rng.uniform();
    r.level = rng.uniform();
    r.drops = rng.uniform();
    r.kind = frHatMask(rules, rng, r.forward, r.reverse);
    r.rest = rng;
    return r;
}

int dropsOf(const Loop& loop, const PairReplay& r) {
    std::vector<int> list;
    for (int k = 0; k < 8; ++k)
        if (r.reverse[8 + k]) list.push_back(k);
    if (list.size() < 3) return 0;
    Rng rng = pairKeyedStream(loop, kDropStreamKeyOfTest);
    const std::size_t first = rng.next() % list.size();
    int mask = 1 << list[first];
    if (r.drops * 100.0 < 70.0) return mask;
    list.erase(list.begin() + static_cast<long>(first));
    if (list.size() >= 3) mask |= 1 << list[rng.next() % list.size()];
    return mask;
}

float levelTenth(double v) { return static_cast<float>(std::round(v * 10.0) / 10.0); }

class FrHatsTest : public ::testing::Test {
protected:
    FrHatsTest() {
        world.style.wp5.reverseClapChancePct = 0.0;
        world.style.wp5.frHatsPct = 100.0;
        world.rules.wp5.sameFilePct = 100.0;
        world.addSound("hat_a", "Hat_Closed_Basic", 40.0);
        world.addSound("hat_b", "Hat_Closed_Basic", 45.0);
        world.addSound("hat_c", "Hat_Closed_Basic", 60.0);
        world.addSound("hat_e", "Hat_Closed_Basic", 30.0);
        world.addSound("heavy_1", "Hat_Closed_Heavy", 90.0);
        world.addSound("clap_1", "Clap_Main", 150.0);
        loop = kmtest::packLoop(world);
        loop.tracks[1].sample = "clap_1";
        loop.tracks[1].group = "Clap_Main";
        loop.tracks[2].gain_pct = 90.0f;
        loop.tracks[2].pan = 0.2f;
        loop.tracks[2].rhythm = "eighths";
    }

    void run(const Loop* previous = nullptr) { forwardReverseHats(world.ctx(), loop, previous); }
    const Track* find(const std::string& id) const { return findTrack(loop, id); }

    kmtest::PackWorld world;
    Loop loop;
};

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
        EXPECT_EQ(l.tracks[2].pump, partPump(world.ctx(), l, l.tracks[2], loopSeed(l)));
    }
}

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
    Track present = partWithHits("my_reverse_clap", RoleReverseClap, {12});
    present.lock_midi = true;
    previous.tracks.insert(previous.tracks.end(), {carried, unlocked, present});
    world.style.wp5.reverseClapChancePct = 100.0;
    run(&previous);
    // No new reverse clap or pair: a part of each reverse role is there already.
    EXPECT_EQ(trackIds(loop), (std::vector<std::string>{"kick", "clap", "closed_hat", "my_reverse_clap", "old_reverse_hat"}));
    EXPECT_EQ(stepsOf(find("my_reverse_clap")->notes), std::vector<int>{4});
    EXPECT_EQ(stepsOf(find("closed_hat")->notes), (std::vector<int>{2, 6, 10, 14, 18, 22, 26, 30}));
}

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
        const bool live = loopStream(l, "p1129:kit").uniform() * 100.0 < 50.0;
        forwardReverseHats(world.ctx(), l, nullptr);
        EXPECT_EQ(l.kit, live ? "live" : "synthetic");
    }
}

// ---------------------------------------------------------------------------------------------
// Reverse clap

class ReverseClapTest : public FrHatsTest {
protected:
    ReverseClapTest() {
        world.style.wp5.frHatsPct = 0.0;
        world.style.wp5.reverseClapChancePct = 60.0;
        world.style.wp5.reverseClapWeights = {40.0, 30.0, 20.0, 10.0};
        world.rules.wp5.reverseClapGainMinPct = 30.0;
        world.rules.wp5.reverseClapGainMaxPct = 45.0;
        loop.tracks[1].gain_pct = 80.0f;
        loop.tracks[1].pan = -0.3f;
    }
};

TEST_F(ReverseClapTest, VariantDrawTakesTheChanceThenTheWeightedPick) {
    for (std::uint64_t base = 0; base < 200; ++base) {
        for (const char* name : {"A", "B"}) {
            Rng replay(deriveStreamSeed(base, std::string("wp5:revclap:") + name));
            const double chance = replay.uniform();
            const double u = replay.uniform() * 100.0;
            const std::uint32_t picked = u < 40 ? 8 : u < 70 ? 5 : u < 90 ? 10 : 1;
            EXPECT_EQ(reverseClapVariant(world.style, base, name), 60.0 > chance * 100.0 ? picked : 0u);
        }
    }
    world.style.wp5.reverseClapWeights = {0.0, 0.0, 0.0, 0.0};
    world.style.wp5.reverseClapChancePct = 100.0;
    EXPECT_EQ(reverseClapVariant(world.style, 3, "A"), 0u);
}

TEST_F(ReverseClapTest, MadeFromTheVariantsAndTheSoundStream) {
    loop.tracks[1].notes[2].vel = 66;  // step 20
    int made = 0;
    for (std::uint64_t seed = 1; seed <= 40; ++seed) {
        Loop l = loop;
        l.seed = seed;
        const std::uint64_t base = loopSeed(l);
        const std::uint32_t a = reverseClapVariant(world.style, base, "A");
        const std::uint32_t b = reverseClapVariant(world.style, base, "B");
        Rng sound(deriveStreamSeed(base, "wp5:revclap:sound"));
        const double g = 30.0 + sound.uniform() * 15.0;
        const double leadIn = triangular(sound, 0.25, 0.75);  // a kick a beat before: room enough
        forwardReverseHats(world.ctx(), l, nullptr);
        const Track* reverse = findTrack(l, "reverse_clap");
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
        EXPECT_FLOAT_EQ(reverse->gain_pct, static_cast<float>(std::round(g * 80.0) / 100.0));
        EXPECT_FLOAT_EQ(reverse->rev_beats, static_cast<float>(std::round(leadIn * 1000.0) / 1000.0));
        EXPECT_EQ(reverse->phrase, static_cast<int>(b));
        std::vector<int> steps;
        for (int i = 0; i < 4; ++i)
            if (a & (1u << i)) steps.push_back(kBackbeatSteps[i]);
        EXPECT_EQ(stepsOf(reverse->notes), steps);
        for (const Note& n : reverse->notes) EXPECT_EQ(n.vel, n.step == 20 ? 66 : 100);
    }
    EXPECT_GT(made, 5);
}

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
    loop.tracks[0].notes = {Note(3, 100, false, 0.0f), Note(11, 100, false, 0.0f), Note(19, 100, false, 0.0f),
                            Note(27, 100, false, 0.0f)};
    Loop slow = loop;
    forwardReverseHats(world.ctx(), slow, nullptr);
    ASSERT_NE(findTrack(slow, "reverse_clap"), nullptr);
    EXPECT_FLOAT_EQ(findTrack(slow, "reverse_clap")->rev_beats, 0.125f);  // 62.5 ms at 120 BPM

    Loop fast = loop;
    fast.bpm = 400.0f;  // 18.75 ms: too short
    forwardReverseHats(world.ctx(), fast, nullptr);
    EXPECT_EQ(findTrack(fast, "reverse_clap"), nullptr);

    Loop onePerLoop = loop;  // only the clap itself: a hit on the backbeat counts a loop earlier
    onePerLoop.tracks[0].notes.clear();
    onePerLoop.tracks[1].notes = {Note(4, 100, false, 0.0f), Note(12, 100, false, 0.0f)};
    forwardReverseHats(world.ctx(), onePerLoop, nullptr);
    const Track* reverse = findTrack(onePerLoop, "reverse_clap");
    ASSERT_NE(reverse, nullptr);
    EXPECT_GE(reverse->rev_beats, 0.25f);
    EXPECT_LE(reverse->rev_beats, 0.75f);
}

// ---------------------------------------------------------------------------------------------
// Forward/reverse hat pair

TEST_F(FrHatsTest, PairRewritesTheHatAndAddsTheReverseHat) {
    loop.rules_version = 7;  // no kit mode
    loop.tracks[2].has_b = true;
    const PairReplay r = replayPair(world.rules, loop);
    run();
    ASSERT_EQ(trackIds(loop), (std::vector<std::string>{"kick", "clap", "closed_hat", "reverse_hat"}));
    const Track& forward = *find("closed_hat");
    const Track& reverse = *find("reverse_hat");
    std::vector<int> forwardSteps, reverseSteps;
    for (int i = 0; i < 16; ++i) {
        if (r.forward[i]) forwardSteps.push_back(2 * i);
        if (r.reverse[i]) reverseSteps.push_back(2 * i + 1);
    }
    EXPECT_EQ(stepsOf(forward.notes), forwardSteps);
    for (const Note& n : forward.notes) EXPECT_EQ(n.vel, (n.step / 2) % 2 == 0 ? 96 : 104);
    EXPECT_EQ(forward.rhythm, std::string("fr_pair_") + kFrMaskKindNames[r.kind] + "+acc");
    EXPECT_FALSE(forward.has_b);
    EXPECT_EQ(stepsOf(reverse.notes), reverseSteps);
    for (const Note& n : reverse.notes) EXPECT_EQ(n.vel, 100);
    EXPECT_EQ(reverse.role, RoleReverseHat);
    EXPECT_EQ(reverse.group, "Hat_Closed_Basic");
    EXPECT_EQ(reverse.category, "CLOSED_HAT");
    EXPECT_EQ(reverse.sample, "hat_a");
    EXPECT_EQ(reverse.rhythm, forward.rhythm);
    EXPECT_EQ(reverse.parent, "closed_hat");
    EXPECT_FLOAT_EQ(reverse.pan, 0.2f);
    EXPECT_FLOAT_EQ(reverse.rev_phase, r.timing < 0.5 ? 0.8f : 0.5f);
    EXPECT_FLOAT_EQ(reverse.rev_fwd_ms, 40.0f);
    EXPECT_FLOAT_EQ(reverse.gain_pct, levelTenth(90.0 * detPow10(-(3.0 + 3.0 * r.level) / 20.0)));
    EXPECT_FALSE(reverse.pair_level);
    EXPECT_EQ(reverse.phrase, dropsOf(loop, r));
}

TEST_F(FrHatsTest, DropsOfTheFourthBarTakeOneOrTwoReverseHits) {
    bool sawOne = false, sawTwo = false;
    for (std::uint64_t seed = 1; seed <= 60; ++seed) {
        Loop l = loop;
        l.seed = seed;
        l.rules_version = 7;
        const PairReplay r = replayPair(world.rules, l);
        forwardReverseHats(world.ctx(), l, nullptr);
        const int drops = findTrack(l, "reverse_hat")->phrase;
        EXPECT_EQ(drops, dropsOf(l, r)) << seed;
        const int bits = std::popcount(static_cast<unsigned>(drops));
        sawOne = sawOne || bits == 1;
        sawTwo = sawTwo || bits == 2;
    }
    EXPECT_TRUE(sawOne && sawTwo);
}

TEST_F(FrHatsTest, PairChanceAndBlockers) {
    world.style.wp5.frHatsPct = 50.0;
    for (std::uint64_t seed = 1; seed <= 30; ++seed) {
        Loop l = loop;
        l.seed = seed;
        const bool pair = 50.0 > replayPair(world.rules, l).chance * 100.0;
        forwardReverseHats(world.ctx(), l, nullptr);
        EXPECT_EQ(findTrack(l, "reverse_hat") != nullptr, pair) << seed;
    }
    world.style.wp5.frHatsPct = 100.0;
    Loop locked = loop;
    locked.tracks[2].lock_midi = true;
    locked.tracks.push_back(partWithHits("closed_hat2", RoleClosedHat, {2, 6}));
    forwardReverseHats(world.ctx(), locked, nullptr);
    EXPECT_FALSE(hasRole(locked, RoleReverseHat));

    Loop noBasic = loop;
    std::erase_if(world.catalog.entries, [](const Sample& s) { return s.group == "Hat_Closed_Basic"; });
    forwardReverseHats(world.ctx(), noBasic, nullptr);
    EXPECT_FALSE(hasRole(noBasic, RoleReverseHat));
}

TEST_F(FrHatsTest, FastTempoLeavesRoomOnlyForTheLateTiming) {
    for (float bpm : {300.0f, 310.0f}) {
        for (std::uint64_t seed = 1; seed <= 20; ++seed) {
            Loop l = loop;
            l.seed = seed;
            l.bpm = bpm;
            const bool late = replayPair(world.rules, l).timing < 0.5;
            forwardReverseHats(world.ctx(), l, nullptr);
            // Straight timing needs 2 x step x 0.5 - 31 >= 18 ms: up to 306.1 BPM.
            EXPECT_EQ(hasRole(l, RoleReverseHat), late || bpm < 306.0f) << bpm << " " << seed;
        }
    }
}

TEST_F(FrHatsTest, ReverseHatOfAnotherFileHasASimilarLength) {
    world.rules.wp5.sameFilePct = 0.0;
    loop.rules_version = 7;
    for (std::uint64_t seed = 1; seed <= 20; ++seed) {
        Loop l = loop;
        l.seed = seed;
        PairReplay r = replayPair(world.rules, l);
        // hat_a lasts 40 ms: 28..52 ms takes hat_b (45) and hat_e (30), not hat_c (60).
        const std::string expected = r.rest.next() % 2 == 0 ? "hat_b" : "hat_e";
        forwardReverseHats(world.ctx(), l, nullptr);
        EXPECT_EQ(findTrack(l, "reverse_hat")->sample, expected) << seed;
    }
}

TEST_F(FrHatsTest, ForwardHatMovesToTheBasicBankBeforeTheLengthPick) {
    world.rules.wp5.sameFilePct = 0.0;
    loop.rules_version = 7;
    loop.tracks[2].group = "Hat_Closed_Heavy";
    loop.tracks[2].sample = "heavy_1";
    PairReplay r = replayPair(world.rules, loop);
    const std::string regrouped = pickSample(world.ctx(), r.rest, "Hat_Closed_Basic", "");
    std::vector<std::string> similar;
    const double reference = world.catalog.entries[static_cast<std::size_t>(world.catalog.indexOf(regrouped))].active_ms;
    for (const char* id : {"hat_a", "hat_b", "hat_c", "hat_e"}) {
        const Sample& s = world.catalog.entries[static_cast<std::size_t>(world.catalog.indexOf(id))];
        if (id != regrouped && s.active_ms >= 0.7 * reference && s.active_ms <= 1.3 * reference) similar.push_back(id);
    }
    const std::string reverseSample = similar.empty() ? regrouped : similar[r.rest.next() % similar.size()];
    run();
    EXPECT_EQ(find("closed_hat")->sample, regrouped);
    EXPECT_EQ(find("closed_hat")->group, "Hat_Closed_Basic");
    EXPECT_EQ(find("closed_hat")->category, "CLOSED_HAT");
    EXPECT_EQ(find("reverse_hat")->sample, reverseSample);
}

// Every pairing case: which hat is the forward hat, whether it is rewritten, how loud the
// reverse hat is.
TEST_F(FrHatsTest, PairingCases) {
    struct Case {
        const char* what;
        int rulesVersion;
        const char* style;
        int livePct;
        int pairingPct;
        const char* hatGroup;
        int disco;  // -1: drawn from "p27:frhats:disco" below 0.5
        bool soft;
    } cases[] = {
        {"no kit mode", 7, "tech_house", -1, 0, "Hat_Closed_Basic", 0, false},
        {"no kit mode, funk", 7, "funk", -1, 0, "Hat_Closed_Basic", 0, true},
        {"kit mode without a kit, house", 8, "tech_house", -1, 0, "Hat_Closed_Basic", 0, false},
        {"kit mode without a kit, funk", 8, "funk", -1, 0, "Hat_Closed_Basic", 1, true},
        {"kit mode without a kit, disco", 8, "disco", -1, 0, "Hat_Closed_Basic", -1, false},
        {"kit mode without a kit, acoustic disco", 8, "disco", -1, 0, "Hat_Closed_Acoustic", 1, true},
        {"live kit", 8, "tech_house", 100, 0, "Hat_Closed_Basic", 1, true},
        {"synthetic kit, no pairing", 8, "tech_house", 0, 0, "Hat_Closed_Basic", 0, false},
        {"synthetic kit, always pairing", 8, "tech_house", 0, 100, "Hat_Closed_Basic", 1, true},
    };
    world.rules.p27.independentHatPct = 0.0;
    for (const Case& c : cases) {
        world.style.id = c.style;
        world.style.p27.kitLivePct = c.livePct;
        world.style.p27.kitDiscoPct = c.pairingPct;
        for (std::uint64_t seed = 1; seed <= 6; ++seed) {
            Loop l = loop;
            l.genre = c.style;
            l.seed = seed;
            l.rules_version = c.rulesVersion;
            l.tracks[2].group = c.hatGroup;
            const Track hat = l.tracks[2];
            const PairReplay r = replayPair(world.rules, l);
            const bool disco =
                c.disco < 0 ? loopStream(l, "p27:frhats:disco").uniform() < 0.5 : c.disco == 1;
            const bool soft = c.disco < 0 ? disco : c.soft;
            const bool kit = c.rulesVersion >= 8;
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
                EXPECT_EQ(trackIds(l).back(), "reverse_hat");
                EXPECT_EQ(l.tracks[l.tracks.size() - 2].id, "closed_hat2");
                EXPECT_EQ(stepsOf(findTrack(l, "closed_hat")->notes), stepsOf(hat.notes));  // left as it was
            }
            EXPECT_EQ(forward->rhythm != hat.rhythm, rewrite);
            const double forwardMs =
                world.catalog.entries[static_cast<std::size_t>(world.catalog.indexOf(forward->sample))].active_ms;
            EXPECT_FLOAT_EQ(reverse->rev_fwd_ms, rewrite ? static_cast<float>(forwardMs) : 0.0f);
            const double attenuation = 3.0 + 3.0 * r.level;
            if (!kit) {
                EXPECT_FLOAT_EQ(reverse->gain_pct,
                                levelTenth(90.0 * detPow10(-(attenuation + (soft ? 3.0 : 0.0)) / 20.0)));
                EXPECT_FLOAT_EQ(forward->gain_pct, 90.0f);
            } else {
                const float forwardBefore = disco ? levelTenth(90.0 * detPow10(-3.0 / 20.0)) : 90.0f;
                EXPECT_FLOAT_EQ(reverse->gain_pct, levelTenth(forwardBefore * detPow10(-attenuation / 20.0) * 0.8));
                EXPECT_TRUE(reverse->pair_level);
                EXPECT_FLOAT_EQ(forward->gain_pct, levelTenth(0.8 * forwardBefore));
                EXPECT_TRUE(forward->pair_level);
            }
        }
    }
}

TEST_F(FrHatsTest, NewForwardHatStartsAfresh) {
    world.style.p27.kitLivePct = 100;  // live kit: a new forward hat beside the loop's own
    Track& hat = loop.tracks[2];
    hat.lock_sample = true;
    hat.mute = true;
    hat.midi_gen = 3;
    hat.sample_gen = 2;
    hat.layer = "hat_b";
    hat.length_steps = 8;
    hat.pump.on = true;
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
    const std::string other = pickSample(world.ctx(), fwd, "Hat_Closed_Basic", "hat_a");
    run();
    EXPECT_EQ(trackIds(loop), (std::vector<std::string>{"kick", "clap", "closed_hat", "reverse_hat", "closed_hat2"}));
    EXPECT_EQ(find("closed_hat")->sample, other);
    EXPECT_EQ(find("closed_hat2")->sample, "hat_a");
    EXPECT_EQ(find("closed_hat2")->rhythm, "eighths");
    EXPECT_FLOAT_EQ(find("closed_hat2")->gain_pct, 90.0f);

    // Only one basic hat: the forward hat keeps the file and no independent hat is added.
    std::erase_if(world.catalog.entries, [](const Sample& s) { return s.group == "Hat_Closed_Basic" && s.id != "hat_a"; });
    Loop single = kmtest::packLoop(world);
    forwardReverseHats(world.ctx(), single, nullptr);
    EXPECT_EQ(trackIds(single), (std::vector<std::string>{"kick", "clap", "closed_hat", "reverse_hat"}));

    // The chance of an independent hat failing: none either.
    world.rules.p27.independentHatPct = 0.0;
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
    EXPECT_EQ(loop.tracks[2].pump.amount, 60.0f);
    EXPECT_FLOAT_EQ(loop.tracks[3].pump.amount, 5.0f);  // locked, no match: its own
    EXPECT_EQ(loop.tracks[0].pump, PumpSettings{});
}

TEST_F(FrHatsTest, PairSharesOnePumpSettingInKitMode) {
    world.style.wp5.sidechainMode = "beat";
    world.style.wp5.roles["closed_hat"] = {100.0, 60.0, 60.0};
    world.rules.p27.frAmountMin = 50.0;
    world.rules.p27.frAmountMax = 100.0;
    const std::uint64_t amount = 50 + loopStream(loop, "p27:frpair:amount").next() % 51;
    Loop open = loop;
    run();
    const PumpSettings& reverse = find("reverse_hat")->pump;
    EXPECT_EQ(reverse, find("closed_hat")->pump);
    EXPECT_TRUE(reverse.on && reverse.pair);
    EXPECT_EQ(reverse.shape, 1);
    EXPECT_EQ(reverse.amount, static_cast<float>(amount));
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
    EXPECT_FALSE(lent.lock);
    EXPECT_TRUE(lent.pair);
    EXPECT_TRUE(findTrack(locked, "closed_hat")->pump.lock);

    // A locked reverse hat (kept from before) lends its settings to its forward hat.
    Loop kept = open;
    Track lockedReverse = partWithHits("reverse_hat", RoleReverseHat, {1, 5});
    lockedReverse.lock_midi = true;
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
