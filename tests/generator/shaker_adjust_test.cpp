/*
 * Runs adjustShakers on small hand-built loops and compares notes, sound and rhythm tag with
 * results worked out beforehand. A ShakerScene supplies style and catalog through its Ctx, while
 * the loop supplies seed, bars and hit counts; the pass edits loop.tracks in place. A crowded open
 * shaker either takes a fast shaker's sound or gets a thinner figure, and a fast shaker is turned
 * down under dense closed hats. The choices come from a stream fixed by genre and seed, so the
 * tables hold only for this exact order of draws: one draw more or less shifts the later ones.
 */
#include "generator/shaker_adjust.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "rules/sample_name.h"
#include "generator/figure.h"
#include "generator/ctx.h"
#include "model/loop.h"
#include "model/rng.h"
#include "rules/style.h"
#include "support/fake_catalog.h"
#include "support/generation_fixtures.h"

namespace km {
namespace {

Sample shakerSound(const std::string& id, const std::string& group, int kind) {
    Sample s = kmtest::librarySound(id, group, "SHAKER");
    s.shaker_kind = kind;
    return s;
}

// Open shaker "open1"; fast shakers of weighted, unweighted and foreign groups; a fast shaker
// limited to another genre; a fast-kind sound of another category.
std::shared_ptr<Catalog> shakerCatalog() {
    // Kind and group both match a weighted fast shaker, so the limit to techno is the one thing
    // that keeps this sound out of a bossa loop.
    Sample foreignGenre = shakerSound("fastA_techno", "Shaker_Fast_A", kShakerKindFast);
    foreignGenre.genres_only = true;
    foreignGenre.genres = {"techno"};
    Sample notAShaker = shakerSound("perc_fast", "Shaker_Fast_A", kShakerKindFast);
    notAShaker.category = "PERC";
    // The order matters: fastA1 stands before fastA0, so catalog order, expected from
    // collectFastShakers, can be told from the id order in which the swap picks.
    return kmtest::catalogOf({shakerSound("open1", "Shaker_Open_X", kShakerKindOpen),
                              shakerSound("fastB1", "Shaker_Fast_B", kShakerKindFast),
                              shakerSound("fastA1", "Shaker_Fast_A", kShakerKindFast), foreignGenre, notAShaker,
                              shakerSound("fastZ1", "Shaker_Fast_Zero", kShakerKindFast),
                              shakerSound("fastA0", "Shaker_Fast_A", kShakerKindFast),
                              shakerSound("plain1", "Shaker_Plain", kShakerKindNone)});
}

// ctx holds plain pointers to this object's style and catalog, so a scene must outlive its use and
// must not be copied: the copy's ctx would still point at the first scene's style.
struct ShakerScene {
    std::shared_ptr<Catalog> catalog = shakerCatalog();
    Style style;
    Ctx ctx;

    explicit ShakerScene(bool withFastFamilies) {
        style.id = "bossa";
        if (withFastFamilies) {
            style.familyWeights["SHAKER"] = {{"Shaker_Fast_A", 50.0}, {"Shaker_Fast_Zero", 0.0}};
            StylePart part;
            part.id = "shaker2";
            part.category = "SHAKER";
            // Shaker_Fast_B comes in only through this part, while Shaker_Fast_A is named here and
            // in the weights above. The swap must still count fastA0 and fastA1 once each: counted
            // twice, the pool would hold five sounds instead of three and next() mod 3 would no
            // longer fit.
            part.families = {{"Shaker_Fast_B", 10.0}, {"Shaker_Fast_A", 5.0}};
            style.parts.push_back(part);
        }
        ctx.style = &style;
        ctx.catalog = catalog.get();
    }

    void fixShakerPart() {
        StylePart part;
        part.id = "shaker";
        part.category = "SHAKER";
        part.fixed = true;
        style.parts.push_back(part);
    }
};

Track shakerPart(const std::string& sample, int hits, int bars) {
    Track part;
    part.id = "shaker";
    part.role = RoleShaker;
    part.sample = sample;
    part.rhythm = "sixteenths";
    // Hits fill consecutive steps from 0 and wrap at the loop's end. What counts is the average
    // per bar: 40 over 4 bars is 10, and 12 over 2 bars is 6, though those 12 all lie in the first
    // bar.
    for (int i = 0; i < hits; ++i) part.notes.push_back(makeHit(i % (16 * bars), 100, false));
    return part;
}

// The genre is part of the stream recipe, so another name here would invalidate the figure tables.
Loop shakerLoop(std::uint64_t seed, int bars) {
    Loop loop;
    loop.genre = "bossa";
    loop.seed = seed;
    loop.bars = bars;
    return loop;
}

// An open-shaker figure of a 16-step, 4-beat grid written as its steps ("2 10 | 26": bars
// apart by "|"): every hit swung, at velocity 100 on a bar's last off-beat (14) and 88 elsewhere.
std::vector<Note> openFigure(const std::string& steps) {
    std::vector<Note> hits;
    std::istringstream in(steps);
    std::string word;
    // Words are split at blanks, so a bar line needs blanks around it; "|30" would reach std::stoi
    // and throw. Steps count from the start of the loop, not of the bar, so an empty bar needs no
    // entry.
    while (in >> word) {
        if (word == "|") continue;
        Note hit;
        hit.step = std::stoi(word);
        hit.vel = hit.step % 16 == 14 ? 100 : 88;
        hit.swing = true;
        hits.push_back(hit);
    }
    return hits;
}

// The figures and sounds below are worked out with SplitMix64 from the stream recipe for genre
// "bossa" and the stream "shaker:shaker-role", following the rewrite's rules: the mode from
// next() mod 100, then per bar the draws of that mode.
struct SeedFigure {
    std::uint64_t seed;
    const char* steps;
};

// Only fastA1 and fastA0 pass: fastB1's group is missing from this weight table, fastZ1's has
// weight 0, and the other fast-kind sounds fail on genre or category. The entry "kept" shows that
// the list is added to, not cleared.
TEST(CollectFastShakers, WeightedGroupsOfTheGenreInCatalogOrder) {
    const ShakerScene scene(true);
    std::vector<std::string> ids = {"kept"};
    collectFastShakers(scene.ctx, scene.style.familyWeights.at("SHAKER"), ids);
    EXPECT_EQ(ids, (std::vector<std::string>{"kept", "fastA1", "fastA0"}));
    collectFastShakers(scene.ctx, scene.style.familyWeights.at("SHAKER"), ids);
    EXPECT_EQ(ids.size(), 5u);  // a second call appends again
}

// Seeds 0..39, four bars: the mode is the second draw, after the swap draw (which passes for 28
// of them and fails for 12, both ending in the rewrite without fast shakers). Every mode occurs.
constexpr SeedFigure kCrowdedFourBars[] = {
    {0, "10 | 18 22 | 34 42 | 58"},
    {1, "2 6 10 14 | 18 22 26 30 | 34 38 42 46 | 50 54 58 62"},
    {2, "6 14 | 18 26 | 38 46 | 50 58"},
    {3, "2 6 10 14 | 18 22 26 30 | 34 38 42 46 | 50 54 58 62"},
    {4, "2 6 10 14 | 18 22 26 30 | 34 38 42 46 | 50 54 58 62"},
    {5, "2 6 10 14 | 18 22 26 30 | 34 38 42 46 | 50 54 58 62"},
    {6, "2 10 | 18 26 | 34 42 | 54 62"},
    {7, "14 | 18 22 | 34 | 58"},
    {8, " | 30 |  | 62"},
    {9, " | 30 |  | 62"},
    {10, "2 6 10 14 | 18 22 26 30 | 34 38 42 46 | 50 54 58 62"},
    {11, " | 30 |  | 62"},
    {12, "2 6 | 18 22 | 34 42 46 | 62"},
    {13, "2 6 10 14 | 18 22 26 30 | 34 38 42 46 | 50 54 58 62"},
    {14, "6 | 18 22 | 34 42 | 62"},
    {15, "2 14 | 30 | 34 38 42 | 54 58"},
    {16, "2 6 10 14 | 18 22 26 30 | 34 38 42 46 | 50 54 58 62"},
    {17, " | 30 |  | 62"},
    {18, "2 6 10 14 | 18 22 26 30 | 34 38 42 46 | 50 54 58 62"},
    {19, "2 6 14 | 22 | 34 46 | 58 62"},
    {20, "2 10 | 18 26 | 38 46 | 54 62"},
    {21, "2 10 | 18 26 | 38 46 | 54 62"},
    {22, "2 6 10 14 | 18 22 26 30 | 34 38 42 46 | 50 54 58 62"},
    {23, "2 14 | 22 26 | 38 42 | 50 62"},
    {24, "2 10 | 22 30 | 38 46 | 54 62"},
    {25, "2 6 10 14 | 18 22 26 30 | 34 38 42 46 | 50 54 58 62"},
    {26, " | 30 |  | 62"},
    {27, "2 10 | 22 30 | 34 42 | 50 58"},
    {28, "2 6 10 14 | 18 22 26 30 | 34 38 42 46 | 50 54 58 62"},
    {29, "2 10 | 22 30 | 38 46 | 50 58"},
    {30, "2 6 10 14 | 18 22 26 30 | 34 38 42 46 | 50 54 58 62"},
    {31, "2 6 10 14 | 18 22 26 30 | 34 38 42 46 | 50 54 58 62"},
    {32, " | 30 |  | 62"},
    {33, "2 6 | 30 | 34 | 50"},
    {34, "14 | 18 22 | 38 42 | 50 58 62"},
    {35, "2 10 | 18 26 | 38 46 | 54 62"},
    {36, "2 6 10 14 | 18 22 26 30 | 34 38 42 46 | 50 54 58 62"},
    {37, "2 6 10 14 | 18 22 26 30 | 34 38 42 46 | 50 54 58 62"},
    {38, "2 6 10 14 | 18 22 26 30 | 34 38 42 46 | 50 54 58 62"},
    {39, "10 14 | 22 26 | 34 46 | 50 62"},
};

// With 40 hits over 4 bars the part has 10 a bar and is crowded. The swap draw is taken even
// though the style offers no fast shaker, which keeps the mode on the second draw, just as when a
// swap is possible but its draw fails.
TEST(ShakerAdjust, CrowdedOpenShakerWithoutFastShakersIsRewrittenAfterTheSwapDraw) {
    const ShakerScene scene(false);
    for (std::uint64_t seed = 0; seed < 40; ++seed) {
        Loop loop = shakerLoop(seed, 4);
        loop.tracks.push_back(shakerPart("open1", 40, 4));
        adjustShakers(scene.ctx, loop);
        const Track& part = loop.tracks[0];
        // The table is read by index, so its rows must stay in seed order from 0 without a gap.
        EXPECT_EQ(part.notes, openFigure(kCrowdedFourBars[seed].steps)) << seed;
        EXPECT_EQ(part.rhythm, "sixteenths+open");
        EXPECT_EQ(part.sample, "open1");
    }
}

// Seeds 0..39, two bars, with fast shakers: the swap draw passes (u < 0.6) and next() mod 3
// picks of fastA0, fastA1, fastB1; or it fails and the figure is rewritten (empty sound: kept).
struct SeedSwap {
    std::uint64_t seed;
    const char* sample;
    const char* steps;
};
// The rows that stay on open1 repeat the first two bars of the same seed in kCrowdedFourBars: seed
// 15 has "2 14 | 30" in both. One swap draw precedes the mode in either case and the bars are
// drawn in order, so the two tables have to change together.
constexpr SeedSwap kCrowdedTwoBars[] = {
    {0, "fastB1", ""},
    {1, "fastB1", ""},
    {2, "open1", "6 14 | 18 26"},
    {3, "fastA0", ""},
    {4, "open1", "2 6 10 14 | 18 22 26 30"},
    {5, "fastA0", ""},
    {6, "fastA0", ""},
    {7, "open1", "14 | 18 22"},
    {8, "open1", " | 30"},
    {9, "fastB1", ""},
    {10, "open1", "2 6 10 14 | 18 22 26 30"},
    {11, "fastA1", ""},
    {12, "fastA1", ""},
    {13, "open1", "2 6 10 14 | 18 22 26 30"},
    {14, "fastA0", ""},
    {15, "open1", "2 14 | 30"},
    {16, "fastA0", ""},
    {17, "fastB1", ""},
    {18, "fastA0", ""},
    {19, "fastB1", ""},
    {20, "fastB1", ""},
    {21, "fastA0", ""},
    {22, "open1", "2 6 10 14 | 18 22 26 30"},
    {23, "fastA0", ""},
    {24, "fastA0", ""},
    {25, "fastA0", ""},
    {26, "fastB1", ""},
    {27, "open1", "2 10 | 22 30"},
    {28, "open1", "2 6 10 14 | 18 22 26 30"},
    {29, "fastA0", ""},
    {30, "fastB1", ""},
    {31, "open1", "2 6 10 14 | 18 22 26 30"},
    {32, "fastA1", ""},
    {33, "fastB1", ""},
    {34, "fastB1", ""},
    {35, "fastA0", ""},
    {36, "fastB1", ""},
    {37, "fastA0", ""},
    {38, "fastA1", ""},
    {39, "open1", "10 14 | 22 26"},
};

TEST(ShakerAdjust, CrowdedOpenShakerTakesAFastShakerSoundOnTheSwapDraw) {
    const ShakerScene scene(true);
    for (const SeedSwap& row : kCrowdedTwoBars) {
        Loop loop = shakerLoop(row.seed, 2);
        loop.tracks.push_back(shakerPart("open1", 12, 2));
        const Track before = loop.tracks[0];
        adjustShakers(scene.ctx, loop);
        const Track& part = loop.tracks[0];
        EXPECT_EQ(part.sample, row.sample) << row.seed;
        if (std::string(row.sample) != "open1") {
            // The swap has to set the group along with the sample, while the crowded notes and the
            // rhythm name stay as they were, without an "+open" tag.
            EXPECT_EQ(part.group, part.sample == "fastB1" ? "Shaker_Fast_B" : "Shaker_Fast_A");
            EXPECT_EQ(part.notes, before.notes);
            EXPECT_EQ(part.rhythm, before.rhythm);
        } else {
            EXPECT_EQ(part.notes, openFigure(row.steps)) << row.seed;
            EXPECT_EQ(part.rhythm, "sixteenths+open");
        }
    }
}

// Seed 9 shows the missing chance draw: in kCrowdedTwoBars the first draw decides the swap and the
// second picks fastB1, while here the first draw itself does the picking and gives fastA1.
TEST(ShakerAdjust, AFixedShakerSwapsWithoutAChanceDrawOrStaysAsItIs) {
    ShakerScene scene(true);
    scene.fixShakerPart();
    Loop loop = shakerLoop(9, 2);
    loop.tracks.push_back(shakerPart("open1", 12, 2));
    adjustShakers(scene.ctx, loop);
    // The first draw of seed 9's stream, next() mod 3, picks the second of fastA0, fastA1, fastB1.
    EXPECT_EQ(loop.tracks[0].sample, "fastA1");

    // Sample-locked, or without fast shakers: a fixed part keeps everything.
    Loop locked = shakerLoop(9, 2);
    locked.tracks.push_back(shakerPart("open1", 12, 2));
    locked.tracks[0].lock_sample = true;
    Loop lockedBefore = locked;
    adjustShakers(scene.ctx, locked);
    EXPECT_EQ(locked, lockedBefore);

    ShakerScene bare(false);
    bare.fixShakerPart();
    Loop noFast = shakerLoop(9, 2);
    noFast.tracks.push_back(shakerPart("open1", 12, 2));
    const Loop noFastBefore = noFast;
    adjustShakers(bare.ctx, noFast);
    EXPECT_EQ(noFast, noFastBefore);
}

// Locking the sound takes away the swap but not the rewrite, since the notes are not locked.
// Without the swap draw the mode moves to the first draw, so seed 3 gives a figure other than its
// row in kCrowdedFourBars.
TEST(ShakerAdjust, ASampleLockedShakerIsRewrittenWithoutTheSwapDraw) {
    const ShakerScene scene(true);
    Loop loop = shakerLoop(3, 2);
    loop.tracks.push_back(shakerPart("open1", 12, 2));
    loop.tracks[0].lock_sample = true;
    adjustShakers(scene.ctx, loop);
    EXPECT_EQ(loop.tracks[0].notes, openFigure("10 | 26"));  // mode 2 from the stream's first draw
    EXPECT_EQ(loop.tracks[0].sample, "open1");
}

// Seeds 0..19, two bars, under a dense open hat: mode 1 (alternate off-beats, one draw a bar for
// the start) or mode 3 (the phrase's last off-beat), from the stream's first draw.
constexpr SeedFigure kSparseUnderDenseHats[] = {
    {0, "6 14 | 22 30"},
    {1, " | 30"},
    {2, " | 30"},
    {3, " | 30"},
    {4, "6 14 | 22 30"},
    {5, "2 10 | 22 30"},
    {6, "6 14 | 18 26"},
    {7, "2 10 | 22 30"},
    {8, "2 10 | 22 30"},
    {9, "6 14 | 18 26"},
    {10, " | 30"},
    {11, " | 30"},
    {12, "2 10 | 22 30"},
    {13, " | 30"},
    {14, " | 30"},
    {15, " | 30"},
    {16, "6 14 | 18 26"},
    {17, "6 14 | 22 30"},
    {18, "6 14 | 18 26"},
    {19, "2 10 | 22 30"},
};

// Six hits over 2 bars are 3 a bar, too few to count as crowded, so the first call must change
// nothing; eight open-hat hits, 4 a bar, then trigger the rewrite. In mode 1 each bar draws its
// own start, 2 or 6 steps in: seed 6 gives 6 14 in bar one and, from 16 + 2, 18 26 in bar two.
TEST(ShakerAdjust, ASparseOpenShakerIsRewrittenOnlyUnderADenseOpenHat) {
    const ShakerScene scene(true);
    for (const SeedFigure& row : kSparseUnderDenseHats) {
        const std::uint64_t seed = row.seed;
        Loop loop = shakerLoop(seed, 2);
        loop.tracks.push_back(shakerPart("open1", 6, 2));
        const Loop sparseAlone = loop;
        adjustShakers(scene.ctx, loop);
        EXPECT_EQ(loop, sparseAlone);

        loop.tracks.push_back(kmtest::partWithHits("open_hat", RoleOpenHat, {2, 6, 10, 14, 18, 22, 26, 30}));
        adjustShakers(scene.ctx, loop);
        // Dense hats: only the alternate off-beats or the phrase's last off-beat; the mode is the first draw.
        EXPECT_EQ(loop.tracks[0].notes, openFigure(row.steps)) << seed;
        EXPECT_EQ(loop.tracks[0].rhythm, "sixteenths+open");
    }
}

TEST(ShakerAdjust, LastOffbeatOfThePhrase) {
    const ShakerScene scene(true);
    Loop dense = shakerLoop(0, 2);
    dense.tracks.push_back(kmtest::partWithHits("open_hat", RoleOpenHat, {2, 6, 10, 14, 18, 22, 26, 30}));
    // Seed 1: the stream's first next() mod 100 is 60 or more, mode 3.
    for (const int bars : {1, 2}) {
        Loop loop = dense;
        loop.seed = 1;
        loop.bars = bars;
        loop.tracks.insert(loop.tracks.begin(), shakerPart("open1", 3 * bars, bars));
        adjustShakers(scene.ctx, loop);
        ASSERT_EQ(loop.tracks[0].notes.size(), 1u) << bars;
        EXPECT_EQ(loop.tracks[0].notes[0].step, bars == 1 ? 14 : 30);
        EXPECT_EQ(loop.tracks[0].notes[0].vel, 100);
        EXPECT_TRUE(loop.tracks[0].notes[0].swing);
    }
}

TEST(ShakerAdjust, AnOddMeterWithoutOffbeatsLeavesTheShakerSilent) {
    const ShakerScene scene(false);
    Loop loop = shakerLoop(5, 2);
    // Off-beats lie half a beat in: steps 2, 6, 10 and 14 with 4-step beats. With 8-step beats the
    // first would be step 4, but a 4-step bar ends at step 3, so none is left to play.
    loop.steps_per_bar = 4;
    loop.beat_steps = 8;
    loop.tracks.push_back(shakerPart("open1", 12, 2));
    adjustShakers(scene.ctx, loop);
    EXPECT_TRUE(loop.tracks[0].notes.empty());
    EXPECT_EQ(loop.tracks[0].rhythm, "sixteenths+open");
}

TEST(ShakerAdjust, FastShakerTurnedDownOnceUnderDenseClosedHats) {
    const ShakerScene scene(true);
    Loop loop = shakerLoop(1, 2);
    loop.tracks.push_back(shakerPart("fastA1", 32, 2));
    loop.tracks[0].gain_pct = 40.0f;
    Track hat = kmtest::partWithHits("closed_hat", RoleClosedHat, {});
    for (int s = 0; s < 23; ++s) hat.notes.push_back(makeHit(s, 100, false));
    loop.tracks.push_back(hat);
    const Loop lightHats = loop;
    adjustShakers(scene.ctx, loop);
    EXPECT_EQ(loop, lightHats);  // 11.5 hits per bar is not dense

    // The limit lies above 11.5 and at most at 12 hits a bar. The added hit repeats step 0, so
    // notes are counted, not distinct steps: 24 over 2 bars is 12.
    loop.tracks[1].notes.push_back(loop.tracks[1].notes[0]);
    adjustShakers(scene.ctx, loop);
    // The product is formed in double and rounded to float once, and the comparison is exact, so
    // the pass has to compute it the same way: 40 becomes 34.
    EXPECT_EQ(loop.tracks[0].gain_pct, static_cast<float>(40.0f * 0.85));
    EXPECT_EQ(loop.tracks[0].rhythm, "sixteenths+fastq");
    const Loop once = loop;
    // A second call must leave the gain at 34; turned down again, it would fall to 34 x 0.85 =
    // 28.9.
    adjustShakers(scene.ctx, loop);
    EXPECT_EQ(loop, once);
}

// Under these dense open hats an untagged, unlocked open shaker would be rewritten, so each of the
// five parts is held back by one property alone: its tag, its note lock, an unknown sound, a sound
// of no shaker kind, or its role.
TEST(ShakerAdjust, PartsItPassesOver) {
    const ShakerScene scene(true);
    Loop loop = shakerLoop(2, 2);
    loop.tracks.push_back(kmtest::partWithHits("open_hat", RoleOpenHat, {2, 6, 10, 14, 18, 22, 26, 30}));
    Track tagged = shakerPart("open1", 12, 2);
    tagged.rhythm = "x+open";
    Track locked = shakerPart("open1", 12, 2);
    locked.lock_midi = true;
    Track unknown = shakerPart("not_in_catalog", 12, 2);
    Track plain = shakerPart("plain1", 12, 2);
    Track perc = shakerPart("open1", 12, 2);
    perc.role = RolePercMid;
    loop.tracks.insert(loop.tracks.end(), {tagged, locked, unknown, plain, perc});
    const Loop before = loop;
    adjustShakers(scene.ctx, loop);
    EXPECT_EQ(loop, before);
}

}  // namespace
}  // namespace km
