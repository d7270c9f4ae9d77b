/*
 * Checks the last pass over a generated loop: on-kick claps, an added clap ghost part, hats
 * silenced under open hats, shaker thinning, accents, backbeat ghost notes and tail warnings.
 * Steps are first tested singly, then together through postProcessHits. They mark a finished part
 * by adding a tag such as "+acc" to its rhythm, which is how a repeated run knows what to skip.
 * Random steps use named streams derived from the style id and the loop's seed, so the expected
 * tables hold only for "fin_house" and the seeds given. FinishScene supplies the style, catalog,
 * context and loop that the steps share.
 */
#include "generator/finishing_pass.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "generator/figure.h"
#include "generator/kit_coherence.h"
#include "generator/ctx.h"
#include "model/loop.h"
#include "model/rng.h"
#include "rules/style.h"
#include "support/fake_catalog.h"
#include "support/fixture_rulebooks.h"
#include "support/generation_fixtures.h"

namespace km {
namespace {

using kmtest::partWithHits;
using kmtest::stepsOf;

// A style with every finishing rule off; each test switches on what it looks at.
struct FinishScene {
    // ctx points at style and catalog of this same object, so a scene must stay where it was made:
    // a copy's ctx would still refer to the first scene.
    Style style;
    std::shared_ptr<Catalog> catalog;
    Ctx ctx;
    Loop loop;
    // Counts calls of the part builder, which tells a step that never tried to build from one that
    // built a part and dropped it.
    int builds = 0;

    FinishScene() {
        style.id = "fin_house";
        // Both tails are chosen for 120 BPM, where a sixteenth lasts 125 ms. Two of them and a
        // fifth more make 300 ms, so oh_edge lies on the limit and oh_dark 20 ms past it.
        Sample dark = kmtest::librarySound("oh_dark", "Open_Hat_Dark", "OPEN_HAT");
        dark.end_ms = 320.0;
        Sample edge = kmtest::librarySound("oh_edge", "Open_Hat_Dark", "OPEN_HAT");
        edge.end_ms = 300.0;
        catalog = kmtest::catalogOf({kmtest::librarySound("ct1", "Clap_Trap_Short", "CLAP"), dark, edge});
        ctx.rules = &kmtest::fixtureBase();
        ctx.style = &style;
        ctx.catalog = catalog.get();
        // The loop's genre has to match the style id, and seed 5 belongs to the worked-out shaker
        // steps below. Changing either makes those expectations wrong.
        loop.genre = style.id;
        loop.seed = 5;
        // Version 8 gives the current rules; tests of older behaviour lower it to 3 or 1.
        loop.rules_version = 8;
        loop.bpm = 120.0f;
    }

    // Builds the clap ghost part with a sound and a placeholder hit the pass replaces.
    ProfilePartBuilder builder(bool succeeds = true) {
        // The returned function captures this scene by pointer and must not outlive it. It counts
        // the call before it decides to fail, so failed builds are counted too, and it expects the
        // pass to ask without a forced sound. On failure the part is left untouched.
        return [this, succeeds](const Ctx&, const Loop&, const std::string& id, Role role, bool& flag, Track& part,
                                const std::string& forced) {
            ++builds;
            EXPECT_FALSE(flag);
            EXPECT_TRUE(forced.empty());
            if (!succeeds) return false;
            part = Track();
            part.id = id;
            part.role = role;
            part.group = "Clap_Trap_Short";
            part.sample = "ct1";
            part.gain_pct = 20.0f;
            part.notes = {makeHit(3, 90, false)};
            return true;
        };
    }

    // ctx sees the new part at once, since it points at this style. Tests use it to mark a part as
    // fixed.
    void stylePart(const std::string& id, const std::string& role, bool fixed) {
        StylePart part;
        part.id = id;
        part.role = role;
        part.fixed = fixed;
        style.parts.push_back(part);
    }
};

Track hitsWithVelocity(const std::string& id, Role role, std::initializer_list<std::pair<int, int>> stepVel) {
    Track part;
    part.id = id;
    part.role = role;
    // Keeps the order given, so a test can list steps out of order and check that velocities
    // change in place.
    for (const auto& [step, vel] : stepVel) part.notes.push_back(makeHit(step, vel, false));
    return part;
}

std::vector<int> velocitiesOf(const Track& part) {
    std::vector<int> v;
    for (const Note& n : part.notes) v.push_back(n.vel);
    return v;
}

// ---- On-kick claps

TEST(OnKickClaps, EveryBeatAndTheSnareGivesUpItsBackbeat) {
    FinishScene s;
    Track clap = partWithHits("clap", RoleClap, {4, 12, 20, 28});
    clap.group = "Clap_4x4_EDM";
    clap.rhythm = "backbeat_2_4";
    Track locked = partWithHits("snare2", RoleSnare, {4, 12});
    locked.lock_midi = true;
    s.loop.tracks = {clap, partWithHits("snare", RoleSnare, {3, 4, 6, 12, 13, 20, 28}), locked};
    convertOnKickClaps(s.loop);
    // The clap is moved to each beat of both bars, with 112 on the first beat of a bar and 104 on
    // the others. Its old hits on 4 and 12 are rebuilt with the rest.
    EXPECT_EQ(stepsOf(s.loop.tracks[0].notes), (std::vector<int>{0, 4, 8, 12, 16, 20, 24, 28}));
    EXPECT_EQ(velocitiesOf(s.loop.tracks[0]), (std::vector<int>{112, 104, 104, 104, 112, 104, 104, 104}));
    EXPECT_EQ(s.loop.tracks[0].rhythm, "backbeat_2_4+onkick");
    // The snare loses 4, 12, 20 and 28, the second and fourth beats, which the clap now covers.
    // Its hits between the beats stay, and the locked snare keeps its backbeat.
    EXPECT_EQ(stepsOf(s.loop.tracks[1].notes), (std::vector<int>{3, 6, 13}));
    EXPECT_EQ(stepsOf(s.loop.tracks[2].notes), (std::vector<int>{4, 12}));

    // The "+onkick" tag marks the clap as converted, so a second run must leave the whole loop
    // equal, not just the clap.
    const Loop once = s.loop;
    convertOnKickClaps(s.loop);
    EXPECT_EQ(s.loop, once);
}

// The snare gives up hits only when a clap is really converted. The first clap already carries the
// tag and the second belongs to another group, so the loop has to come out unchanged.
TEST(OnKickClaps, ATaggedOrOtherClapIsLeftAndTheSnareKeepsItsBackbeat) {
    FinishScene s;
    Track tagged = partWithHits("clap", RoleClap, {4, 12});
    tagged.group = "Clap_4x4_EDM";
    tagged.rhythm = "edited+onkick";
    Track plain = partWithHits("clap2", RoleClap, {4, 12});
    plain.group = "Clap_Main";
    s.loop.tracks = {tagged, plain, partWithHits("snare", RoleSnare, {4, 12, 20, 28})};
    const Loop before = s.loop;
    convertOnKickClaps(s.loop);
    EXPECT_EQ(s.loop, before);
}

TEST(OnKickClaps, OtherMeters) {
    FinishScene s;
    s.loop.bars = 1;
    s.loop.steps_per_bar = 12;
    s.loop.beat_steps = 3;
    Track clap = partWithHits("clap", RoleClap, {});
    clap.group = "Clap_4x4_EDM";
    s.loop.tracks = {clap, partWithHits("snare", RoleSnare, {3, 5, 9, 10})};
    convertOnKickClaps(s.loop);
    // With 12 steps and beats of 3 the beats are 0, 3, 6 and 9. The second and fourth are 3 and 9,
    // so the snare keeps 5 and 10.
    EXPECT_EQ(stepsOf(s.loop.tracks[0].notes), (std::vector<int>{0, 3, 6, 9}));
    EXPECT_EQ(stepsOf(s.loop.tracks[1].notes), (std::vector<int>{5, 10}));
}

// ---- Clap ghost part

// Swung hits written "step:velocity ...".
std::vector<Note> swungHits(const std::string& text) {
    std::vector<Note> hits;
    // Reading stops at the first token that does not fit, so a mistyped row gives a shorter list,
    // not an error. "7:56 25:57" becomes two hits, on 7 and 25.
    std::istringstream in(text);
    int step = 0;
    int vel = 0;
    char colon = 0;
    while (in >> step >> colon >> vel) hits.push_back(makeHit(step, vel, true));
    return hits;
}

// Seeds 0..59 of "fin_house" whose stream "clap-ghost" passes 70 %, with the ghost hits the
// rules give, worked out with SplitMix64: per bar a count of one or two picks among the free
// off-beat steps (bar 1 has only step 7, so a second pick there ends), velocity 56 + next() mod 14.
struct GhostRow {
    // A seed missing from the table, such as 0 or 4, is one whose chance draw fails; the test then
    // expects no part at all.
    std::uint64_t seed;
    const char* hits;
};
constexpr GhostRow kClapGhosts[] = {
    {1, "7:56 25:57 26:58"},
    {2, "7:59 25:68"},
    {3, "7:57 21:63"},
    {5, "7:64 17:60"},
    {6, "7:65 25:64 31:58"},
    {8, "7:63 19:65"},
    {9, "7:59 21:65"},
    {10, "7:59 21:66"},
    {11, "7:64 21:66 25:66"},
    {12, "7:59 18:67"},
    {13, "7:59 18:61 30:67"},
    {14, "7:67 25:57"},
    {15, "7:56 17:67 19:61"},
    {16, "7:57 22:64"},
    {17, "7:69 22:65"},
    {18, "7:67 22:58"},
    {19, "7:69 21:63 27:59"},
    {20, "7:68 19:69 21:56"},
    {21, "7:62 25:64 29:64"},
    {22, "7:58 18:69"},
    {23, "7:60 21:62 27:65"},
    {24, "7:59 29:65"},
    {25, "7:67 19:58 25:61"},
    {26, "7:63 23:64 31:66"},
    {27, "7:59 23:56 26:67"},
    {28, "7:58 26:59"},
    {30, "7:61 22:65"},
    {31, "7:60 19:62 25:57"},
    {33, "7:56 27:65 30:63"},
    {36, "7:67 26:66"},
    {37, "7:66 21:61 31:67"},
    {39, "7:64 21:64"},
    {40, "7:67 21:60 27:66"},
    {41, "7:69 29:56"},
    {42, "7:67 18:69"},
    {44, "7:58 17:58 25:56"},
    {45, "7:57 22:67"},
    {47, "7:61 29:56"},
    {48, "7:66 31:64"},
    {49, "7:65 29:69 31:67"},
    {50, "7:62 18:62 19:63"},
    {51, "7:60 23:62 29:63"},
    {52, "7:58 17:60 27:66"},
    {53, "7:65 25:63"},
    {54, "7:60 25:56 31:63"},
    {55, "7:56 31:65"},
    {56, "7:66 18:60 21:57"},
    {57, "7:63 19:67 22:63"},
    {58, "7:58 29:68 31:56"},
};

TEST(ClapGhostPart, DrawsAroundOccupiedSteps) {
    // Bar 1 leaves one off-beat step (7) free, so two picks may land on it; bar 2 leaves many.
    std::vector<int> busy = {0, 4, 8, 12, 20, 28};
    // Fills the off-beat steps of bar 1 except 7. Bar 2 keeps only its hits on 20 and 28, so its
    // off-beat steps are free.
    for (int k = 1; k < 16; ++k) {
        if (k != 7 && k % 4 != 0) busy.push_back(k);
    }
    int added = 0;
    for (std::uint64_t seed = 0; seed < 60; ++seed) {
        FinishScene s;
        s.style.clapGhostPct = 70.0;
        s.loop.seed = seed;
        Track snare;
        snare.id = "snare";
        snare.role = RoleSnare;
        for (const int step : busy) snare.notes.push_back(makeHit(step, 100, false));
        s.loop.tracks = {partWithHits("kick", RoleKick, {0, 4, 8, 12, 16, 20, 24, 28}), snare};
        addClapGhostPart(s.ctx, s.loop, s.builder());
        const GhostRow* row = nullptr;
        for (const GhostRow& r : kClapGhosts) {
            if (r.seed == seed) row = &r;
        }
        // The chance is drawn before the builder is called, so a seed that fails it must not cost
        // a build.
        EXPECT_EQ(s.builds, row != nullptr ? 1 : 0) << seed;
        if (row == nullptr) {
            EXPECT_EQ(s.loop.tracks.size(), 2u);
            continue;
        }
        ASSERT_EQ(s.loop.tracks.size(), 3u) << seed;
        ++added;
        const Track& ghost = s.loop.tracks[2];
        EXPECT_EQ(ghost.id, "clap_ghost");
        EXPECT_EQ(ghost.role, RoleClapFill);
        EXPECT_EQ(ghost.rhythm, "trap_short_ghost");
        EXPECT_EQ(ghost.sample, "ct1");
        EXPECT_EQ(ghost.gain_pct, 20.0f);
        // Comparing complete notes also proves that the builder's placeholder hit on step 3 is
        // gone, that the hits are in step order and that they swing.
        EXPECT_EQ(ghost.notes, swungHits(row->hits)) << seed;
        for (const Note& n : ghost.notes) EXPECT_TRUE(n.step == 7 || n.step >= 16) << n.step;
    }
    EXPECT_GT(added, 10);
}

TEST(ClapGhostPart, NoRoomInAnyBarAddsNothing) {
    FinishScene s;
    s.style.clapGhostPct = 100.0;
    Track snare;
    snare.id = "snare";
    snare.role = RoleSnare;
    for (int step = 0; step < 32; ++step) snare.notes.push_back(makeHit(step, 100, false));
    s.loop.tracks = {snare};
    addClapGhostPart(s.ctx, s.loop, s.builder());
    // The part is built before free steps are looked for, so the builder runs once even though the
    // part is then thrown away for want of hits.
    EXPECT_EQ(s.builds, 1);
    EXPECT_EQ(s.loop.tracks.size(), 1u);
}

TEST(ClapGhostPart, ConditionsThatKeepItOut) {
    struct Case {
        const char* what;
        std::function<void(FinishScene&)> change;
    };
    // Each case spoils one condition of a loop that would otherwise get the part. The builder must
    // not run at all, so the conditions are tested before any sound is chosen.
    const Case cases[] = {
        {"no chance", [](FinishScene& s) { s.style.clapGhostPct = 0.0; }},
        {"no trap clap sound", [](FinishScene& s) { s.catalog->entries.erase(s.catalog->entries.begin()); }},
        {"no clap or snare", [](FinishScene& s) { s.loop.tracks = {partWithHits("kick", RoleKick, {0})}; }},
        {"a clap fill already", [](FinishScene& s) { s.loop.tracks.push_back(partWithHits("clap_fill", RoleClapFill, {30})); }},
        {"fifteen parts",
         [](FinishScene& s) {
             // One clap and 14 more make 15 parts, which is full. The 13 added further down make
             // 14, and the ghost part takes the last place.
             for (int i = 0; i < 14; ++i) s.loop.tracks.push_back(partWithHits("p" + std::to_string(i), RolePercMid, {1}));
         }},
    };
    for (const Case& c : cases) {
        FinishScene s;
        s.style.clapGhostPct = 100.0;
        s.loop.tracks = {partWithHits("clap", RoleClap, {4, 12})};
        c.change(s);
        const std::size_t parts = s.loop.tracks.size();
        addClapGhostPart(s.ctx, s.loop, s.builder());
        EXPECT_EQ(s.builds, 0) << c.what;
        EXPECT_EQ(s.loop.tracks.size(), parts) << c.what;
    }
    // Fourteen parts still get one; a failed build adds nothing.
    FinishScene s;
    s.style.clapGhostPct = 100.0;
    s.loop.tracks = {partWithHits("clap", RoleClap, {4, 12})};
    for (int i = 0; i < 13; ++i) s.loop.tracks.push_back(partWithHits("p" + std::to_string(i), RolePercMid, {1}));
    // Copied before the first call, because that call adds a clap fill, which would keep the
    // second one from reaching the failing builder.
    Loop failing = s.loop;
    addClapGhostPart(s.ctx, s.loop, s.builder());
    EXPECT_EQ(s.loop.tracks.size(), 15u);
    addClapGhostPart(s.ctx, failing, s.builder(false));
    EXPECT_EQ(failing.tracks.size(), 14u);
}

// ---- Hats and shakers

TEST(FinishingHats, OpenHatsSilenceTheClosedHatsUnderThem) {
    FinishScene s;
    Track locked = partWithHits("hat2", RoleClosedHat, {2, 6});
    locked.lock_midi = true;
    Track lockedOpen = partWithHits("open2", RoleOpenHat, {10});
    lockedOpen.lock_midi = true;
    s.loop.tracks = {partWithHits("hat", RoleClosedHat, {0, 2, 4, 6, 8, 10}), partWithHits("open", RoleOpenHat, {2, 6}),
                     locked, lockedOpen};
    dropClosedHatsUnderOpenHats(s.loop);
    // Step 10 disappears because of the locked open hat: a lock protects a part from being changed
    // but not from acting on others. The locked closed hat keeps 2 and 6 for the first of these
    // reasons.
    EXPECT_EQ(stepsOf(s.loop.tracks[0].notes), (std::vector<int>{0, 4, 8}));
    EXPECT_EQ(stepsOf(s.loop.tracks[2].notes), (std::vector<int>{2, 6}));
}

Track denseShaker(const std::string& id) {
    Track shaker;
    shaker.id = id;
    shaker.role = RoleShaker;
    shaker.rhythm = "sixteenths";
    // Velocity 70 on steps 1, 5, 9 and so on lies above the thinning limit of 54. Of the odd
    // steps, only 3, 7, 11 up to 31 can therefore be removed.
    for (int step = 0; step < 32; ++step) shaker.notes.push_back(makeHit(step, step % 4 == 1 ? 70 : 50, false));
    return shaker;
}

// The default of 24 hits is the least that counts as busy: the test that removes one expects no
// thinning.
Track denseHat(int hits = 24) {
    Track hat;
    hat.id = "closed_hat";
    hat.role = RoleClosedHat;
    for (int step = 0; step < hits; ++step) hat.notes.push_back(makeHit(step, 90, false));
    return hat;
}

TEST(ShakerThinning, OnlyTheFirstDenseShakerUnderBusyHats) {
    FinishScene s;
    s.loop.tracks = {denseHat(), denseShaker("shaker"), denseShaker("shaker2")};
    thinBusyShaker(s.ctx, s.loop);
    const Track& thinned = s.loop.tracks[1];
    EXPECT_EQ(thinned.rhythm, "sixteenths+thinned");
    EXPECT_EQ(s.loop.tracks[2].notes.size(), 32u);
    // One draw of stream "budget" (fin_house, seed 5) per odd-step hit of velocity 54 or less
    // (steps 3, 7, ... 31), kept below 15 %, worked out with SplitMix64: only 19 stays.
    const std::vector<int> want = {0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, 16, 17, 18, 19, 20, 21, 22, 24, 25, 26, 28, 29, 30};
    EXPECT_EQ(stepsOf(thinned.notes), want);

    // A second run thins the next one, from the same stream.
    thinBusyShaker(s.ctx, s.loop);
    // The "+thinned" tag makes the second run pass over the first shaker. The stream starts afresh
    // in each run, so the second shaker, with the same hits, loses the same steps.
    EXPECT_EQ(s.loop.tracks[1].notes, thinned.notes);
    EXPECT_EQ(stepsOf(s.loop.tracks[2].notes), want);
    EXPECT_EQ(s.loop.tracks[2].rhythm, "sixteenths+thinned");
}

TEST(ShakerThinning, WhenItStaysOut) {
    struct Case {
        const char* what;
        std::function<void(FinishScene&)> change;
    };
    // A case that stays out has to leave the complete loop equal, rhythm tags included, since a
    // tag without any thinning would block later runs.
    const Case cases[] = {
        {"hats not busy", [](FinishScene& s) { s.loop.tracks[0].notes.pop_back(); }},
        {"shaker locked", [](FinishScene& s) { s.loop.tracks[1].lock_midi = true; }},
        {"shaker sparse", [](FinishScene& s) { s.loop.tracks[1].notes.resize(23); }},
        {"fixed patterns part",
         [](FinishScene& s) {
             s.style.engine = "patterns";
             s.stylePart("shaker", "shaker", true);
         }},
    };
    for (const Case& c : cases) {
        FinishScene s;
        s.loop.tracks = {denseHat(), denseShaker("shaker")};
        c.change(s);
        const Loop before = s.loop;
        thinBusyShaker(s.ctx, s.loop);
        EXPECT_EQ(s.loop, before) << c.what;
    }
    // A tambourine of 8 hits makes the hats busy; older rules thin even a fixed patterns shaker.
    FinishScene s;
    s.style.engine = "patterns";
    s.stylePart("shaker", "shaker", true);
    // Here a fixed part of a "patterns" style is thinned at version 3, while the case above leaves
    // the same kind of part alone at version 8.
    s.loop.rules_version = 3;
    Track tamb = partWithHits("perc1", RolePercHigh, {0, 2, 4, 6, 8, 10, 12, 14});
    tamb.group = "Perc_High_Tamb";
    s.loop.tracks = {tamb, denseShaker("shaker")};
    thinBusyShaker(s.ctx, s.loop);
    EXPECT_EQ(s.loop.tracks[1].rhythm, "sixteenths+thinned");
}

// ---- Accent curve and ghost notes

TEST(AccentCurve, ScalesTheVelocitiesOfItsRolesOnce) {
    FinishScene s;
    s.style.accentCurvePct = {110, 86, 95, 80, 105, 80, 95, 80, 110, 80, 95, 80, 105, 80, 95, 85};
    s.loop.tracks = {hitsWithVelocity("hat", RoleClosedHat, {{17, 100}, {16, 120}, {0, 1}}),
                     hitsWithVelocity("kick", RoleKick, {{17, 100}}), hitsWithVelocity("perc1", RolePercMid, {{3, 45}})};
    applyAccentCurve(s.ctx, s.loop);
    // The curve is indexed by the step within the bar: 17 is entry 1, so 100 x 0.86 = 86. Step 16
    // is entry 0 and gives 120 x 1.1 = 132, capped at 127. On step 0, 1 x 1.1 rounds back to 1.
    EXPECT_EQ(velocitiesOf(s.loop.tracks[0]), (std::vector<int>{86, 127, 1}));
    EXPECT_EQ(s.loop.tracks[0].rhythm, "+acc");
    // The kick is not among the accented roles, so its 100 on the same step 17 stays.
    EXPECT_EQ(velocitiesOf(s.loop.tracks[1]), (std::vector<int>{100}));
    EXPECT_EQ(velocitiesOf(s.loop.tracks[2]), (std::vector<int>{36}));  // 45 x 0.8
    // Without the "+acc" tag a second run would scale again and turn 86 into 74.
    const Loop once = s.loop;
    applyAccentCurve(s.ctx, s.loop);
    EXPECT_EQ(s.loop, once);

    // A curve of another length than the bar changes nothing.
    FinishScene wide;
    wide.style.accentCurvePct = s.style.accentCurvePct;
    wide.loop.steps_per_bar = 32;
    wide.loop.tracks = {hitsWithVelocity("hat", RoleClosedHat, {{17, 100}})};
    const Loop before = wide.loop;
    applyAccentCurve(wide.ctx, wide.loop);
    EXPECT_EQ(wide.loop, before);
}

TEST(AccentCurve, HalvesRoundAwayFromZero) {
    FinishScene s;
    s.style.accentCurvePct.assign(16, 50.0);
    s.loop.tracks = {hitsWithVelocity("ride", RoleRide, {{0, 3}, {1, 5}})};
    applyAccentCurve(s.ctx, s.loop);
    // 3 x 0.5 = 1.5 becomes 2 and 5 x 0.5 = 2.5 becomes 3. Rounding halves to the even number
    // would give 2 for both.
    EXPECT_EQ(velocitiesOf(s.loop.tracks[0]), (std::vector<int>{2, 3}));
}

TEST(BackbeatGhostNotes, OddFreeStepsOnly) {
    // Seeds 0..19: the stream "snare:ghost:3" draws 60 % for each odd step at least two steps
    // away from the part's own hits (then one draw for the velocity), worked out with SplitMix64.
    const std::vector<int> expected[] = {
        {1, 4, 9, 12, 15, 17, 20, 28, 31},
        {4, 9, 12, 15, 20, 25, 28},
        {1, 4, 9, 12, 20, 25, 28, 31},
        {4, 7, 9, 12, 20, 23, 25, 28},
        {1, 4, 7, 9, 12, 17, 20, 23, 25, 28},
        {1, 4, 9, 12, 17, 20, 23, 25, 28, 31},
        {1, 4, 7, 9, 12, 15, 20, 23, 28, 31},
        {1, 4, 7, 9, 12, 15, 17, 20, 25, 28, 31},
        {1, 4, 7, 9, 12, 15, 17, 20, 23, 28},
        {1, 4, 7, 9, 12, 15, 20, 25, 28, 31},
        {1, 4, 9, 12, 15, 17, 20, 23, 28, 31},
        {1, 4, 9, 12, 15, 17, 20, 23, 28, 31},
        {4, 9, 12, 17, 20, 25, 28, 31},
        {1, 4, 7, 9, 12, 15, 20, 23, 25, 28, 31},
        {1, 4, 7, 9, 12, 15, 17, 20, 25, 28, 31},
        {1, 4, 9, 12, 17, 20, 28, 31},
        {1, 4, 7, 9, 12, 15, 17, 20, 23, 28},
        {4, 9, 12, 20, 28},
        {4, 7, 9, 12, 20, 23, 25, 28},
        {1, 4, 9, 12, 15, 17, 20, 25, 28, 31},
    };
    int ghosts = 0;
    for (std::uint64_t seed = 0; seed < 20; ++seed) {
        FinishScene s;
        s.style.ghostDensityPct = 60.0;
        s.loop.seed = seed;
        // These hits leave 1, 7, 15, 17, 23, 25 and 31 as possible ghost steps; 11, for example,
        // is two from 9 but next to 12. The 9 is listed last, so the expected order also shows
        // that the part is sorted afterwards.
        Track snare = partWithHits("snare", RoleSnare, {4, 12, 20, 28, 9});
        // The generation number is part of the stream's name, "snare:ghost:3", so another value
        // would draw other ghosts.
        snare.midi_gen = 3;
        // The kick on step 1 does not block a ghost there: only the part's own hits count as
        // occupied.
        s.loop.tracks = {partWithHits("kick", RoleKick, {0, 1, 2}), snare};
        addBackbeatGhostNotes(s.ctx, s.loop);
        const Track& part = s.loop.tracks[1];
        EXPECT_EQ(part.rhythm, "+ghost");
        EXPECT_EQ(stepsOf(part.notes), expected[seed]) << seed;
        for (const Note& n : part.notes) {
            if (n.step == 4 || n.step == 9 || n.step % 4 == 0) continue;
            ++ghosts;
            EXPECT_TRUE(n.swing);
            EXPECT_GE(n.vel, 30);
            EXPECT_LE(n.vel, 44);
        }
    }
    EXPECT_GT(ghosts, 0);
}

TEST(BackbeatGhostNotes, TheFirstQualifyingPartNowTheNextOneOnASecondRun) {
    FinishScene s;
    s.style.ghostDensityPct = 50.0;
    Track onKick = partWithHits("clap4", RoleClap, {0, 4, 8, 12});
    onKick.rhythm = "on_kick";
    Track locked = partWithHits("rim", RoleRim, {4});
    locked.lock_midi = true;
    Track otherSnap = partWithHits("snap2", RoleSnap, {4});
    s.loop.backbeat_mode = "rim_or_snap";
    // The order matters, because the first qualifying part gets the ghosts. The locked rim, the
    // on-kick clap and the snap named "snap2" are passed over, so "clap" is first and the snare
    // waits for the second run.
    s.loop.tracks = {locked, onKick, otherSnap, partWithHits("clap", RoleClap, {4, 12}), partWithHits("snare", RoleSnare, {4, 12})};
    addBackbeatGhostNotes(s.ctx, s.loop);
    EXPECT_EQ(s.loop.tracks[3].rhythm, "+ghost");
    EXPECT_EQ(s.loop.tracks[4].rhythm, "");
    addBackbeatGhostNotes(s.ctx, s.loop);
    EXPECT_EQ(s.loop.tracks[4].rhythm, "+ghost");
    EXPECT_EQ(s.loop.tracks[1].rhythm, "on_kick");
    EXPECT_EQ(s.loop.tracks[2].rhythm, "");

    // Older rules ghost an on-kick clap too; a fixed style part never.
    FinishScene old;
    old.style.ghostDensityPct = 50.0;
    old.loop.rules_version = 3;
    old.stylePart("clap", "rim", true);  // found by its id only
    old.loop.tracks = {partWithHits("clap", RoleClap, {4, 12}), onKick};
    addBackbeatGhostNotes(old.ctx, old.loop);
    EXPECT_EQ(old.loop.tracks[0].rhythm, "");
    // The fixed clap is skipped, and the on-kick clap, refused at version 8 above, now gets the
    // ghosts.
    EXPECT_EQ(old.loop.tracks[1].rhythm, "on_kick+ghost");
}

TEST(BackbeatGhostNotes, TheSnapOfARimOrSnapLoop) {
    FinishScene s;
    s.style.ghostDensityPct = 50.0;
    s.loop.backbeat_mode = "rim_or_snap";
    s.loop.tracks = {partWithHits("snap", RoleSnap, {4, 12})};
    addBackbeatGhostNotes(s.ctx, s.loop);
    EXPECT_EQ(s.loop.tracks[0].rhythm, "+ghost");
}

// ---- Tail warning

TEST(DarkOpenHatTail, WarnsPastTwoSixteenthsAndAFifth) {
    FinishScene s;
    Track dark;
    dark.id = "open_hat";
    dark.role = RoleOpenHat;
    dark.group = "Open_Hat_Dark";
    dark.sample = "oh_dark";
    Track edge = dark;
    edge.sample = "oh_edge";
    Track missing = dark;
    // A sound the catalog does not have gives no tail to measure, so that part is passed over
    // without a warning.
    missing.sample = "gone";
    s.loop.tracks = {dark, edge, missing};
    warnDarkOpenHatTails(s.ctx, s.loop);
    EXPECT_EQ(s.loop.warnings, (std::vector<std::string>{"Open Hat: oh_dark tail 320 ms reaches the next kick at 120 BPM"}));

    s.loop.warnings.clear();
    // At tempo 0 a sixteenth has no finite length, so there is no limit to compare with and no
    // warning.
    s.loop.bpm = 0.0f;
    warnDarkOpenHatTails(s.ctx, s.loop);
    EXPECT_TRUE(s.loop.warnings.empty());
}

TEST(DarkOpenHatTail, ALongSoundNameIsCutToTheWarningLength) {
    FinishScene s;
    Sample longName = kmtest::librarySound(std::string(190, 'x') + "\xc3\xa9\xc3\xa9", "Open_Hat_Dark", "OPEN_HAT");
    longName.end_ms = 900.0;
    s.catalog->entries.push_back(longName);
    // The id stays empty, yet the warning still begins with "Open Hat", so that label does not
    // come from the id.
    Track dark;
    dark.role = RoleOpenHat;
    dark.group = "Open_Hat_Dark";
    dark.sample = longName.id;
    s.loop.tracks = {dark};
    warnDarkOpenHatTails(s.ctx, s.loop);
    ASSERT_EQ(s.loop.warnings.size(), 1u);
    // "Open Hat: " takes 10 bytes and the name 194, so the text is past 199 bytes before the tail
    // length is added.
    EXPECT_LE(s.loop.warnings[0].size(), 199u);
    EXPECT_EQ(s.loop.warnings[0].rfind("Open Hat: xxx", 0), 0u);
}

// ---- The whole pass

Loop wholePassLoop(FinishScene& s) {
    // Changes the scene's style as well as building the loop, so it has to run before the pass.
    // The tests address parts by position: 0 kick, 1 clap, 2 closed hat, 3 open hat, 4 shaker, 5
    // perc1, and an added clap ghost comes after those present.
    s.style.clapGhostPct = 100.0;
    s.style.ghostDensityPct = 40.0;
    s.style.accentCurvePct.assign(16, 90.0);
    Track clap = partWithHits("clap", RoleClap, {4, 12, 20, 28});
    clap.group = "Clap_Main";
    Track open = partWithHits("open_hat", RoleOpenHat, {2, 18});
    open.group = "Open_Hat_Dark";
    open.sample = "oh_dark";
    Track user = partWithHits("perc1", RolePercMid, {3, 11, 19});
    user.pan_user = true;
    user.pan = -0.7f;
    Loop loop = s.loop;
    // Still busy once the open hat has silenced two of its hits.
    loop.tracks = {partWithHits("kick", RoleKick, {0, 4, 8, 12, 16, 20, 24, 28}), clap, denseHat(32), open,
                   denseShaker("shaker"), user};
    return loop;
}

TEST(PostProcessHits, RunsEveryStep) {
    FinishScene s;
    Loop loop = wholePassLoop(s);
    postProcessHits(s.ctx, loop, s.builder());
    ASSERT_EQ(loop.tracks.size(), 7u);
    EXPECT_EQ(loop.tracks[6].rhythm, "trap_short_ghost");
    EXPECT_EQ(loop.tracks[1].rhythm, "+ghost");
    EXPECT_EQ(loop.tracks[2].rhythm, "+acc");
    // The tags are added in the order the steps run, so this text shows that thinning comes before
    // the accents. Thinning looks at velocities, which the accents would already have changed.
    EXPECT_EQ(loop.tracks[4].rhythm, "sixteenths+thinned+acc");
    EXPECT_EQ(std::count_if(loop.tracks[2].notes.begin(), loop.tracks[2].notes.end(), [](const Note& n) { return n.step == 2 || n.step == 18; }), 0);
    EXPECT_GT(loop.tracks[2].pan, 0.0f);
    // A pan set by the user stays as it was, while the closed hat is given one.
    EXPECT_EQ(loop.tracks[5].pan, -0.7f);
    // The hat is moved off the grid in time, but the kick keeps a nudge of exactly 0.
    EXPECT_NE(loop.tracks[2].notes[0].nudge_ms, 0.0f);
    EXPECT_EQ(loop.tracks[0].notes[0].nudge_ms, 0.0f);
    EXPECT_EQ(loop.warnings.size(), 1u);
}

TEST(PostProcessHits, RulesVersionOneSkipsAccentsAndGhosts) {
    FinishScene s;
    Loop loop = wholePassLoop(s);
    // Version 1 leaves out the accents and the ghost notes, but silencing, thinning, panning and
    // nudging still run: the hat ends with 32 - 2 = 30 hits.
    loop.rules_version = 1;
    postProcessHits(s.ctx, loop, s.builder());
    EXPECT_EQ(loop.tracks[1].rhythm, "");
    EXPECT_EQ(loop.tracks[2].rhythm, "");
    EXPECT_EQ(loop.tracks[4].rhythm, "sixteenths+thinned");
    EXPECT_EQ(loop.tracks[2].notes.size(), 30u);
    EXPECT_NE(loop.tracks[2].pan, 0.0f);
    EXPECT_NE(loop.tracks[2].notes[0].nudge_ms, 0.0f);
}

TEST(PostProcessHits, ASecondRunChangesOnlyTheNextQualifyingParts) {
    FinishScene s;
    Loop loop = wholePassLoop(s);
    // Both extra parts are there from the start, so the first run passes them over in favour of
    // the earlier clap and shaker. They sit at 6 and 7, and the ghost part comes after them.
    loop.tracks.push_back(partWithHits("snare", RoleSnare, {4, 12, 20, 28}));
    loop.tracks.push_back(denseShaker("shaker2"));
    postProcessHits(s.ctx, loop, s.builder());
    // A run appends its warnings again, so they are cleared before loops are compared; otherwise
    // the tail warning alone would make them differ.
    loop.warnings.clear();
    const Loop once = loop;
    postProcessHits(s.ctx, loop, s.builder());
    loop.warnings.clear();
    EXPECT_EQ(s.builds, 1);  // no second clap ghost part
    ASSERT_EQ(loop.tracks.size(), once.tracks.size());
    for (std::size_t i = 0; i < loop.tracks.size(); ++i) {
        const std::string& id = loop.tracks[i].id;
        if (id == "snare" || id == "shaker2") {
            EXPECT_NE(loop.tracks[i], once.tracks[i]) << id;
        } else {
            EXPECT_EQ(loop.tracks[i], once.tracks[i]) << id;
        }
    }
    EXPECT_EQ(loop.tracks[6].rhythm, "+ghost");
    // The tags stand in the other order than on the first shaker: the first run had already
    // accented this part, and the second run thinned it.
    EXPECT_EQ(loop.tracks[7].rhythm, "sixteenths+acc+thinned");

    // A third run finds nothing left to do.
    const Loop twice = loop;
    postProcessHits(s.ctx, loop, s.builder());
    loop.warnings.clear();
    EXPECT_EQ(loop, twice);
}

// Generation may run before a library is loaded: everything then reads as an empty library.
TEST(PostProcessHits, WithoutACatalogNothingFailsAndNothingIsAdded) {
    FinishScene s;
    // A copy of the style, so raising the chance to 100 does not touch the shared rule book. With
    // certain chances, an addition can fail only for lack of sounds.
    Style wp2Style = *kmtest::fixtureVariant().findStyle("classic_house");
    wp2Style.wp2.lowPercAfricanPct = 100.0;
    Ctx ctx = s.ctx;
    ctx.rules = &kmtest::fixtureVariant();
    ctx.style = &wp2Style;
    ctx.catalog = nullptr;
    Loop loop = wholePassLoop(s);
    loop.tracks[1].group = "Clap_Main";
    // These steps look for sounds too, so each is called with the null catalog. The loop must
    // still have its six parts at the end, and the builder must not have run.
    EXPECT_FALSE(ctx.addWorldKick(loop, 0));
    ctx.addEarCandy(loop, 3);
    refineKitSamples(ctx, loop);
    ctx.addLayers(loop);
    postProcessHits(ctx, loop, s.builder());
    EXPECT_EQ(loop.tracks.size(), 6u);
    EXPECT_EQ(s.builds, 0);
}

TEST(PostProcessHits, EveryMeterKeepsHitsInTheLoop) {
    struct Meter {
        int bars;
        int steps;
        int beat;
    };
    // The meters cover a beat longer than the bar (4 and 8), beats that do not divide the bar (7
    // and 2), one beat filling the bar (16 and 16) and bars of odd length.
    for (const Meter m : {Meter{1, 4, 8}, Meter{2, 12, 3}, Meter{4, 32, 8}, Meter{3, 7, 2}, Meter{1, 16, 16}, Meter{2, 5, 1}}) {
        FinishScene s;
        Loop loop = wholePassLoop(s);
        loop.bars = m.bars;
        loop.steps_per_bar = m.steps;
        loop.beat_steps = m.beat;
        loop.rules_version = 3;
        // This group makes the on-kick conversion write new hits on the beats, which is one way a
        // step could end up outside the loop.
        loop.tracks[1].group = "Clap_4x4_EDM";
        const int total = m.bars * m.steps;
        for (Track& part : loop.tracks) {
            // The loop was written for 32 steps. Hits past the new end are removed first, so one
            // found there afterwards must come from the pass.
            std::erase_if(part.notes, [total](const Note& n) { return n.step >= total; });
        }
        // The curve needs as many entries as the bar has steps, or the accents would be skipped.
        // At 130 % a velocity of 100 becomes 130, which tests the upper limit.
        s.style.accentCurvePct.assign(static_cast<std::size_t>(m.steps), 130.0);
        postProcessHits(s.ctx, loop, s.builder());
        for (const Track& part : loop.tracks) {
            for (const Note& n : part.notes) {
                EXPECT_GE(n.step, 0) << part.id << " " << m.steps;
                EXPECT_LT(n.step, total) << part.id << " " << m.steps;
                EXPECT_GE(n.vel, 1);
                EXPECT_LE(n.vel, 127);
            }
        }
    }
}

}  // namespace
}  // namespace km
