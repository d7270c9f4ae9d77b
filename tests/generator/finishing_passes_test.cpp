// The two finishing passes over every style of the built-in rulebook: reverse parts and the
// snare-roll part appear only where the rules version and the rule packs allow them.
#include <gtest/gtest.h>

#include "generator/forward_reverse_hats.h"
#include "generator/snare_roll.h"
#include "support/pack_world.h"
#include "rules/rulebook.h"

namespace km {
namespace {

// The rulebook's library3 is taken when it has one, else the rulebook itself. The catalog and the
// contexts below both read their styles through here, so the roll banks and the packs come from
// one set.
const Rules& packRules() { return rules().library3 ? *rules().library3 : rules(); }

// Every sound the passes may look for: basic closed hats and each style's roll banks.
void addPassSounds(Catalog& catalog) {
    auto add = [&](const std::string& id, const std::string& group, double ms) {
        Sample s;
        s.id = id;
        s.group = group;
        s.frames = 2205;
        s.active_ms = ms;
        catalog.entries.push_back(s);
    };
    add("hat_basic_1", "Hat_Closed_Basic", 40.0);
    add("hat_basic_2", "Hat_Closed_Basic", 44.0);
    // Two styles may share a bank, in which case the same id is entered twice.
    for (const auto& [id, style] : packRules().styles)
        for (const auto& [group, weight] : style.p27.rollBanks) add(group + "_roll", group, 80.0);
}

TEST(FinishingPasses, ReversePartsAndRollsOnlyWhereThePacksAllow) {
    Catalog catalog;
    addPassSounds(catalog);
    // The checks inside the loops demand absence alone, so passes that added nothing would satisfy
    // them. These flags gather what turned up over the whole sweep.
    bool sawReverseClap = false, sawReverseHat = false, sawRoll = false;
    for (const auto& [id, style] : packRules().styles) {
        Ctx ctx;
        ctx.rules = &packRules();
        ctx.style = &style;
        ctx.catalog = &catalog;
        for (int rulesVersion = 3; rulesVersion <= 8; ++rulesVersion) {
            for (std::uint64_t seed = 1; seed <= 60; ++seed) {
                // PackWorld lends its loop shape here; its own style and rules are not used, since
                // ctx points at the rulebook.
                kmtest::PackWorld shape;
                Loop loop = kmtest::packLoop(shape);
                loop.genre = id;
                loop.seed = seed;
                loop.rules_version = rulesVersion;
                // The hat must name a sound that is in this catalog.
                loop.tracks[2].sample = "hat_basic_1";
                forwardReverseHats(ctx, loop, nullptr);
                snareRollPass(ctx, loop);
                // Both conditions have to hold: a style with the pack still gets no reverse part
                // at version 5, and no roll at version 7.
                const bool reverseAllowed = ctx.wp5Active() && rulesVersion >= 6;
                const bool rollAllowed = ctx.p27Active() && rulesVersion >= 8;
                SCOPED_TRACE(id + " rules version " + std::to_string(rulesVersion));
                if (!reverseAllowed) {
                    EXPECT_FALSE(hasRole(loop, RoleReverseClap) || hasRole(loop, RoleReverseHat));
                    EXPECT_EQ(loop.per_part_processing, 0);
                }
                if (!rollAllowed) {
                    EXPECT_EQ(findTrack(loop, kSnareRollId), nullptr);
                }
                sawReverseClap = sawReverseClap || hasRole(loop, RoleReverseClap);
                sawReverseHat = sawReverseHat || hasRole(loop, RoleReverseHat);
                sawRoll = sawRoll || findTrack(loop, kSnareRollId) != nullptr;
            }
        }
    }
    // One hit anywhere in the sweep is enough, as the parts depend on the chances of style and
    // seed.
    EXPECT_TRUE(sawReverseClap);
    EXPECT_TRUE(sawReverseHat);
    EXPECT_TRUE(sawRoll);
}

}  // namespace
}  // namespace km
