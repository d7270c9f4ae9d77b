/*
 * Checks how arrangeLoop turns a loop as edited into the notes that play: it returns a new Loop in
 * which bars are repeated, chances and ratchets are resolved into plain hits, and fills are
 * written. The tests build a small input with arrangedInput or fillTestLoop, arrange it, and
 * compare the result with values worked out by hand or with a second arrangement that differs in a
 * few settings. Random choices follow the loop's seed, so equal inputs must give equal outputs.
 * The rules version is part of the input, and some tests pin what an older version does.
 */
#include "arrange/arrange_loop.h"

#include <cmath>

#include <gtest/gtest.h>

#include "arrange/fill_generator.h"
#include "model/fill_kind.h"
#include "model/rng.h"
#include "support/loop_parts.h"

namespace km {
namespace {

using kmtest::partOf;

// A loop at 120 BPM (125 ms steps) whose legacy fill text keeps the automatic last-bar fill away.
Loop arrangedInput(int bars, std::vector<Track> parts, int rulesVersion = 8) {
    Loop loop;
    loop.genre = "house";
    loop.seed = 5;
    loop.bpm = 120.0f;
    loop.bars = bars;
    loop.rules_version = rulesVersion;
    loop.fill = "buildup";
    loop.tracks = std::move(parts);
    return loop;
}

// Bars are repeated up to length_bars only where whole copies fit. Three bars stay three for a
// length of 4; one bar of 48 steps stays one, as four would make 192 steps, while 4 x 32 = 128
// still passes. A length of 0 leaves the bars as they are.
TEST(ArrangeLoop, BarExpansionLimits) {
    const struct { int bars; int lengthBars; int stepsPerBar; int expectBars; } cases[] = {
        {1, 4, 16, 4}, {2, 2, 16, 2}, {1, 2, 16, 2}, {1, 4, 32, 4}, {3, 4, 16, 3}, {1, 4, 48, 1}, {2, 0, 16, 2}};
    for (const auto& c : cases) {
        Loop loop = arrangedInput(c.bars, {partOf(RoleKick, {0})});
        loop.length_bars = c.lengthBars;
        loop.steps_per_bar = c.stepsPerBar;
        const Loop before = loop;
        const Loop out = arrangeLoop(loop, false, nullptr);
        EXPECT_EQ(loop, before);
        EXPECT_EQ(out.bars, c.expectBars) << c.bars << " of " << c.lengthBars;
        // The single kick at step 0 comes back once per copy: 4 bars made from 1 give 4 hits, 3
        // bars from 3 give 1.
        const std::size_t repeats = static_cast<std::size_t>(c.expectBars / c.bars);
        EXPECT_EQ(out.tracks[0].notes.size(), repeats);
    }
}

TEST(ArrangeLoop, OwnLengthRepeatsTheInputsHitsWithSwingOnlyOnOddSteps) {
    Track part = partOf(RoleKick, {0, 1, 5});
    // The part cycles every 3 steps on its own across the 32 steps of two bars. Its hit at step 5
    // lies beyond that length and must not appear: the result is 0, 1, 3, 4, 6, 7 and so on up to
    // 30, 31.
    part.length_steps = 3;
    const Loop out = arrangeLoop(arrangedInput(2, {part}), false, nullptr);
    std::vector<int> expect;
    for (int offset = 0; offset < 32; offset += 3) {
        expect.push_back(offset);
        if (offset + 1 < 32) expect.push_back(offset + 1);
    }
    EXPECT_EQ(kmtest::hitSteps(out.tracks[0]), expect);
    // Copies of the swung hit at step 1 keep the swing on odd steps only (1, 7, 13, ... not 4, 10, ...).
    for (const Note& hit : out.tracks[0].notes) EXPECT_EQ(hit.swing, hit.step % 3 == 1 && hit.step % 2 != 0) << hit.step;
}

TEST(ArrangeLoop, ChancesAndRatchets) {
    Track part = partOf(RoleKick, {0, 2, 4});
    // A chance of 0 removes this hit, so the five hits expected below are three from the ratchet
    // at step 2 and two from the one at step 4.
    part.notes[0].prob = 0;
    part.notes[1].ratchet = 3;
    part.notes[2].ratchet = 2;
    part.notes[2].vel = 1;
    const Loop out = arrangeLoop(arrangedInput(1, {part}), false, nullptr);
    const std::vector<Note>& hits = out.tracks[0].notes;
    ASSERT_EQ(hits.size(), 5u);
    // A ratchet splits the 125 ms step evenly and writes its repeats on the same step, told apart
    // by nudge: 125 / 3 = 41.7 ms apart for three, 62.5 ms for two. The velocity falls from 90 by
    // 15 a repeat here, but a hit of velocity 1 repeats at 1 and does not sink to 0.
    const struct { int step; int vel; double nudge; } expect[] = {
        {2, 90, 0.0}, {2, 75, 125.0 / 3}, {2, 60, 250.0 / 3}, {4, 1, 0.0}, {4, 1, 62.5}};
    for (std::size_t i = 0; i < hits.size(); ++i) {
        EXPECT_EQ(hits[i].step, expect[i].step);
        EXPECT_EQ(hits[i].vel, expect[i].vel);
        EXPECT_NEAR(hits[i].nudge_ms, expect[i].nudge, 1e-3);
        // Chance and ratchet are used up by arranging: a hit that is left is certain and single,
        // so neither can be applied a second time.
        EXPECT_EQ(hits[i].prob, 100);
        EXPECT_EQ(hits[i].ratchet, 1);
    }

    // A hit at 50 % plays in some loops and not in others, and always the same way for one loop.
    int played = 0;
    // The seeds are fixed, so the count is the same on every run. The wide band around the
    // expected 50 only has to catch a chance that is ignored or badly skewed.
    for (std::uint64_t seed = 1; seed <= 100; ++seed) {
        Track half = partOf(RoleKick, {0});
        half.notes[0].prob = 50;
        Loop loop = arrangedInput(1, {half});
        loop.seed = seed;
        const Loop first = arrangeLoop(loop, false, nullptr);
        EXPECT_EQ(first, arrangeLoop(loop, false, nullptr));
        played += static_cast<int>(first.tracks[0].notes.size());
    }
    EXPECT_GT(played, 25);
    EXPECT_LT(played, 75);
}

TEST(ArrangeLoop, OldestAutomaticFillBuildsUpOnTheBackbeatPart) {
    // The muted snare stands first in the track list, yet the fill has to pass over it and go to
    // the clap.
    Track muted = partOf(RoleSnare, {});
    muted.mute = true;
    Loop loop = arrangedInput(2, {muted, partOf(RoleClap, {28}, 100)}, 1);
    // arrangedInput sets a fill text that would hold the automatic fill back, so it is reset here.
    loop.fill = "none";
    loop.last_bar_fill = true;
    const Loop out = arrangeLoop(loop, false, nullptr);
    EXPECT_TRUE(out.tracks[0].notes.empty());
    ASSERT_EQ(kmtest::hitSteps(out.tracks[1]), (std::vector<int>{28, 29, 30, 31}));
    const int vels[] = {100, 78, 94, 110};  // 62 + 48 i / 3; the existing hit keeps its higher velocity
    for (int i = 0; i < 4; ++i) EXPECT_EQ(out.tracks[1].notes[i].vel, vels[i]);

    loop.fill = "buildup";  // any legacy fill text switches the automatic fill off
    EXPECT_EQ(arrangeLoop(loop, false, nullptr).tracks[1].notes.size(), 1u);
}

TEST(ArrangeLoop, AutomaticFillIsSwitchedOffBySongModeAndLastBarEntries) {
    Loop loop = kmtest::fillTestLoop("house");
    loop.bars = 2;
    // Two bars expand to four, so the last bar is bar 3, counted from 0. The input itself has no
    // such bar yet; the entry for bar 3 further down counts in the expanded loop.
    loop.length_bars = 4;
    loop.last_bar_fill = true;
    const Loop plain = arrangeLoop(loop, false, nullptr);
    // Hits are counted here because the inputs also differ in fields such as song_mode and
    // bar_fills, which would upset a comparison of whole loops.
    auto hitCount = [](const Loop& l) {
        std::size_t n = 0;
        for (const Track& part : l.tracks) n += part.notes.size();
        return n;
    };
    Loop none = loop;
    none.last_bar_fill = false;
    none.fill = "buildup";
    const Loop without = arrangeLoop(none, false, nullptr);
    EXPECT_NE(plain, without);

    Loop song = none;
    song.fill = "none";
    song.last_bar_fill = true;
    song.song_mode = true;
    EXPECT_EQ(hitCount(arrangeLoop(song, false, nullptr)), hitCount(without));

    // An entry of type "none" adds no hits, but its presence in the last bar is enough to keep the
    // automatic fill out.
    Loop entry = none;
    entry.fill = "none";
    entry.last_bar_fill = true;
    entry.bar_fills.push_back(BarFill{3, "none", 0});
    EXPECT_EQ(hitCount(arrangeLoop(entry, false, nullptr)), hitCount(without));
}

TEST(ArrangeLoop, BarFillsOutsideTheLoopOrOfUnknownTypeAreSkipped) {
    Loop loop = kmtest::fillTestLoop("house");
    loop.fill = "buildup";
    const Loop plain = arrangeLoop(loop, false, nullptr);
    // Bars count from 0, so bar 2 is the first one past the end. Only the tracks are compared,
    // since the inputs already differ in their bar_fills lists.
    for (const BarFill& fill : {BarFill{2, "snare_roll", 0}, BarFill{-1, "snare_roll", 0}, BarFill{1, "no_such_fill", 0}}) {
        Loop skipped = loop;
        skipped.bar_fills = {fill};
        EXPECT_EQ(arrangeLoop(skipped, false, nullptr).tracks, plain.tracks) << fill.bar << " " << fill.type;
    }
    // A valid entry does change the tracks, which shows that the entries above were skipped for
    // their bar or type and not because bar fills have no effect on this loop.
    Loop filled = loop;
    filled.bar_fills = {BarFill{1, "snare_roll", 0}};
    EXPECT_NE(arrangeLoop(filled, false, nullptr).tracks, plain.tracks);
    Loop take = loop;
    take.bar_fills = {BarFill{1, "snare_roll", 9}};
    EXPECT_EQ(arrangeLoop(take, false, nullptr), arrangeLoop(take, false, nullptr));
}

TEST(ArrangeLoop, ATakeDrawsItsIntensityBeforeItsFill) {
    // Another take of a bar fill (seed not 0) gets its intensity from the first draws of its own
    // stream: in the last bar 1 when 100 x u1 < 55, else 2 when 100 x u2 < 50, else 0; in any
    // other bar 0 when 100 x u1 < 70, else 1. The fill is written from the same stream.
    std::vector<int> backbeats;
    for (int step = 4; step < 64; step += 8) backbeats.push_back(step);
    const Loop loop = arrangedInput(4, {partOf(RoleKick, {0, 16, 32, 48}), partOf(RoleSnare, backbeats)}, 3);
    const Loop plain = arrangeLoop(loop, false, nullptr);
    int intensities[3] = {};
    for (const int bar : {1, 3}) {
        for (std::uint32_t take = 1; take <= 100; ++take) {
            // This repeats the arranger's seeding. Take, loop seed and bar number all go in, so a
            // take has its own stream in each bar; a change to the formula in the arranger would
            // give existing takes other fills.
            Rng rng(rng_detail::mix(((static_cast<std::uint64_t>(take) << 20) ^ loopSeed(loop) ^
                                     fnv1a64("arr:fill:take:" + std::to_string(bar))) +
                                    rng_detail::kGolden));
            const double c = rng.uniform() * 100.0;
            int intensity = 0;
            // The second draw happens only when the first does not settle on 1, and the number of
            // draws matters because generateFill goes on with the same rng. In bar 3, u1 = 0.40
            // gives intensity 1 after one draw; u1 = 0.80 and u2 = 0.30 give 2 after two.
            if (bar == 3) intensity = c < 55.0 ? 1 : (rng.uniform() * 100.0 < 50.0 ? 2 : 0);
            else intensity = c < 70.0 ? 0 : 1;
            ++intensities[intensity];
            // The fill is laid over tracks that are already arranged, starting at step 16 or 48.
            Loop expected = plain;
            generateFill(expected, FillSnareRoll, bar * 16, intensity, rng, true);
            Loop withTake = loop;
            withTake.bar_fills = {BarFill{bar, "snare_roll", take}};
            EXPECT_EQ(arrangeLoop(withTake, false, nullptr).tracks, expected.tracks) << "bar " << bar << ", take " << take;
        }
    }
    // Of the 200 takes about 92, 85 and 22 should fall on intensities 0, 1 and 2 (70 + 22.5, 30 +
    // 55, 22.5), so this makes sure that each intensity was really tried.
    for (const int count : intensities) EXPECT_GT(count, 10);
}

TEST(ArrangeLoop, TwoBarFillsOfOneBarBothWrite) {
    Loop loop = kmtest::fillTestLoop("house");
    loop.fill = "buildup";
    auto withFills = [&loop](std::vector<BarFill> fills) {
        Loop filled = loop;
        // The list is assigned directly because setBarFill keeps one entry per bar and could not
        // build this input.
        filled.bar_fills = std::move(fills);
        return arrangeLoop(filled, false, nullptr);
    };
    const Loop both = withFills({BarFill{1, "kick_drop", 0}, BarFill{1, "perc_run", 0}});
    const Loop kickOnly = withFills({BarFill{1, "kick_drop", 0}});
    const Loop percOnly = withFills({BarFill{1, "perc_run", 0}});
    const Loop plain = withFills({});
    // Kick and percussion are written by one fill each, both from the bar's own stream.
    EXPECT_NE(kickOnly.tracks[0], plain.tracks[0]);
    EXPECT_EQ(both.tracks[0], kickOnly.tracks[0]);
    // The equality below would also hold if the percussion fill wrote nothing, so at least one of
    // the three parts has to differ from the plain loop.
    bool percChanged = false;
    for (const std::size_t perc : {9u, 10u, 11u}) {
        percChanged = percChanged || percOnly.tracks[perc] != plain.tracks[perc];
        EXPECT_EQ(both.tracks[perc], percOnly.tracks[perc]) << perc;
    }
    EXPECT_TRUE(percChanged);
}

TEST(ArrangeLoop, FromVersionFiveOneMoreHitLeavesEveryOtherHitsDrawsAlone) {
    // Version 4 must keep its old result, in which an extra hat hit alters other hits of the same
    // part. From version 5 those stay equal once the hit at step 5 is taken out. The snare and
    // percussion parts are unaffected in both.
    for (const int version : {4, 5}) {
        auto arrange = [version](std::vector<int> hatSteps) {
            Loop loop = arrangedInput(1, {partOf(RoleClosedHat, hatSteps, 80), partOf(RoleSnare, {4, 12}, 100),
                                          partOf(RolePercMid, {2, 6, 10, 14}, 70)},
                                      version);
            loop.energy = 30;
            loop.feel = 80;
            loop.detail = 90;
            return arrangeLoop(loop, false, nullptr);
        };
        const Loop plain = arrange({0, 2, 4, 6, 8, 10, 12, 14});
        const Loop more = arrange({0, 2, 4, 5, 6, 8, 10, 12, 14});
        std::vector<Note> others;
        for (const Note& hit : more.tracks[0].notes)
            if (hit.step != 5) others.push_back(hit);
        EXPECT_EQ(more.tracks[1], plain.tracks[1]);
        EXPECT_EQ(more.tracks[2], plain.tracks[2]);
        if (version >= 5) EXPECT_EQ(others, plain.tracks[0].notes);
        else EXPECT_NE(others, plain.tracks[0].notes);
    }
}

TEST(ArrangeLoop, ClearsBarsThreeAndFourAndPlaysOwnNotesInTheSecondHalf) {
    Track kick = partOf(RoleKick, {0, 8});
    kick.has_b = true;
    // notes_b counts from the start of bar 3, which is step 32 of 64: the hit at 4 lands on 36,
    // while the one at 40 would land on 72 and is dropped.
    kick.notes_b = {Note(4, 100, false, 0.0f), Note(40, 100, false, 0.0f)};  // step 40 lies past bar 4
    kick.notes_a0 = kick.notes;
    Loop loop = arrangedInput(1, {kick, partOf(RoleSnare, {4, 12})});
    loop.length_bars = 4;
    loop.bars34 = 1;
    const Loop first = arrangeLoop(loop, false, nullptr);
    EXPECT_EQ(kmtest::hitSteps(first.tracks[0]), (std::vector<int>{0, 8, 16, 24, 32, 40, 48, 56}));
    // With false the kick repeats its usual notes through all four bars, although it has a second
    // set. With true that set replaces everything from step 32 on, and the snare, which has none,
    // plays as before.
    const Loop second = arrangeLoop(loop, true, nullptr);
    EXPECT_EQ(kmtest::hitSteps(second.tracks[0]), (std::vector<int>{0, 8, 16, 24, 36}));
    EXPECT_EQ(kmtest::hitSteps(second.tracks[1]), kmtest::hitSteps(first.tracks[1]));
    // The notes now hold both halves written out, so the output keeps no second set that could be
    // applied again.
    for (const Loop* out : {&first, &second}) {
        EXPECT_EQ(out->bars34, 0);
        EXPECT_FALSE(out->tracks[0].has_b);
        EXPECT_TRUE(out->tracks[0].notes_b.empty());
        EXPECT_TRUE(out->tracks[0].notes_a0.empty());
    }
}

}  // namespace
}  // namespace km
