// The extra parts, the kit refinement and the finishing pass over every style of the shipped
// rulebook, on a catalog with two sounds in every group of its inventory.
#include <gtest/gtest.h>

#include <cmath>

#include "generator/figure.h"
#include "generator/finishing_pass.h"
#include "generator/kit_coherence.h"
#include "generator/rhythm_tags.h"
#include "generator/sample_character.h"
#include "generator/ctx.h"
#include "model/loop.h"
#include "support/fake_catalog.h"
#include "support/generation_fixtures.h"
#include "support/shipped_rules.h"

namespace km {
namespace {

// Builds the catalog from the inventory's group names; the counts stored there are ignored. The
// sounds differ in brightness and length so that choices based on those have something to tell
// apart.
std::shared_ptr<Catalog> shippedInventoryCatalog(const Rules& rules) {
    auto catalog = kmtest::catalogOf({});
    int n = 0;
    for (const auto& [category, groups] : rules.inventory) {
        for (const auto& [group, count] : groups) {
            // n runs on across the groups, so neighbouring groups do not get the same pair of
            // values.
            for (int i = 1; i <= 2; ++i, ++n) {
                Sample sound = kmtest::librarySound(group + "_" + std::to_string(i), group, category);
                sound.shaker_kind = shakerKind(group);
                // Brightness cycles through 0 to 3 in steps of 0.5 and the end through 40 to 640
                // ms. As 7 and 11 share no factor, a pair comes back after 77 sounds; n = 12 gives
                // 2.5 and 100 ms.
                sound.brightness = static_cast<float>(n % 7) * 0.5f;
                sound.end_ms = 40.0 + (n % 11) * 60.0;
                catalog->entries.push_back(sound);
            }
        }
    }
    return catalog;
}

// The first sound of the group, or empty text.
std::string firstSoundOf(const Catalog& catalog, const std::string& group) {
    const std::vector<std::int32_t> sounds = catalog.samplesInGroup(group);
    return sounds.empty() ? std::string() : catalog.entries[static_cast<std::size_t>(sounds.front())].id;
}

// Places a hit on step 0 and on each further multiple of the given spacing below total. A group
// without sounds leaves the sample text empty.
Track shippedPart(const Catalog& catalog, const std::string& id, Role role, const std::string& group, int every,
                  int total) {
    Track part;
    part.id = id;
    part.role = role;
    part.group = group;
    part.sample = firstSoundOf(catalog, group);
    // Velocities stay within 40 to 119, clear of both ends of the range checked later: step 12
    // gives 84 mod 80 = 4, so 44.
    for (int step = 0; step < total; step += every) part.notes.push_back(makeHit(step, 40 + (step * 7) % 80, false));
    return part;
}

// Meter, beat and tempo come from the style, so the steps are counted from its bar length and not
// from a fixed 16. The result depends on nothing but its arguments, which lets the test build the
// same loop twice.
Loop shippedStyleLoop(const Ctx& ctx, const Style& style, std::uint64_t seed) {
    Loop loop;
    loop.genre = style.id;
    loop.seed = seed;
    loop.bpm = static_cast<float>(style.tempoDefault);
    loop.steps_per_bar = style.stepsPerBar;
    loop.beat_steps = style.beatSteps;
    loop.rules_version = ctx.rulesVersion();
    const int total = loop.bars * loop.steps_per_bar;
    const Catalog& c = *ctx.catalog;
    // Seeds 0 to 3 cover the four pairings of clap and shaker: Clap_Main with the open shaker at
    // 0, Clap_4x4_EDM with the fast one at 1, Clap_Main with the fast one at 2, Clap_4x4_EDM with
    // the open one at 3.
    loop.tracks = {shippedPart(c, "kick", RoleKick, "Kick_House_Classic", 4, total),
                   shippedPart(c, "clap", RoleClap, seed % 2 == 0 ? "Clap_Main" : "Clap_4x4_EDM", 8, total),
                   shippedPart(c, "snare", RoleSnare, "Snare_Blooming", 8, total),
                   shippedPart(c, "closed_hat", RoleClosedHat, "Closed_Hat_Main", 1, total),
                   shippedPart(c, "open_hat", RoleOpenHat, "Open_Hat_Dark", 4, total),
                   shippedPart(c, "shaker", RoleShaker, seed % 3 == 0 ? "Shaker_Shell_Soft_Open" : "Shaker_Shell_Soft_Fast", 1, total),
                   shippedPart(c, "perc1", RolePercMid, "Perc_High_Main", 3, total)};
    return loop;
}

// The builder holds a reference to the catalog, so the catalog must outlive it.
ProfilePartBuilder trapClapBuilder(const Catalog& catalog) {
    return [&catalog](const Ctx&, const Loop&, const std::string& id, Role role, bool&, Track& part, const std::string&) {
        part = Track();
        part.id = id;
        part.role = role;
        part.group = "Clap_Trap_Short";
        part.sample = firstSoundOf(catalog, part.group);
        // False tells the caller that the group has no sound; the part has been overwritten by
        // then all the same.
        return !part.sample.empty();
    };
}

void expectFieldsInRange(const Loop& loop, const std::string& where) {
    const int total = loop.bars * loop.steps_per_bar;
    for (const Track& part : loop.tracks) {
        EXPECT_GE(part.pan, -1.0f) << where << part.id;
        EXPECT_LE(part.pan, 1.0f) << where << part.id;
        // NaN and infinity are checked for by name because a gain has no upper limit here that
        // would catch infinity.
        EXPECT_TRUE(std::isfinite(part.gain_pct) && part.gain_pct >= 0.0f) << where << part.id;
        EXPECT_GE(part.layer_gain, 0.0f) << where << part.id;
        EXPECT_LE(part.layer_gain, 100.0f) << where << part.id;
        for (const Note& n : part.notes) {
            EXPECT_GE(n.step, 0) << where << part.id;
            EXPECT_LT(n.step, total) << where << part.id;
            EXPECT_GE(n.vel, 1) << where << part.id;
            EXPECT_LE(n.vel, 127) << where << part.id;
            EXPECT_GE(n.nudge_ms, -4.0f) << where << part.id;
            EXPECT_LE(n.nudge_ms, 4.0f) << where << part.id;
        }
    }
}

TEST(FinishingShippedStyles, EveryStyleInRangeTheSameTwiceAndASecondPassOnlyMovesOn) {
    const Rules& rules = kmtest::shippedVariant();
    const std::shared_ptr<Catalog> catalog = shippedInventoryCatalog(rules);
    const ProfilePartBuilder builder = trapClapBuilder(*catalog);
    int extraParts = 0;
    for (const std::string& id : rules.styleOrder) {
        for (std::uint64_t seed = 0; seed < 4; ++seed) {
            Ctx ctx = kmtest::contextFor(rules, id);
            ctx.catalog = catalog.get();
            ctx.bpm = ctx.style->tempoDefault;
            const std::string where = id + " seed " + std::to_string(seed) + ": ";
            // The steps run in this order for both loops: extra parts first, so that the kit
            // refinement and the finishing pass see them too. The lambda uses ctx by reference and
            // must not outlive this round.
            auto finish = [&](Loop& loop) {
                ctx.addWorldKick(loop, 1);
                ctx.addEarCandy(loop, 2);
                refineKitSamples(ctx, loop);
                ctx.addLayers(loop);
                postProcessHits(ctx, loop, builder);
            };
            Loop loop = shippedStyleLoop(ctx, *ctx.style, seed);
            const std::size_t parts = loop.tracks.size();
            finish(loop);
            // Counts the net growth in parts; the sum checked at the end shows that the sweep did
            // exercise added parts.
            extraParts += static_cast<int>(loop.tracks.size() - parts);
            expectFieldsInRange(loop, where);

            // Built afresh but finished with the same ctx, so the comparison also fails if the
            // first run left something in ctx that alters the second.
            Loop again = shippedStyleLoop(ctx, *ctx.style, seed);
            finish(again);
            EXPECT_EQ(again, loop) << where;

            // A second pass changes a part only to give it ghost notes or thin it, as the next
            // qualifying part, or (older rules) to turn down an open shaker that took a fast
            // shaker's sound in the first pass.
            loop.warnings.clear();
            const Loop once = loop;
            postProcessHits(ctx, loop, builder);
            loop.warnings.clear();
            // Must stop the test here, as the loop below indexes both part lists together and
            // takes the same position to mean the same part.
            ASSERT_EQ(loop.tracks.size(), once.tracks.size()) << where;
            for (std::size_t i = 0; i < loop.tracks.size(); ++i) {
                if (loop.tracks[i] == once.tracks[i]) continue;
                // A tag counts when the second pass added it. A part that already had the tag and
                // changed again fails, unless another of the three tags is new.
                const bool ghosted = hasTag(loop.tracks[i], kTagGhost) && !hasTag(once.tracks[i], kTagGhost);
                const bool thinned = hasTag(loop.tracks[i], kTagThinned) && !hasTag(once.tracks[i], kTagThinned);
                const bool turnedDown = hasTag(loop.tracks[i], kTagFastQuiet) && !hasTag(once.tracks[i], kTagFastQuiet);
                EXPECT_TRUE(ghosted || thinned || turnedDown) << where << loop.tracks[i].id;
            }
            expectFieldsInRange(loop, where);
        }
    }
    EXPECT_GT(extraParts, 0);
}

}  // namespace
}  // namespace km
