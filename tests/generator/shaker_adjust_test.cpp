#include "generator/shaker_adjust.h"

#include <gtest/gtest.h>

#include <algorithm>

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
    Sample foreignGenre = shakerSound("fastA_techno", "Shaker_Fast_A", kShakerKindFast);
    foreignGenre.genres_only = true;
    foreignGenre.genres = {"techno"};
    Sample notAShaker = shakerSound("perc_fast", "Shaker_Fast_A", kShakerKindFast);
    notAShaker.category = "PERC";
    return kmtest::catalogOf({shakerSound("open1", "Shaker_Open_X", kShakerKindOpen),
                              shakerSound("fastB1", "Shaker_Fast_B", kShakerKindFast),
                              shakerSound("fastA1", "Shaker_Fast_A", kShakerKindFast), foreignGenre, notAShaker,
                              shakerSound("fastZ1", "Shaker_Fast_Zero", kShakerKindFast),
                              shakerSound("fastA0", "Shaker_Fast_A", kShakerKindFast),
                              shakerSound("plain1", "Shaker_Plain", kShakerKindNone)});
}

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
    for (int i = 0; i < hits; ++i) part.notes.push_back(makeHit(i % (16 * bars), 100, false));
    return part;
}

Loop shakerLoop(std::uint64_t seed, int bars) {
    Loop loop;
    loop.genre = "bossa";
    loop.seed = seed;
    loop.bars = bars;
    return loop;
}

// The sparse off-beat figure of a 16-step, 4-beat grid, replayed from the stream state after the
// draws that came before the figure's mode.
std::vector<Note> expectedOpenFigure(Rng rng, int bars, bool denseHats) {
    const std::vector<int> offbeats = {2, 6, 10, 14};
    const std::uint64_t r = rng.next() % 100;
    int mode = 0;
    if (denseHats) {
        mode = r < 60 ? 1 : 3;
    } else {
        mode = r < 40 ? 0 : r < 70 ? 1 : r < 90 ? 2 : 3;
    }
    std::vector<Note> hits;
    for (int bar = 0; bar < bars; ++bar) {
        std::vector<int> positions;
        if (mode == 0) positions = offbeats;
        if (mode == 1) {
            for (std::size_t i = rng.uniform() * 100.0 < 50.0 ? 0 : 1; i < 4; i += 2) positions.push_back(offbeats[i]);
        }
        if (mode == 2) {
            const std::uint64_t c = rng.next() % 3;
            for (std::uint64_t i = 0; i <= c; ++i) positions.push_back(offbeats[rng.next() % 4]);
        }
        if (mode == 3 && (bar % 2 == 1 || bars == 1)) positions.push_back(14);
        std::sort(positions.begin(), positions.end());
        positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
        for (const int p : positions) {
            Note hit;
            hit.step = bar * 16 + p;
            hit.vel = p == 14 ? 100 : 88;
            hit.swing = true;
            hits.push_back(hit);
        }
    }
    return hits;
}

TEST(CollectFastShakers, WeightedGroupsOfTheGenreInCatalogOrder) {
    const ShakerScene scene(true);
    std::vector<std::string> ids = {"kept"};
    collectFastShakers(scene.ctx, scene.style.familyWeights.at("SHAKER"), ids);
    EXPECT_EQ(ids, (std::vector<std::string>{"kept", "fastA1", "fastA0"}));
    collectFastShakers(scene.ctx, scene.style.familyWeights.at("SHAKER"), ids);
    EXPECT_EQ(ids.size(), 5u);  // a second call appends again
}

TEST(ShakerAdjust, CrowdedOpenShakerWithoutFastShakersIsRewrittenAfterTheSwapDraw) {
    const ShakerScene scene(false);
    bool sawSwapChance = false;
    bool sawRewriteChance = false;
    for (std::uint64_t seed = 0; seed < 40; ++seed) {
        Loop loop = shakerLoop(seed, 4);
        loop.tracks.push_back(shakerPart("open1", 40, 4));
        adjustShakers(scene.ctx, loop);
        Rng rng = loopStream(loop, "shaker:shaker-role");
        const bool swapChance = rng.uniform() * 100.0 < 60.0;
        (swapChance ? sawSwapChance : sawRewriteChance) = true;
        const Track& part = loop.tracks[0];
        EXPECT_EQ(part.notes, expectedOpenFigure(rng, 4, false)) << seed;
        EXPECT_EQ(part.rhythm, "sixteenths+open");
        EXPECT_EQ(part.sample, "open1");
    }
    EXPECT_TRUE(sawSwapChance && sawRewriteChance);
}

TEST(ShakerAdjust, CrowdedOpenShakerTakesAFastShakerSoundOnTheSwapDraw) {
    const ShakerScene scene(true);
    const std::vector<std::string> fast = {"fastA0", "fastA1", "fastB1"};  // sorted, each once
    int swapped = 0;
    for (std::uint64_t seed = 0; seed < 40; ++seed) {
        Loop loop = shakerLoop(seed, 2);
        loop.tracks.push_back(shakerPart("open1", 12, 2));
        const Track before = loop.tracks[0];
        adjustShakers(scene.ctx, loop);
        Rng rng = loopStream(loop, "shaker:shaker-role");
        const Track& part = loop.tracks[0];
        if (rng.uniform() * 100.0 < 60.0) {
            ++swapped;
            EXPECT_EQ(part.sample, fast[rng.next() % 3]) << seed;
            EXPECT_EQ(part.group, part.sample == "fastB1" ? "Shaker_Fast_B" : "Shaker_Fast_A");
            EXPECT_EQ(part.notes, before.notes);
            EXPECT_EQ(part.rhythm, before.rhythm);
        } else {
            EXPECT_EQ(part.notes, expectedOpenFigure(rng, 2, false)) << seed;
            EXPECT_EQ(part.sample, "open1");
        }
    }
    EXPECT_GT(swapped, 0);
    EXPECT_LT(swapped, 40);
}

TEST(ShakerAdjust, AFixedShakerSwapsWithoutAChanceDrawOrStaysAsItIs) {
    ShakerScene scene(true);
    scene.fixShakerPart();
    Loop loop = shakerLoop(9, 2);
    loop.tracks.push_back(shakerPart("open1", 12, 2));
    adjustShakers(scene.ctx, loop);
    Rng rng = loopStream(loop, "shaker:shaker-role");
    const std::vector<std::string> fast = {"fastA0", "fastA1", "fastB1"};
    EXPECT_EQ(loop.tracks[0].sample, fast[rng.next() % 3]);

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

TEST(ShakerAdjust, ASampleLockedShakerIsRewrittenWithoutTheSwapDraw) {
    const ShakerScene scene(true);
    Loop loop = shakerLoop(3, 2);
    loop.tracks.push_back(shakerPart("open1", 12, 2));
    loop.tracks[0].lock_sample = true;
    adjustShakers(scene.ctx, loop);
    EXPECT_EQ(loop.tracks[0].notes, expectedOpenFigure(loopStream(loop, "shaker:shaker-role"), 2, false));
    EXPECT_EQ(loop.tracks[0].sample, "open1");
}

TEST(ShakerAdjust, ASparseOpenShakerIsRewrittenOnlyUnderADenseOpenHat) {
    const ShakerScene scene(true);
    for (std::uint64_t seed = 0; seed < 20; ++seed) {
        Loop loop = shakerLoop(seed, 2);
        loop.tracks.push_back(shakerPart("open1", 6, 2));
        const Loop sparseAlone = loop;
        adjustShakers(scene.ctx, loop);
        EXPECT_EQ(loop, sparseAlone);

        loop.tracks.push_back(kmtest::partWithHits("open_hat", RoleOpenHat, {2, 6, 10, 14, 18, 22, 26, 30}));
        adjustShakers(scene.ctx, loop);
        // Dense hats: only the alternate off-beats or the phrase's last off-beat; the mode is the first draw.
        EXPECT_EQ(loop.tracks[0].notes, expectedOpenFigure(loopStream(loop, "shaker:shaker-role"), 2, true)) << seed;
        EXPECT_EQ(loop.tracks[0].rhythm, "sixteenths+open");
    }
}

TEST(ShakerAdjust, LastOffbeatOfThePhrase) {
    const ShakerScene scene(true);
    Loop dense = shakerLoop(0, 2);
    dense.tracks.push_back(kmtest::partWithHits("open_hat", RoleOpenHat, {2, 6, 10, 14, 18, 22, 26, 30}));
    int checked = 0;
    for (std::uint64_t seed = 0; seed < 60 && checked < 2; ++seed) {
        for (const int bars : {1, 2}) {
            Loop loop = dense;
            loop.seed = seed;
            loop.bars = bars;
            loop.tracks.insert(loop.tracks.begin(), shakerPart("open1", 3 * bars, bars));
            if (loopStream(loop, "shaker:shaker-role").next() % 100 < 60) continue;
            adjustShakers(scene.ctx, loop);
            ASSERT_EQ(loop.tracks[0].notes.size(), 1u);
            EXPECT_EQ(loop.tracks[0].notes[0].step, bars == 1 ? 14 : 30);
            EXPECT_EQ(loop.tracks[0].notes[0].vel, 100);
            EXPECT_TRUE(loop.tracks[0].notes[0].swing);
            ++checked;
        }
    }
    EXPECT_EQ(checked, 2);
}

TEST(ShakerAdjust, AnOddMeterWithoutOffbeatsLeavesTheShakerSilent) {
    const ShakerScene scene(false);
    Loop loop = shakerLoop(5, 2);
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

    loop.tracks[1].notes.push_back(loop.tracks[1].notes[0]);
    adjustShakers(scene.ctx, loop);
    EXPECT_EQ(loop.tracks[0].gain_pct, static_cast<float>(40.0f * 0.85));
    EXPECT_EQ(loop.tracks[0].rhythm, "sixteenths+fastq");
    const Loop once = loop;
    adjustShakers(scene.ctx, loop);
    EXPECT_EQ(loop, once);
}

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
