/*
 * Checks how well the sounds of a kit fit together and how that score steers the choice of sounds.
 * kitCoherence looks up the parts' samples in the catalog and adds up bonuses and penalties,
 * mainly from their brightness. refineKitSamples goes through the parts in order and swaps a
 * sample for another of the same group when the score rises by enough. The tests set the
 * brightness values by hand, so the expected scores can be added up on paper.
 */
#include "generator/kit_coherence.h"

#include <gtest/gtest.h>

#include "generator/ctx.h"
#include "model/loop.h"
#include "support/fake_catalog.h"
#include "support/fixture_rulebooks.h"
#include "support/generation_fixtures.h"

namespace km {
namespace {

// Brightness is the one value the tests vary here; what else a score depends on is set on the
// returned sample by the test itself.
Sample brightSound(const std::string& id, const std::string& group, float brightness) {
    Sample s = kmtest::librarySound(id, group, "PERC");
    s.brightness = brightness;
    return s;
}

// The group defaults to empty, and refineKitSamples leaves such a part on its sample.
Track kitPart(const std::string& id, Role role, const std::string& sample, const std::string& group = "") {
    Track part;
    part.id = id;
    part.role = role;
    part.sample = sample;
    part.group = group;
    return part;
}

// The scene owns the catalog, while ctx holds a plain pointer to it. catalog is declared before
// ctx, so it is built first and destroyed last.
struct KitScene {
    std::shared_ptr<Catalog> catalog;
    Ctx ctx;
    Loop loop;

    explicit KitScene(std::vector<Sample> sounds)
        : catalog(kmtest::catalogOf(std::move(sounds))), ctx(kmtest::contextFor(kmtest::fixtureBase(), "techno")) {
        ctx.catalog = catalog.get();
        loop.genre = "techno";
        loop.seed = 11;
    }
};

TEST(KitCoherence, BackbeatAgainstHatsWithoutAKick) {
    KitScene scene({brightSound("clap_a", "C", 2.1f), brightSound("clap_b", "C", 3.0f), brightSound("hat", "H", 2.9f),
                    brightSound("shaker", "S", 2.5f)});
    scene.loop.tracks = {kitPart("clap", RoleClap, "clap_a"), kitPart("hat", RoleClosedHat, "hat")};
    // The hat at 2.9 is brighter than the clap at 2.1, the wanted order, which earns 0.6. Below,
    // the clap at 3.0 is brighter than the shaker at 2.5, which costs 0.3; a shaker counts as a
    // hat here.
    EXPECT_FLOAT_EQ(kitCoherence(scene.ctx, scene.loop), 0.6f);
    scene.loop.tracks = {kitPart("clap", RoleClap, "clap_b"), kitPart("shaker", RoleShaker, "shaker")};
    EXPECT_FLOAT_EQ(kitCoherence(scene.ctx, scene.loop), -0.3f);
    // Without hats the order is not scored.
    scene.loop.tracks = {kitPart("clap", RoleClap, "clap_b")};
    EXPECT_EQ(kitCoherence(scene.ctx, scene.loop), 0.0f);
}

TEST(KitCoherence, PercussionSpreadIsCappedPerPair) {
    KitScene scene({brightSound("p1", "P", 1.0f), brightSound("p2", "P", 2.0f), brightSound("p3", "P", 2.25f)});
    scene.loop.tracks = {kitPart("perc1", RolePercMid, "p1"), kitPart("perc2", RolePercHigh, "p2")};
    EXPECT_FLOAT_EQ(kitCoherence(scene.ctx, scene.loop), 0.4f);
    scene.loop.tracks.push_back(kitPart("tom", RoleTom, "p3"));
    // Brightness differences by pair: p1 to p2 is 1.0 and p1 to p3 is 1.25, both capped at 0.4,
    // and p2 to p3 is 0.25, which counts in full. The tom takes part as percussion.
    EXPECT_FLOAT_EQ(kitCoherence(scene.ctx, scene.loop), 0.4f + 0.4f + 0.25f);
}

TEST(KitCoherence, KinshipWithTheKickAndTheBackbeatAboveIt) {
    Sample kick = brightSound("kick", "K", 1.5f);
    kick.indexed = true;
    kick.path = "/sounds/a/kick.wav";
    Sample clap = brightSound("clap", "C", 2.0f);
    clap.indexed = true;
    clap.path = "/sounds/a/clap.wav";
    Sample own = brightSound("own_hat", "H", 3.0f);
    own.own_sound = true;
    Sample dark = brightSound("dark_snare", "S", 1.0f);
    dark.indexed = true;
    dark.path = "/sounds/b/snare.wav";
    KitScene scene({kick, clap, own, dark});
    scene.loop.tracks = {kitPart("kick", RoleKick, "kick"), kitPart("clap", RoleClap, "clap"),
                         kitPart("hat", RoleClosedHat, "own_hat")};
    // clap: same source 0.15 + same folder 0.3; hat: another source; order 0.6; backbeat over kick 0.3.
    EXPECT_FLOAT_EQ(kitCoherence(scene.ctx, scene.loop), 0.15f + 0.3f + 0.6f + 0.3f);

    scene.loop.tracks = {kitPart("kick", RoleKick, "kick"), kitPart("snare", RoleSnare, "dark_snare")};
    // Kick and snare share the source (0.15) but not the folder, and the snare at 1.0 is darker
    // than the kick at 1.5, which costs 0.3. Without hats no order term is added.
    EXPECT_FLOAT_EQ(kitCoherence(scene.ctx, scene.loop), 0.15f - 0.3f);

    // The first kick part decides: when its sound is not in the catalog there is no kick.
    scene.loop.tracks.insert(scene.loop.tracks.begin(), kitPart("kick0", RoleKick, "missing"));
    // The real kick is still in the loop, in second place, but it is not used as a substitute, so
    // both the kinship and the brightness term fall away.
    EXPECT_FLOAT_EQ(kitCoherence(scene.ctx, scene.loop), 0.0f);
}

// A gain of 0.05 is not enough for a swap and a gain of 0.06 is.
TEST(RefineKitSamples, KeepsACandidateOnlyWhenClearlyBetter) {
    // The spread of two percussion sounds is the whole score: 0 now, 0.05 or 0.06 with the candidate.
    for (const auto& [candidate, taken] : {std::pair{0.05f, false}, std::pair{0.06f, true}}) {
        KitScene scene({brightSound("anchor", "Perc_A", 0.0f), brightSound("g_now", "Perc_G", 0.0f),
                        brightSound("g_other", "Perc_G", candidate)});
        Track anchor = kitPart("perc1", RolePercMid, "anchor", "Perc_A");
        // The lock keeps the anchor at brightness 0, so the spread depends on the second part
        // alone.
        anchor.lock_sample = true;
        scene.loop.tracks = {anchor, kitPart("perc2", RolePercHigh, "g_now", "Perc_G")};
        refineKitSamples(scene.ctx, scene.loop);
        EXPECT_EQ(scene.loop.tracks[1].sample, taken ? "g_other" : "g_now") << candidate;
        EXPECT_EQ(scene.loop.tracks[1].group, "Perc_G");
        EXPECT_EQ(scene.loop.tracks[0].sample, "anchor");
    }
}

TEST(RefineKitSamples, NeverTakesTheSoundOfAnotherPart) {
    KitScene scene({brightSound("far", "Perc_G", 3.0f), brightSound("g_now", "Perc_G", 0.0f),
                    brightSound("anchor", "Perc_A", 0.0f)});
    Track other = kitPart("perc1", RolePercMid, "far", "Perc_G");
    other.lock_sample = true;
    Track anchor = kitPart("perc3", RolePercMid, "anchor", "Perc_A");
    anchor.lock_sample = true;
    // Perc_G offers perc2 one sound besides its own, and perc1 already plays it. Both other parts
    // are locked, so perc2 is the one part that could change.
    scene.loop.tracks = {other, kitPart("perc2", RolePercHigh, "g_now", "Perc_G"), anchor};
    refineKitSamples(scene.ctx, scene.loop);
    EXPECT_EQ(scene.loop.tracks[1].sample, "g_now");
}

TEST(RefineKitSamples, PartsItLeavesAlone) {
    KitScene scene({brightSound("k1", "Kick_G", 0.0f), brightSound("k2", "Kick_G", 3.0f), brightSound("p1", "Perc_G", 0.0f),
                    brightSound("p2", "Perc_G", 3.0f), brightSound("lonely", "Perc_One", 1.0f),
                    brightSound("anchor", "Perc_A", 0.0f)});
    Track locked = kitPart("perc1", RolePercMid, "p1", "Perc_G");
    locked.lock_sample = true;
    // In p2 a brighter sound exists that would widen the spread, but perc1 is locked and perc2
    // names no group. perc3 is alone in its group and perc4 names none either. The kick stays on
    // k1 although Kick_G also has k2.
    scene.loop.tracks = {kitPart("kick", RoleKick, "k1", "Kick_G"), locked, kitPart("perc2", RolePercMid, "p1"),
                         kitPart("perc3", RolePercMid, "lonely", "Perc_One"), kitPart("perc4", RolePercMid, "anchor")};
    const Loop before = scene.loop;
    refineKitSamples(scene.ctx, scene.loop);
    EXPECT_EQ(scene.loop, before);
}

TEST(RefineKitSamples, GreedyInPartOrder) {
    // perc2 moves away from the others first (0 to 0.8); against its new sound perc3's candidate
    // no longer helps, though it would have against the old one.
    KitScene scene({brightSound("a0", "Perc_A", 0.0f), brightSound("b0", "Perc_B", 0.0f), brightSound("b1", "Perc_B", 0.4f),
                    brightSound("c0", "Perc_C", 0.0f), brightSound("c1", "Perc_C", 0.4f)});
    Track first = kitPart("perc1", RolePercMid, "a0", "Perc_A");
    first.lock_sample = true;
    scene.loop.tracks = {first, kitPart("perc2", RolePercMid, "b0", "Perc_B"), kitPart("perc3", RolePercMid, "c0", "Perc_C")};
    refineKitSamples(scene.ctx, scene.loop);
    EXPECT_EQ(scene.loop.tracks[1].sample, "b1");
    // With b1 in place the score is 0.8. Taking c1 would gain 0.4 against a0 and lose 0.4 against
    // b1, which has the same brightness, so the score would stay at 0.8.
    EXPECT_EQ(scene.loop.tracks[2].sample, "c0");
}

}  // namespace
}  // namespace km
