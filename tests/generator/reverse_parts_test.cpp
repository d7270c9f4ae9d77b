/*
 * Checks how reverse claps and reverse hats are kept in step with the partner part whose id they
 * hold in parent. Placement rewrites their hits, nudges and run-time lengths from the partner,
 * while the editing functions pass on a new sound, draw a new rhythm, remove the parts with their
 * partner or carry loop settings over. The tests build small loops by hand and read the results
 * back by track index, so the order in which tracks are added matters.
 */
#include "generator/reverse_parts.h"

#include <gtest/gtest.h>

#include "generator/fr_hat_mask.h"
#include "generator/reverse_clap.h"
#include "generator/reverse_hat.h"
#include "generator/weighted_pick.h"
#include "support/pack_world.h"

namespace km {
namespace {

using kmtest::stepsOf;
using kmtest::partWithHits;

// At the default 120 BPM a sixteenth lasts 15000 / 120 = 125 ms, the base of the lengths expected
// below. Genre and seed feed the random streams, so changing either invalidates the variants
// listed in the rhythm tests.
Loop reverseLoop(float bpm = 120.0f, int rulesVersion = 8) {
    Loop loop;
    loop.genre = "tech_house";
    loop.seed = 11;
    loop.bpm = bpm;
    loop.rules_version = rulesVersion;
    return loop;
}

// An empty parent makes a reverse clap without a partner. The id is the same each time, so a test
// that needs to tell two of them apart renames one.
Track reverseClapOf(const std::string& parent, std::initializer_list<int> steps) {
    Track t = partWithHits("reverse_clap", RoleReverseClap, steps);
    t.parent = parent;
    return t;
}

// Where the partner has several hits on one step, the reverse clap copies just one of them, and a
// step the partner does not play is dropped.
TEST(PlaceReverseParts, ReverseClapFollowsThePartnersEarliestHit) {
    Loop loop = reverseLoop();
    Track clap = partWithHits("clap", RoleClap, {});
    // Step 4 has two hits at -3 ms ahead of the one at 5 ms, and of those two the unswung one with
    // velocity 70 wins. On step 12 the nudges tie and the unswung 50 wins. On step 28 nudge and
    // swing both tie, so the first, 40, is taken.
    clap.notes = {Note(4, 90, true, 5.0f), Note(4, 80, true, -3.0f), Note(4, 70, false, -3.0f), Note(12, 60, true, 2.0f),
                  Note(12, 50, false, 2.0f), Note(28, 40, true, 1.0f), Note(28, 30, true, 1.0f)};
    loop.tracks.push_back(clap);
    Track reverse = reverseClapOf("clap", {4, 12, 20, 28});
    for (Note& n : reverse.notes) {
        // Values away from the defaults show what placement resets: chance goes back to 100 and
        // ratchet to 1, while the mark stays.
        n.prob = 50;
        n.ratchet = 3;
        n.mark = 2;
    }
    loop.tracks.push_back(reverse);
    placeReverseParts(loop, loop);
    const Track& placed = loop.tracks[1];
    ASSERT_EQ(stepsOf(placed.notes), (std::vector<int>{4, 12, 28}));  // the partner has no hit at 20
    const int vels[] = {70, 50, 40};  // earliest nudge, then unswung, then the first
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(placed.notes[i].vel, vels[i]);
        EXPECT_EQ(placed.notes[i].prob, 100);
        EXPECT_EQ(placed.notes[i].ratchet, 1);
        EXPECT_EQ(placed.notes[i].mark, 2);
    }
    EXPECT_FLOAT_EQ(placed.notes[0].nudge_ms, -3.0f);
    EXPECT_FALSE(placed.notes[0].swing);
}

// An empty parent and a parent that cannot be found are different cases: the first keeps its hits,
// though their chance is still reset, and the second loses them all.
TEST(PlaceReverseParts, ReverseClapWithoutOrWithAMissingPartner) {
    Loop loop = reverseLoop();
    Track orphan = reverseClapOf("", {4, 12});
    orphan.notes[0].prob = 40;
    loop.tracks.push_back(orphan);
    Track lost = reverseClapOf("clap_gone", {4, 12});
    lost.id = "reverse_clap2";
    loop.tracks.push_back(lost);
    placeReverseParts(loop, loop);
    EXPECT_EQ(stepsOf(loop.tracks[0].notes), (std::vector<int>{4, 12}));
    EXPECT_EQ(loop.tracks[0].notes[0].prob, 100);
    EXPECT_TRUE(loop.tracks[1].notes.empty());

    // Pruning follows the same split. The tracks pushed here are copies of the local parts, which
    // the placement above did not touch.
    Loop pruned = reverseLoop();
    pruned.tracks.push_back(partWithHits("clap", RoleClap, {4, 28}));
    pruned.tracks.push_back(reverseClapOf("clap", {4, 12, 28}));
    pruned.tracks.push_back(orphan);
    pruned.tracks.push_back(lost);
    pruneReverseClap(pruned);
    EXPECT_EQ(stepsOf(pruned.tracks[1].notes), (std::vector<int>{4, 28}));
    EXPECT_EQ(stepsOf(pruned.tracks[2].notes), (std::vector<int>{4, 12}));  // no parent: untouched
    EXPECT_TRUE(pruned.tracks[3].notes.empty());
}

// Version 7 keeps the reverse clap's own shaping and version 8 combines it with the partner's; the
// lead-in length is set in both.
TEST(PlaceReverseParts, ReverseClapTakesThePartnersShapingFromRulesVersionEight) {
    for (int rulesVersion : {7, 8}) {
        Loop loop = reverseLoop(120.0f, rulesVersion);
        Track clap = partWithHits("clap", RoleClap, {4});
        clap.pitch = 20.0f;
        clap.decay_pct = 50.0f;
        clap.highpass_hz = 200.0f;
        clap.lowpass_hz = 8000.0f;
        loop.tracks.push_back(clap);
        Track reverse = reverseClapOf("clap", {4});
        reverse.pitch = 10.0f;
        reverse.decay_pct = 2.0f;
        reverse.highpass_hz = 100.0f;
        reverse.lowpass_hz = 9000.0f;
        reverse.rev_beats = 0.375f;
        loop.tracks.push_back(reverse);
        placeReverseParts(loop, loop);
        const Track& placed = loop.tracks[1];
        if (rulesVersion == 8) {
            // The pitches add up to 20 + 10 = 30, which is held at 24.
            EXPECT_FLOAT_EQ(placed.pitch, 24.0f);
            EXPECT_FLOAT_EQ(placed.decay_pct, 5.0f);  // 5 x 50 / 100 = 2.5, raised to 5
            // Both filter limits end at the partner's values, which here leave the narrower band:
            // 200 is above 100 and 8000 is below 9000.
            EXPECT_FLOAT_EQ(placed.highpass_hz, 200.0f);
            EXPECT_FLOAT_EQ(placed.lowpass_hz, 8000.0f);
        } else {
            EXPECT_FLOAT_EQ(placed.pitch, 10.0f);
            EXPECT_FLOAT_EQ(placed.decay_pct, 2.0f);
        }
        // 0.375 beats of four sixteenths at 125 ms each make 187.5 ms.
        EXPECT_FLOAT_EQ(placed.rev_len_ms, 0.375f * 4 * 125.0f);
        EXPECT_EQ(placed.rev_limit_ms, 0.0f);
        EXPECT_EQ(placed.rev_tail_ms, 0.0f);
    }
    Loop loop = reverseLoop();
    loop.tracks.push_back(reverseClapOf("", {4}));
    placeReverseParts(loop, loop);
    EXPECT_FLOAT_EQ(loop.tracks[0].rev_len_ms, 250.0f);  // no lead-in length: two steps
}

// An eighth lasts 30000 / bpm ms, and the phase says how far into it the reverse hit sits. The
// expected columns all follow from that one position and the length of the forward hat.
TEST(PlaceReverseParts, ReverseHatTimingAndRunTimeLengths) {
    struct Case {
        float bpm;
        float phase;
        float fwdMs;
        // How far the hit moves from its own odd step: at 60 BPM a phase of 0.8 puts it 0.8 x 500
        // = 400 ms into the eighth, and the step itself lies at 250, which leaves 150.
        float nudgeOdd;
        // The time before the hit less the forward hat and 6 ms, but at least 25: 125 - 30 - 6 =
        // 89.
        float limit;
        // The rest of the eighth after the hit less a tenth of the eighth, where that tenth counts
        // as at least 10 ms: 125 - 25 = 100, and at 400 BPM 37.5 - 10 = 27.5.
        float tail;
        // 0.27 of the eighth, at least 25 ms: 500 ms give 135, while 75 ms would give 20.25 and
        // are raised to 25.
        float len;
        // Set only when the forward hat leaves too little room: 125 - 120 - 6 is below 25, so the
        // forward hat is cut to 125 - 25 - 6 = 94 ms.
        float cut;
    } cases[] = {
        {60.0f, 0.8f, 0.0f, 150.0f, 394.0f, 50.0f, 135.0f, 0.0f},
        {60.0f, 0.5f, 0.0f, 0.0f, 244.0f, 200.0f, 135.0f, 0.0f},
        {60.0f, 0.0f, 0.0f, 0.0f, 244.0f, 200.0f, 135.0f, 0.0f},  // no timing: straight
        {120.0f, 0.5f, 30.0f, 0.0f, 89.0f, 100.0f, 67.5f, 0.0f},
        {120.0f, 0.5f, 120.0f, 0.0f, 25.0f, 100.0f, 67.5f, 94.0f},  // the forward hat is cut
        {400.0f, 0.5f, 0.0f, 0.0f, 31.5f, 27.5f, 25.0f, 0.0f},
    };
    for (const Case& c : cases) {
        Loop loop = reverseLoop(c.bpm);
        loop.tracks.push_back(partWithHits("closed_hat", RoleClosedHat, {0, 2}));
        // A stale cut from an earlier placement; the rows that need no cut expect it to go back to
        // 0.
        loop.tracks[0].fwd_cut_ms = 7.0f;
        Track hat = partWithHits("reverse_hat", RoleReverseHat, {1, 3});
        hat.notes[0].swing = true;
        hat.notes.emplace_back(4, 100, false, 0.0f);
        hat.parent = "closed_hat";
        hat.rev_phase = c.phase;
        hat.rev_fwd_ms = c.fwdMs;
        loop.tracks.push_back(hat);
        placeReverseParts(loop, loop);
        const Track& placed = loop.tracks[1];
        const float twoStep = 2 * 15000.0f / c.bpm;
        // A phase of 0 means none was set and counts as the middle of the eighth.
        const float t = c.phase > 0 ? c.phase : 0.5f;
        EXPECT_NEAR(placed.notes[0].nudge_ms, c.nudgeOdd, 1e-3) << c.bpm << " " << c.phase;
        EXPECT_FALSE(placed.notes[0].swing);
        EXPECT_NEAR(placed.notes[2].nudge_ms, twoStep * t, 1e-3);  // an even step sits t of an eighth late
        EXPECT_NEAR(placed.rev_limit_ms, c.limit, 1e-3) << c.bpm << " " << c.fwdMs;
        EXPECT_NEAR(placed.rev_tail_ms, c.tail, 1e-3);
        EXPECT_NEAR(placed.rev_len_ms, c.len, 1e-3);
        EXPECT_NEAR(loop.tracks[0].fwd_cut_ms, c.cut, 1e-3);
    }
}

TEST(PlaceReverseParts, BeforeRulesVersionSixOnlyTheCutsAreReset) {
    Loop loop = reverseLoop(120.0f, 5);
    loop.tracks.push_back(partWithHits("closed_hat", RoleClosedHat, {0}));
    loop.tracks[0].fwd_cut_ms = 9.0f;
    // With rules version 8 a reverse clap whose partner is gone loses its hits; here it keeps them
    // and gets no length.
    loop.tracks.push_back(reverseClapOf("gone", {4}));
    placeReverseParts(loop, loop);
    EXPECT_EQ(loop.tracks[0].fwd_cut_ms, 0.0f);
    EXPECT_EQ(stepsOf(loop.tracks[1].notes), std::vector<int>{4});
    EXPECT_EQ(loop.tracks[1].rev_len_ms, 0.0f);
}

// The partner already carries its new sound when the refresh is called, so the old sample id is
// passed along to tell which reverse parts were following it.
TEST(ReverseEdits, NewSoundOfThePartnerReachesUnlockedReverseParts) {
    kmtest::PackWorld world;
    world.addSound("hat_b", "Hat_Closed_Basic", 80.0);
    Loop loop = reverseLoop();
    Track hat = partWithHits("closed_hat", RoleClosedHat, {0});
    hat.sample = "hat_b";
    hat.group = "Hat_Closed_Basic";
    hat.category = "CLOSED_HAT";
    // Half of the 80 ms sound is heard, which gives the 40 ms expected for the forward length.
    hat.decay_pct = 50.0f;
    loop.tracks.push_back(hat);
    Track follows = partWithHits("reverse_hat", RoleReverseHat, {1});
    follows.parent = "closed_hat";
    follows.sample = "hat_a";
    follows.rev_fwd_ms = 12.0f;
    // Each copy differs from the first in one respect besides its id: another sample, a locked
    // sample, or no forward length.
    Track ownFile = follows;
    ownFile.id = "reverse_hat2";
    ownFile.sample = "hat_other";
    Track locked = follows;
    locked.id = "reverse_hat3";
    locked.lock_sample = true;
    Track unpaired = follows;
    unpaired.id = "reverse_hat4";
    unpaired.rev_fwd_ms = 0.0f;
    loop.tracks.insert(loop.tracks.end(), {follows, ownFile, locked, unpaired});

    refreshReverseSample(world.ctx(), loop, "closed_hat", "hat_a");
    EXPECT_EQ(loop.tracks[1].sample, "hat_b");
    EXPECT_EQ(loop.tracks[1].group, "Hat_Closed_Basic");
    EXPECT_EQ(loop.tracks[1].category, "CLOSED_HAT");
    EXPECT_FLOAT_EQ(loop.tracks[1].rev_fwd_ms, 40.0f);
    EXPECT_EQ(loop.tracks[2].sample, "hat_other");
    EXPECT_FLOAT_EQ(loop.tracks[2].rev_fwd_ms, 40.0f);  // its length follows whatever its sound
    EXPECT_EQ(loop.tracks[3].sample, "hat_a");
    // The lock holds back the new length as well as the new sound.
    EXPECT_FLOAT_EQ(loop.tracks[3].rev_fwd_ms, 12.0f);
    EXPECT_EQ(loop.tracks[4].sample, "hat_b");
    // A forward length of 0 marks a hat that does not pair; it takes the new sound but must not
    // become paired by it.
    EXPECT_EQ(loop.tracks[4].rev_fwd_ms, 0.0f);

    const Loop before = loop;
    refreshReverseSample(world.ctx(), loop, "nobody", "hat_b");
    EXPECT_EQ(loop.tracks[1].sample, before.tracks[1].sample);
}

// Track 0 is the clap and track 1 its reverse clap. A variant is a bit mask of the backbeats, with
// steps 4, 12, 20 and 28 as bits 1, 2, 4 and 8, so hits on 4 and 20 make 1 + 4 = 5. The four
// weights belong to variants 8, 5, 10 and 1 in that order.
class NewReverseRhythm : public ::testing::Test {
protected:
    NewReverseRhythm() {
        world.style.wp5.reverseClapWeights = {40.0, 30.0, 20.0, 10.0};
        loop = reverseLoop();
        loop.tracks.push_back(partWithHits("clap", RoleClap, {4, 12, 20, 28}));
        loop.tracks.back().notes[1].vel = 77;
        loop.tracks.push_back(reverseClapOf("clap", {4, 20}));  // variant 5
    }
    kmtest::PackWorld world;
    Loop loop;
};

TEST_F(NewReverseRhythm, ReverseClapDrawsAnotherVariantFromTheStyleWeights) {
    // Rounds 1..30 of tech_house seed 11, from variant 5: the stream "reverse_clap:wp5:midi:" +
    // counter picks by 40, 30, 20, 10 among variants 8, 5, 10, 1 without the one playing, worked
    // out with SplitMix64.
    const std::uint32_t variants[] = {8, 5, 8, 1, 8, 5, 10, 8, 10, 1, 5, 8, 1, 8, 1,
                                      10, 1, 10, 5, 1, 8, 1, 8, 5, 10, 8, 5, 10, 8, 10};
    for (int round = 0; round < 30; ++round) {
        // Read before the redraw, because the variant now playing is left out: from variant 5 the
        // draw is among 8, 10 and 1 with weights 40, 20 and 10.
        const std::uint32_t current = backbeatMaskOf(loop.tracks[1]);
        // Set again in each round to show that a successful redraw clears it.
        loop.tracks[1].has_b = true;
        ASSERT_TRUE(newReverseRhythm(world.ctx(), loop, "reverse_clap"));
        EXPECT_EQ(loop.tracks[1].midi_gen, round + 1);
        EXPECT_EQ(backbeatMaskOf(loop.tracks[1]), variants[round]) << round;
        EXPECT_NE(variants[round], current);
        EXPECT_EQ(loop.tracks[1].rhythm, "reverse_clap");
        EXPECT_FALSE(loop.tracks[1].has_b);
    }
}

TEST_F(NewReverseRhythm, DefaultWeightsWithoutWp5) {
    // Turns the fixture's own weights off, so the built-in ones apply.
    world.style.wp5.present = false;
    // The first draw of "reverse_clap:wp5:midi:1" picks variant 8 of 75, 0, 10, 5.
    ASSERT_TRUE(newReverseRhythm(world.ctx(), loop, "reverse_clap"));
    EXPECT_EQ(backbeatMaskOf(loop.tracks[1]), 8u);
}

// The counter names the random stream of the next draw, so a refusal that raised it would change
// later rhythms. Refused are a missing partner, a locked rhythm, a part that is not a reverse
// part, an unknown id and a draw with nothing left to choose.
TEST_F(NewReverseRhythm, RefusalsLeaveTheCounterAsItWas) {
    loop.tracks[1].parent = "gone";
    EXPECT_FALSE(newReverseRhythm(world.ctx(), loop, "reverse_clap"));
    EXPECT_EQ(loop.tracks[1].midi_gen, 0);
    loop.tracks[1].parent = "clap";
    loop.tracks[1].lock_midi = true;
    EXPECT_FALSE(newReverseRhythm(world.ctx(), loop, "reverse_clap"));
    EXPECT_FALSE(newReverseRhythm(world.ctx(), loop, "clap"));
    EXPECT_FALSE(newReverseRhythm(world.ctx(), loop, "nobody"));
    loop.tracks[1].lock_midi = false;
    world.style.wp5.reverseClapWeights = {0.0, 1.0, 0.0, 0.0};  // only the variant it plays
    EXPECT_FALSE(newReverseRhythm(world.ctx(), loop, "reverse_clap"));
    EXPECT_EQ(loop.tracks[1].midi_gen, 0);
    EXPECT_EQ(stepsOf(loop.tracks[1].notes), (std::vector<int>{4, 20}));

    // A partner without the drawn backbeats: no hits, the counter stays raised.
    world.style.wp5.reverseClapWeights = {1.0, 0.0, 0.0, 0.0};
    // Variant 8 needs a clap on step 28. The refusal comes after the draw this time, so false does
    // not mean that the part is unchanged.
    loop.tracks[0].notes.clear();
    EXPECT_FALSE(newReverseRhythm(world.ctx(), loop, "reverse_clap"));
    EXPECT_EQ(loop.tracks[1].midi_gen, 1);
    EXPECT_TRUE(loop.tracks[1].notes.empty());
}

// No closed hat is in this loop and the redraw still succeeds, unlike that of a reverse clap whose
// partner is gone. The phrase stays as it was.
TEST_F(NewReverseRhythm, ReverseHatGetsDifferentHitsFromNewMasks) {
    Track hat = partWithHits("reverse_hat", RoleReverseHat, {});
    FrMask full{};
    full.fill(1);
    // Starting from the full mask gives the first round hits to differ from.
    hat.notes = reverseHatHits(full);
    hat.phrase = 6;
    hat.parent = "closed_hat";
    loop.tracks.push_back(hat);
    for (int round = 0; round < 10; ++round) {
        const std::vector<int> before = stepsOf(loop.tracks[2].notes);
        ASSERT_TRUE(newReverseRhythm(world.ctx(), loop, "reverse_hat"));
        const std::vector<int> after = stepsOf(loop.tracks[2].notes);
        // New masks are drawn until the hits differ: reverse hits sit on the odd sixteenths.
        EXPECT_NE(after, before) << round;
        EXPECT_FALSE(after.empty()) << round;
        for (const int step : after) {
            EXPECT_EQ(step % 2, 1) << round;
            EXPECT_LT(step, 32) << round;
        }
        EXPECT_EQ(loop.tracks[2].midi_gen, round + 1);
        EXPECT_EQ(loop.tracks[2].rhythm, "fr_pair");
        EXPECT_EQ(loop.tracks[2].phrase, 6);
    }
}

TEST(ReverseEdits, RemovingAPartRemovesItsReverseParts) {
    Loop loop = reverseLoop();
    loop.tracks.push_back(partWithHits("clap", RoleClap, {4}));
    loop.tracks.push_back(reverseClapOf("clap", {4}));
    loop.tracks.push_back(reverseClapOf("", {4}));
    Track hat = partWithHits("reverse_hat", RoleReverseHat, {1});
    hat.parent = "clap";
    loop.tracks.push_back(hat);
    Track notReverse = partWithHits("snare", RoleSnare, {4});
    notReverse.parent = "clap";
    loop.tracks.push_back(notReverse);
    // An empty id removes nothing; if it were compared like any other, it would match the parts
    // that have no parent.
    removePairedReverseParts(loop, "");
    EXPECT_EQ(loop.tracks.size(), 5u);
    removePairedReverseParts(loop, "clap");
    // The clap itself stays, and so does the snare: it names the clap as parent but has no reverse
    // role.
    ASSERT_EQ(loop.tracks.size(), 3u);
    EXPECT_EQ(loop.tracks[1].parent, "");
    EXPECT_EQ(loop.tracks[2].id, "snare");
}

// The source's mode is taken over when it is on, when its sidechain is above 0 or when its rules
// version is 6 or later. Otherwise, as with version 5 and both at 0, the destination keeps its own
// mode. The scale is carried over in every case.
TEST(ReverseEdits, ProcessingSettingsCarryOver) {
    struct Case {
        int sourceMode;
        int sidechain;
        int rulesVersion;
        int destinationMode;
        int expected;
    } cases[] = {{1, 0, 3, 0, 1}, {0, 20, 3, 1, 0}, {0, 0, 6, 1, 0}, {0, 0, 5, 1, 1}, {0, 0, 5, 0, 0}};
    for (const Case& c : cases) {
        Loop source, destination;
        source.per_part_processing = c.sourceMode;
        source.sidechain = c.sidechain;
        source.rules_version = c.rulesVersion;
        source.processing_scale = 70;
        destination.per_part_processing = c.destinationMode;
        carryProcessingSettings(destination, source);
        EXPECT_EQ(destination.per_part_processing, c.expected) << c.sourceMode << c.sidechain << c.rulesVersion;
        EXPECT_EQ(destination.processing_scale, 70);
    }
}

}  // namespace
}  // namespace km
