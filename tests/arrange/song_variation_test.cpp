// Song variation: which parts drift, where hits may drop out or appear, and the amount's limits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "arrange/song_variation.h"
#include "model/rng.h"
#include "support/loop_parts.h"

namespace km {
namespace {

using kmtest::hitSteps;
using kmtest::partOf;

// 52 bars of 16 steps make 832 steps, which is six and a half phrases of 128 steps.
constexpr int kVariedSongSteps = 52 * 16;

// A 52-bar song whose parts hit every step.
Loop busySong(std::vector<Track> parts) {
    Loop song;
    song.genre = "techno";
    song.seed = 9;
    song.bars = 52;
    song.steps_per_bar = 16;
    std::vector<int> every;
    for (int s = 0; s < kVariedSongSteps; ++s) every.push_back(s);
    // Each original hit has velocity 90, which lets a test tell it from the hits that the
    // variation adds.
    for (Track& part : parts)
        for (const int s : every) part.notes.emplace_back(s, 90, s % 2 != 0, 0.0f);
    song.tracks = std::move(parts);
    return song;
}

// mutateSong takes the amount and the seed from this loop and changes the song passed beside it,
// so the source needs no parts.
Loop sourceWith(int mutate) {
    Loop source;
    source.genre = "techno";
    source.seed = 9;
    source.mutate = mutate;
    return source;
}

Track variedPart(Role role, int variation, bool locked = false) {
    Track part = partOf(role);
    part.variation = variation;
    part.lock_midi = locked;
    return part;
}

TEST(SongVariation, OnlyUnlockedHatsCymbalsPercussionAndTomsDrift) {
    const Loop song = busySong({variedPart(RoleClosedHat, 100), variedPart(RoleClosedHat, 0),
                                variedPart(RoleClosedHat, 100, true), variedPart(RolePercLow, 100),
                                variedPart(RoleKick, 100), variedPart(RoleSnare, 100), variedPart(RoleCrash, 100),
                                variedPart(RoleTom, 100)});
    Loop none = song;
    mutateSong(none, sourceWith(0));
    EXPECT_EQ(none, song);

    Loop mutated = song;
    mutateSong(mutated, sourceWith(100));
    // Track 1 has variation 0 and track 2 is locked. Low percussion, kick and snare stay the same
    // although they are unlocked and have variation 100. The closed hat, the crash and the tom
    // change.
    for (const std::size_t same : {1u, 2u, 3u, 4u, 5u}) EXPECT_EQ(mutated.tracks[same], song.tracks[same]) << same;
    for (const std::size_t varied : {0u, 6u, 7u}) EXPECT_NE(mutated.tracks[varied], song.tracks[varied]) << varied;
}

TEST(SongVariation, FirstPhraseAndBeatsStayAndDropsGrowLater) {
    Loop song = busySong({variedPart(RoleClosedHat, 100)});
    mutateSong(song, sourceWith(100));
    // One counter for each phrase of 128 steps: 832 / 128 = 6.5, so seven are needed. The last
    // phrase is only half as long, which is why phrase 5 is compared with phrase 1 below.
    std::vector<int> dropsPerPhrase(7, 0);
    const std::vector<int> steps = hitSteps(song.tracks[0]);
    std::vector<char> plays(kVariedSongSteps, 0);
    for (const int s : steps) plays[static_cast<std::size_t>(s)] = 1;
    for (int s = 0; s < kVariedSongSteps; ++s) {
        if (plays[static_cast<std::size_t>(s)] != 0) continue;
        EXPECT_GE(s, 8 * 16) << s;
        EXPECT_NE(s % 4, 0) << s;
        ++dropsPerPhrase[static_cast<std::size_t>(s / 128)];
    }
    EXPECT_EQ(dropsPerPhrase[0], 0);
    // Phrase 1 drops 12% of its 96 off-beat hits, phrase 5 60%: far apart whatever the draws.
    EXPECT_LT(dropsPerPhrase[1], dropsPerPhrase[5]);
}

TEST(SongVariation, AdditionsFollowEarlierHitsOnOddSteps) {
    // Hits on the even steps only: every addition lands on the odd step right after one of them.
    Loop song;
    song.bars = 52;
    song.steps_per_bar = 16;
    song.genre = "techno";
    Track hat = variedPart(RoleClosedHat, 100);
    for (int s = 0; s < kVariedSongSteps; s += 2) hat.notes.emplace_back(s, 90, false, 0.0f);
    // Appended behind step 830, this hit leaves the list out of order going in, so the sorted
    // check below shows that mutateSong puts the notes in order itself.
    hat.notes.emplace_back(8 * 16 + 4, 90, false, 0.0f);  // two hits on one step share one decision
    song.tracks = {hat};
    mutateSong(song, sourceWith(100));
    int added = 0;
    for (const Note& hit : song.tracks[0].notes) {
        // The input has no odd steps, so whatever plays on one was added. The first phrase stays
        // as it is, so the earliest place is step 129, right after the hit on 128.
        if (hit.step % 2 == 0) continue;
        ++added;
        EXPECT_GT(hit.step, 8 * 16) << hit.step;
        EXPECT_EQ(hit.vel, 50);
        EXPECT_TRUE(hit.swing);
    }
    EXPECT_GT(added, 0);
    EXPECT_TRUE(std::is_sorted(song.tracks[0].notes.begin(), song.tracks[0].notes.end(),
                               [](const Note& a, const Note& b) { return a.step < b.step; }));
    int atShared = 0;
    for (const Note& hit : song.tracks[0].notes) atShared += hit.step == 8 * 16 + 4 ? 1 : 0;
    EXPECT_TRUE(atShared == 0 || atShared == 2);

    // An amount above 100 acts as 100.
    Loop capped = song;
    // Both copies start from the song already varied above. That does no harm, since the test only
    // needs two equal starting points.
    Loop full = song;
    mutateSong(capped, sourceWith(150));
    mutateSong(full, sourceWith(100));
    EXPECT_EQ(capped, full);
}

TEST(SongVariation, AnOffBeatHitDropsWithSixPercentAPhraseAtTheDefaultVariation) {
    // The chance of phrase p is 0.06 x p x variation / 50 x mutate / 100 (0.36 in phrase 6 at the
    // defaults), compared with the first draw of the hit's own stream.
    struct Row {
        int variation, mutate;
        double perPhrase;
    };
    // The third number is the formula without the phrase: 0.06 x 100 / 50 = 0.12 for the second
    // row, and 0.06 x 50 / 100 = 0.03 for the third.
    for (const Row row : {Row{50, 100, 0.06}, Row{100, 100, 0.12}, Row{50, 50, 0.03}}) {
        Loop song = busySong({variedPart(RoleClosedHat, row.variation)});
        const Loop source = sourceWith(row.mutate);
        mutateSong(song, source);
        // Counts a step as kept only if its hit still has velocity 90. An added hit on a step
        // whose own hit was dropped must not hide the drop.
        std::vector<char> kept(kVariedSongSteps, 0);
        for (const Note& hit : song.tracks[0].notes)
            if (hit.vel == 90) kept[static_cast<std::size_t>(hit.step)] = 1;
        int dropped = 0;
        for (int s = 8 * 16; s < kVariedSongSteps; ++s) {
            if (s % 4 == 0) continue;
            const int phrase = s / 128;
            // The tag names the part, the phrase and the step within the phrase: song step 130
            // gives "closed_hat:song:mutate:1:2". Each hit thus has a stream of its own, and other
            // hits cannot shift its draw.
            const std::string tag = "closed_hat:song:mutate:" + std::to_string(phrase) + ":" + std::to_string(s % 128);
            const double u = Rng(deriveStreamSeed(loopSeed(source), tag)).uniform();
            const double chance = row.perPhrase * phrase;
            // When the draw lies almost exactly on the chance, rounding could decide either way,
            // so such a step is not judged.
            if (std::fabs(u - chance) < 1e-9) continue;
            EXPECT_EQ(kept[static_cast<std::size_t>(s)] == 0, chance > u)
                << "variation " << row.variation << ", mutate " << row.mutate << ", step " << s;
            dropped += kept[static_cast<std::size_t>(s)] == 0 ? 1 : 0;
        }
        EXPECT_GT(dropped, 0);
    }
}

TEST(SongVariation, OffBeatHitsMayDropWhileBeatsNeverDo) {
    // Two steps of the second phrase over many seeds: the beat (step 4) always stays, the
    // off-beat step 2 drops sometimes.
    int dropped = 0;
    for (std::uint64_t seed = 1; seed <= 60; ++seed) {
        Loop song;
        song.bars = 52;
        song.genre = "techno";
        Track hat = variedPart(RoleClosedHat, 100);
        // Song steps 130 and 132 lie in phrase 1, where the chance at variation 100 is 0.12. About
        // 7 of the 60 seeds should drop the off-beat hit, well clear of both limits checked at the
        // end.
        hat.notes = {Note(8 * 16 + 2, 90, false, 0.0f), Note(8 * 16 + 4, 90, false, 0.0f)};
        song.tracks = {hat};
        Loop source = sourceWith(100);
        source.seed = seed;
        mutateSong(song, source);
        const std::vector<int> steps = hitSteps(song.tracks[0]);
        EXPECT_NE(std::find(steps.begin(), steps.end(), 8 * 16 + 4), steps.end());
        dropped += std::find(steps.begin(), steps.end(), 8 * 16 + 2) == steps.end() ? 1 : 0;
    }
    EXPECT_GT(dropped, 0);
    EXPECT_LT(dropped, 60);
}

}  // namespace
}  // namespace km
