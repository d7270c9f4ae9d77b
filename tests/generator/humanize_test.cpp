/*
 * Checks humanizeTracks, which writes small timing offsets into the nudge_ms of a loop's hits. The
 * tests build a loop, run the call once or twice and compare the notes with fixed numbers or with
 * a copy taken earlier. The offsets come from random streams keyed by genre, seed, part id and the
 * part's midi_gen, so the expected values hold only for the fixture's genre and seed.
 */
#include "generator/humanize.h"

#include <gtest/gtest.h>

#include "model/loop.h"
#include "model/rng.h"
#include "support/generation_fixtures.h"

namespace km {
namespace {

// A change of the genre, the seed or the ids "hat" and "snare" here selects other streams and
// makes the tables below wrong.
Loop humanizeFixtureLoop() {
    Loop loop;
    loop.genre = "techno";
    loop.seed = 77;
    loop.tracks.push_back(kmtest::partWithHits("hat", RoleClosedHat, {0, 2, 4, 6}));
    loop.tracks.push_back(kmtest::partWithHits("snare", RoleSnare, {4, 12, 20, 28}));
    loop.tracks.push_back(kmtest::partWithHits("perc1", RolePercMid, {3, 11}));
    loop.tracks.push_back(kmtest::partWithHits("perc2", RolePercHigh, {5, 13}));
    return loop;
}

// Offsets u x 8 - 4 of the loop's streams (genre "techno", seed 77), the draws u worked out
// with SplitMix64 from the stream recipe: base = FNV-1a("techno") XOR 77, state = mix(base XOR
// FNV-1a(tag) + G).
constexpr float kHatHuman2[] = {3.80749559f, -0.168103993f, -3.4095068f, -1.09391558f};  // "hat:human:2"
// Three values serve a part of four hits, because the test that reads them presets one hit, which
// takes no draw.
constexpr float kHatHuman0[] = {1.47646058f, -3.31932306f, -3.80695868f};                // "hat:human:0"
constexpr float kSnareHuman0First = 3.65554047f;                                       // "snare:human:0"

TEST(Humanize, EveryHitOfAHatFromItsOwnStream) {
    Loop loop = humanizeFixtureLoop();
    loop.tracks[0].midi_gen = 2;
    humanizeTracks(loop, "");
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(loop.tracks[0].notes[i].nudge_ms, kHatHuman2[i]) << i;
        EXPECT_GE(loop.tracks[0].notes[i].nudge_ms, -4.0f);
        EXPECT_LE(loop.tracks[0].notes[i].nudge_ms, 4.0f);
    }
}

// Hit 1 is skipped without using up a number, so hit 2 gets the second value of the stream and hit
// 3 the third.
TEST(Humanize, AnOffsetAlreadySetKeepsItAndTakesNoDraw) {
    Loop loop = humanizeFixtureLoop();
    loop.tracks[0].notes[1].nudge_ms = 0.5f;
    humanizeTracks(loop, "");
    EXPECT_EQ(loop.tracks[0].notes[0].nudge_ms, kHatHuman0[0]);
    EXPECT_EQ(loop.tracks[0].notes[1].nudge_ms, 0.5f);
    EXPECT_EQ(loop.tracks[0].notes[2].nudge_ms, kHatHuman0[1]);
    EXPECT_EQ(loop.tracks[0].notes[3].nudge_ms, kHatHuman0[2]);
}

TEST(Humanize, BackbeatPartsOnlyTheirSwungHits) {
    Loop loop = humanizeFixtureLoop();
    const Loop before = loop;
    humanizeTracks(loop, "");
    EXPECT_EQ(loop.tracks[1], before.tracks[1]);  // no swung hit: untouched

    Note ghost;
    ghost.step = 27;
    ghost.swing = true;
    loop.tracks[1].notes.push_back(ghost);
    // The ghost stands last in the list and still gets the first number of the stream: the four
    // hits without swing take no draw.
    humanizeTracks(loop, "snare");
    EXPECT_EQ(loop.tracks[1].notes.back().nudge_ms, kSnareHuman0First);
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(loop.tracks[1].notes[i].nudge_ms, 0.0f);
}

TEST(Humanize, StrictTimeRolesAndLockedPartsAreNeverNudged) {
    Loop loop;
    loop.genre = "techno";
    for (const Role role : {RoleKick, RoleCrash, RoleTambOverlay, RoleReverseClap, RoleReverseHat}) {
        Track part = kmtest::partWithHits(roleId(role), role, {0, 3, 5});
        // With swing set, a missing offset is due to the role and not to the rule that backbeat
        // parts move only their swung hits.
        for (Note& hit : part.notes) hit.swing = true;
        loop.tracks.push_back(part);
    }
    Track locked = kmtest::partWithHits("hat", RoleClosedHat, {1, 3});
    locked.lock_midi = true;
    loop.tracks.push_back(locked);
    const Loop before = loop;
    humanizeTracks(loop, "");
    EXPECT_EQ(loop, before);
}

TEST(Humanize, ASecondCallChangesNothing) {
    Loop loop = humanizeFixtureLoop();
    // Swing brings the snare into the first pass too, so the second call meets offsets in all four
    // parts.
    for (Note& hit : loop.tracks[1].notes) hit.swing = true;
    humanizeTracks(loop, "");
    const Loop once = loop;
    humanizeTracks(loop, "");
    EXPECT_EQ(loop, once);
}

TEST(Humanize, OnlyTheNamedPart) {
    Loop loop = humanizeFixtureLoop();
    humanizeTracks(loop, "perc1");
    for (const Track& part : loop.tracks) {
        for (const Note& hit : part.notes) {
            if (part.id == "perc1") {
                EXPECT_NE(hit.nudge_ms, 0.0f);
            } else {
                EXPECT_EQ(hit.nudge_ms, 0.0f) << part.id;
            }
        }
    }
}

TEST(Humanize, ThePartsGenerationCounterChangesOnlyThatPart) {
    Loop a = humanizeFixtureLoop();
    Loop b = humanizeFixtureLoop();
    b.tracks[2].midi_gen = 1;
    humanizeTracks(a, "");
    humanizeTracks(b, "");
    EXPECT_NE(a.tracks[2].notes, b.tracks[2].notes);
    // The counter is joined with the part id in the stream tag, so raising it for perc1 cannot
    // shift the numbers of the other three.
    for (const std::size_t i : {0u, 1u, 3u}) EXPECT_EQ(a.tracks[i].notes, b.tracks[i].notes) << i;
}

}  // namespace
}  // namespace km
