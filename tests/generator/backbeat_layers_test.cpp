/*
 * Runs `addLayers` over a small loop and catalog and checks which second sound, level and rhythm
 * tag a clap or snare part ends up with. A `LayerScene` supplies the style, catalog and loop; a
 * test switches on the settings it needs, adds parts, then makes the call. Where a level is
 * random, the test opens the same "bb-layer" stream afresh and repeats the draws in the same
 * order. An extra, missing or reordered draw therefore fails a test even when the chosen sound
 * looks right. `layerWeights` and `layerSample` are also tested on their own.
 */
#include "generator/backbeat_layers.h"

#include <gtest/gtest.h>

#include "generator/ctx.h"
#include "model/loop.h"
#include "model/rng.h"
#include "rules/style.h"
#include "support/fake_catalog.h"
#include "support/fixture_rulebooks.h"
#include "support/generation_fixtures.h"

namespace km {
namespace {

using kmtest::librarySound;
using kmtest::partWithHits;

// A wp2 profile style (a copy of the fixture's "classic_house" that tests change) over a catalog
// of backbeat sounds, one or two per group.
struct LayerScene {
    Style style = *kmtest::fixtureVariant().findStyle("classic_house");
    std::shared_ptr<Catalog> catalog = kmtest::catalogOf(
        {librarySound("clap_main_1", "Clap_Main", "CLAP"), librarySound("clap_main_2", "Clap_Main", "CLAP"),
         librarySound("snare_main_1", "Snare_Dance_Main", "SNARE"), librarySound("snare_main_2", "Snare_Dance_Main", "SNARE"),
         librarySound("bloom_1", "Snare_Blooming", "SNARE"), librarySound("bloom_2", "Snare_Blooming", "SNARE"),
         librarySound("heavy_1", "Snare_Heavy", "SNARE"), librarySound("snap_1", "Snap", "SNAP"),
         librarySound("clap4_1", "Clap_4x4_EDM", "CLAP")});
    Ctx ctx;
    Loop loop;

    LayerScene() {
        ctx.rules = &kmtest::fixtureVariant();
        // The context points into this same object, so a copied scene would still read the style
        // of the scene it was copied from.
        ctx.style = &style;
        ctx.catalog = catalog.get();
        ctx.bpm = 124.0;
        // The layer settings start switched off, so a test meets just the ones it sets. A negative
        // clap chance also takes no draw: the walk over three snare layers further down counts
        // three chance draws and nothing before them.
        style.wp2.clapLayerIfSnare = -1.0;
        style.wp2.snareLayers.clear();
        style.wp2.layerIfClap.clear();
        style.wp2.heavySnareUnderClapPct = 0.0;
        loop.genre = style.id;
        loop.seed = 21;
        loop.bpm = 124.0f;
    }

    // Steps 4, 12, 20 and 28 are the second and fourth beats of two 16-step bars. Tests use the
    // returned reference before adding another part, because a further `push_back` may move the
    // tracks.
    Track& add(const std::string& id, Role role, const std::string& sample = "") {
        Track part = partWithHits(id, role, {4, 12, 20, 28});
        part.sample = sample;
        loop.tracks.push_back(part);
        return loop.tracks.back();
    }

    // Starts the stream from its beginning on each call, so a test replays the draws from the
    // first one, including those whose value it does not need.
    Rng stream() const { return loopStream(loop, "bb-layer"); }
};

TEST(LayerWeights, FromTheStylesPartsOrItsFamilies) {
    LayerScene s;
    ASSERT_NE(s.ctx.layerWeights(RoleClap, "CLAP"), nullptr);
    // Compares addresses: the result is the style's own map, not an equal one built for the call.
    EXPECT_EQ(s.ctx.layerWeights(RoleClap, "CLAP"), &s.style.familyWeights.at("CLAP"));
    EXPECT_EQ(s.ctx.layerWeights(RoleSnap, "SNAP"), nullptr);

    Style patterns = *kmtest::fixtureVariant().findStyle("techno");
    Ctx ctx = s.ctx;
    ctx.style = &patterns;
    // This style's weights come from its parts, so a family name that matches nothing still yields
    // the clap groups.
    const WeightMap* clap = ctx.layerWeights(RoleClap, "NOT_READ");
    ASSERT_NE(clap, nullptr);
    EXPECT_EQ(clap->count("Clap_Main"), 1u);
    EXPECT_EQ(ctx.layerWeights(RoleSnap, "SNAP"), nullptr);
}

TEST(LayerSample, DrawsAGroupWithSoundsThatTheRulesAllowElseThePreferredOne) {
    LayerScene s;
    s.style.wp2.forbidden = {"Snare_Blooming"};
    // Only "Snare_Dance_Main" can win despite having the smallest weight: one rival is forbidden
    // and the other has no sounds in the catalog.
    const WeightMap weights = {{"Snare_Blooming", 90.0}, {"Snare_Dance_Main", 10.0}, {"Snare_Missing", 50.0}};
    for (std::uint64_t seed = 0; seed < 20; ++seed) {
        Rng rng(seed);
        const std::string id = layerSample(s.ctx, rng, &weights, "Snap", s.loop);
        // `rfind` with position 0 can match only at the start, so a result of 0 means that the id
        // begins with the prefix.
        EXPECT_EQ(id.rfind("snare_main_", 0), 0u) << id;
        EXPECT_EQ(kmtest::drawsBetween(Rng(seed), rng), 2u);  // the group, then the sound
    }
    // When no weighted group is usable, the preferred group takes over, just as it does when there
    // are no weights at all.
    const WeightMap nothingUsable = {{"Snare_Blooming", 1.0}};
    Rng rng(3);
    EXPECT_EQ(layerSample(s.ctx, rng, &nothingUsable, "Snap", s.loop), "snap_1");
    EXPECT_EQ(layerSample(s.ctx, rng, nullptr, "Snap", s.loop), "snap_1");
    // A copy of the generator marks the place before the call, to show that a preferred group
    // without sounds costs no draw.
    const Rng before = rng;
    EXPECT_EQ(layerSample(s.ctx, rng, nullptr, "Snap_Missing", s.loop), "");
    EXPECT_EQ(kmtest::drawsBetween(before, rng), 0u);
}

TEST(BackbeatLayers, AClapLayerUnderASnareWhenItsChanceDrawPasses) {
    int clapLayers = 0;
    for (std::uint64_t seed = 0; seed < 80; ++seed) {
        LayerScene s;
        s.style.wp2.clapLayerIfSnare = 8.0;
        s.style.wp2.snareLayers = {{"Snare_Blooming", 100.0}};
        s.loop.seed = seed;
        s.add("snare", RoleSnare, "snare_main_1");
        s.ctx.addLayers(s.loop);
        const Track& snare = s.loop.tracks[0];
        Rng rng = s.stream();
        // The clap chance is drawn first and decides which draws follow. A draw of 0.05 gives 5,
        // below 8, so the clap layer wins; 0.5 gives 50 and the snare layers get their turn.
        if (rng.uniform() * 100.0 < 8.0) {
            ++clapLayers;
            rng.next();  // the clap group
            rng.next();  // the clap sound
            EXPECT_EQ(snare.layer.rfind("clap_main_", 0), 0u) << seed;
            // The clap level runs from 50 up to 70: a draw of 0.5 gives 60.
            EXPECT_EQ(snare.layer_gain, static_cast<float>(rng.uniform() * 20.0 + 50.0));
            EXPECT_EQ(snare.rhythm, "+layer_clap");
        } else {
            rng.uniform();  // the snare layer's chance
            rng.next();     // its sound
            EXPECT_EQ(snare.layer.rfind("bloom_", 0), 0u) << seed;
            // The snare level is 12 to 24 percent, scaled by the part's level of 100: a draw of
            // 0.5 gives 18.
            EXPECT_EQ(snare.layer_gain, static_cast<float>((rng.uniform() * 12.0 + 12.0) / 100.0 * 100.0));
            EXPECT_EQ(snare.rhythm, "+layer_Snare_Blooming");
        }
    }
    // Makes sure the 8 percent branch ran for at least one seed, as its checks would otherwise
    // prove nothing.
    EXPECT_GT(clapLayers, 0);
}

// The drawn 12 to 24 is divided by the part's level as a share of 100, then limited to 10 to 80.
// At level 20 that is 60 to 120, cut to 60 to 80; at 1000 it is 1.2 to 2.4, raised to 10. A level
// of 0 ends at the upper limit.
TEST(BackbeatLayers, SnareLayerLevelFollowsThePartsLevelWithin10To80) {
    for (const auto& [partLevel, low, high] :
         {std::tuple{100.0f, 12.0f, 24.0f}, std::tuple{20.0f, 60.0f, 80.0f}, std::tuple{1000.0f, 10.0f, 10.0f},
          std::tuple{0.0f, 80.0f, 80.0f}}) {
        for (std::uint64_t seed = 0; seed < 30; ++seed) {
            LayerScene s;
            s.style.wp2.snareLayers = {{"Snare_Blooming", 100.0}};
            s.loop.seed = seed;
            s.add("snare", RoleSnare, "snare_main_1").gain_pct = partLevel;
            s.ctx.addLayers(s.loop);
            EXPECT_GE(s.loop.tracks[0].layer_gain, low) << partLevel;
            EXPECT_LE(s.loop.tracks[0].layer_gain, high) << partLevel;
        }
    }
}

TEST(BackbeatLayers, SnareLayersWalkedInGroupOrderEachWithItsDraw) {
    LayerScene s;
    // "Snare_Absent" has no sound: its chance passes but it is passed over; "Snare_Blooming" comes
    // first by name and never passes.
    s.style.wp2.snareLayers = {{"Snare_Absent", 100.0}, {"Snare_Blooming", 0.0}, {"Snare_Heavy", 100.0}};
    s.add("snare", RoleSnare, "snare_main_1");
    s.ctx.addLayers(s.loop);
    EXPECT_EQ(s.loop.tracks[0].layer, "heavy_1");
    EXPECT_EQ(s.loop.tracks[0].rhythm, "+layer_Snare_Heavy");  // the part's own sound rolls
    Rng rng = s.stream();
    // One chance draw per group, whether it passes or not. "Snare_Absent" passes but has nothing
    // to pick from, so it takes no sound draw and the walk goes on to the next group.
    for (int i = 0; i < 3; ++i) rng.uniform();
    // "Snare_Heavy" has a single sound, yet picking it still uses a draw.
    rng.next();
    EXPECT_EQ(s.loop.tracks[0].layer_gain, static_cast<float>(std::clamp((rng.uniform() * 12.0 + 12.0), 10.0, 80.0)));
}

TEST(BackbeatLayers, TheSnareTakesTheLayerWhenTheOnlyClapSitsOnTheKick) {
    LayerScene s;
    s.style.wp2.snareLayers = {{"Snare_Blooming", 100.0}};
    s.style.wp2.layerIfClap = {{"snap", 1.0}};
    // The "on_kick" rhythm keeps this clap from counting as the backbeat, so the snare is layered
    // as if it stood alone, and the snap set for claps goes unused.
    s.add("clap", RoleClap, "clap4_1").rhythm = "on_kick";
    s.add("snare", RoleSnare, "snare_main_1");
    s.ctx.addLayers(s.loop);
    EXPECT_TRUE(s.loop.tracks[0].layer.empty());
    EXPECT_EQ(s.loop.tracks[1].layer.rfind("bloom_", 0), 0u);
}

TEST(BackbeatLayers, LayersUnderAClapByKind) {
    struct Case {
        const char* kind;
        const char* layerPrefix;
        const char* tag;
    };
    for (const Case& c : {Case{"snare", "snare_main_", "+layer_snare"}, Case{"snap", "snap_", "+layer_snap"},
                          Case{"none", "", ""}}) {
        LayerScene s;
        // With a single kind its weight decides the outcome, but the draw for the kind is still
        // taken.
        s.style.wp2.layerIfClap = {{c.kind, 1.0}};
        s.style.wp2.snareLayerGainLo = 30.0;
        s.style.wp2.snareLayerGainHi = 50.0;
        s.style.wp2.snapLayerGain = 45.0;
        s.add("clap", RoleClap, "clap_main_1");
        s.ctx.addLayers(s.loop);
        const Track& clap = s.loop.tracks[0];
        EXPECT_EQ(clap.rhythm, c.tag);
        if (std::string(c.kind) == "none") {
            EXPECT_TRUE(clap.layer.empty());
            // 60 is the level of a part that no layer has touched; the heavy snare test relies on
            // it too.
            EXPECT_EQ(clap.layer_gain, 60.0f);
            continue;
        }
        EXPECT_EQ(clap.layer.rfind(c.layerPrefix, 0), 0u) << clap.layer;
        Rng rng = s.stream();
        rng.uniform();  // the kind
        if (std::string(c.kind) == "snare") {
            rng.next();  // the sound of the preferred group: the style has no snare families
            // The level lies between the style's low and high bounds: a draw of 0.5 gives 30 + 10
            // = 40. A snap layer uses its fixed 45 instead.
            EXPECT_EQ(clap.layer_gain, static_cast<float>(30.0 + rng.uniform() * 20.0));
        } else {
            EXPECT_EQ(clap.layer_gain, 45.0f);
        }
    }
}

TEST(BackbeatLayers, AHeavySnareUnderAClapOfAStyleWithoutLayerKinds) {
    LayerScene s;
    s.style.wp2.heavySnareUnderClapPct = 100.0;
    s.add("clap", RoleClap, "clap_main_1");
    s.ctx.addLayers(s.loop);
    EXPECT_EQ(s.loop.tracks[0].layer, "heavy_1");
    EXPECT_EQ(s.loop.tracks[0].rhythm, "+layer_heavy_snare");
    EXPECT_GE(s.loop.tracks[0].layer_gain, 35.0f);
    EXPECT_LT(s.loop.tracks[0].layer_gain, 55.0f);

    // Without a heavy snare sound the level is still drawn, but no layer and no tag.
    LayerScene bare;
    bare.style.wp2.heavySnareUnderClapPct = 100.0;
    // Index 6 is "heavy_1", counting from 0 in the list that `LayerScene` passes to the catalog.
    // Adding a sound before it there means changing this index.
    bare.catalog->entries.erase(bare.catalog->entries.begin() + 6);
    bare.add("clap", RoleClap, "clap_main_1");
    bare.ctx.addLayers(bare.loop);
    EXPECT_TRUE(bare.loop.tracks[0].layer.empty());
    EXPECT_EQ(bare.loop.tracks[0].rhythm, "");
    // A drawn level is at least 35 and below 55, so it can never equal the untouched 60.
    EXPECT_NE(bare.loop.tracks[0].layer_gain, 60.0f);
}

TEST(BackbeatLayers, ASetOrLockedSoundKeepsItsLayerButStillGetsItsNoRollMark) {
    // The snare layer's chance is 100, so only the lock or the layer already set can hold it back.
    // The mark comes from the part's own sound, "bloom_1", and is added either way.
    for (const bool locked : {false, true}) {
        LayerScene s;
        s.style.wp2.snareLayers = {{"Snare_Blooming", 100.0}};
        Track& snare = s.add("snare", RoleSnare, "bloom_1");
        if (locked) {
            snare.lock_sample = true;
        } else {
            snare.layer = "clap_main_2";
        }
        s.ctx.addLayers(s.loop);
        EXPECT_EQ(s.loop.tracks[0].layer, locked ? "" : "clap_main_2");
        EXPECT_EQ(s.loop.tracks[0].rhythm, "+noroll");
    }
}

TEST(BackbeatLayers, NoRollMarkOnceHoweverOftenItRuns) {
    LayerScene s;
    s.add("clap", RoleClap, "clap_main_1");
    // The mark follows the sound, not the role: a percussion part with a heavy snare sound gets
    // it, while a plain clap and a sound absent from the catalog do not.
    s.add("perc1", RolePercMid, "heavy_1");
    s.add("snare2", RoleSnare, "missing_sound");
    s.ctx.addLayers(s.loop);
    // The second run must find the mark already there and not append another.
    s.ctx.addLayers(s.loop);
    EXPECT_EQ(s.loop.tracks[1].rhythm, "+noroll");
    EXPECT_EQ(s.loop.tracks[0].rhythm, "");
    EXPECT_EQ(s.loop.tracks[2].rhythm, "");
}

TEST(BackbeatLayers, NothingForAStyleWithoutWp2) {
    LayerScene s;
    s.style.wp2.present = false;
    s.style.wp2.heavySnareUnderClapPct = 100.0;
    // With the block present, this sound would bring a no-roll mark and the 100 percent chance a
    // heavy layer, so an unchanged loop shows that `present` stops both.
    s.add("clap", RoleClap, "heavy_1");
    const Loop before = s.loop;
    s.ctx.addLayers(s.loop);
    EXPECT_EQ(s.loop, before);
}

}  // namespace
}  // namespace km
