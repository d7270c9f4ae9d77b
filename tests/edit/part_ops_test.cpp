/*
 * Checks adding a part to a loop and removing one from it. An added part goes to the end of the
 * track list with a free id, a sound and a level for its role, while a refusal leaves the loop
 * equal to what it was. The first tests use small hand-made loops and a fixture rulebook, and
 * later ones add parts to generated loops of the shipped genres on the demo libraries. Removal
 * goes by id, refuses kicks and takes a part's reverse parts along.
 */
#include "edit/part_ops.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "generator/ctx.h"
#include "generator/family_choice.h"
#include "generator/generate.h"
#include "rules/rulebook.h"
#include "rules/style.h"
#include "support/generation_libraries.h"
#include "support/generation_world.h"

namespace km {
namespace {

const kmtest::GenerationWorld& partOpsWorld() {
    static const kmtest::GenerationWorld world(kmtest::fullRulebookFixture(), 3);
    return world;
}

// The parts have an id and a role but no sound or notes. Genre, seed and rules version are fixed,
// so the loops of different tests differ only in their parts.
Loop loopWithParts(std::initializer_list<std::pair<const char*, Role>> parts) {
    Loop loop;
    loop.genre = "classic_house";
    loop.seed = 11;
    loop.rules_version = 8;
    for (const auto& [id, role] : parts) {
        Track part;
        part.id = id;
        part.role = role;
        loop.tracks.push_back(part);
    }
    return loop;
}

TEST(AddPart, IdsTakeTheFirstFreeName) {
    struct Case {
        Loop loop;
        Role role;
        const char* id;
    };
    // The first part of a role has no number and the second gets 2, so a gap between "clap" and
    // "clap3" is filled with "clap2". Percussion counts from "perc1" over one shared set of
    // numbers. What counts is the id in use, not the role: a tom called "perc3" takes a number,
    // one called "tom" does not.
    const Case cases[] = {
        {loopWithParts({{"kick", RoleKick}}), RoleClap, "clap"},
        {loopWithParts({{"clap", RoleClap}, {"clap2", RoleClap}}), RoleClap, "clap3"},
        {loopWithParts({{"clap", RoleClap}, {"clap3", RoleClap}}), RoleClap, "clap2"},
        {loopWithParts({{"perc1", RolePercLow}, {"perc3", RoleTom}}), RolePercHigh, "perc2"},
        {loopWithParts({{"tom", RoleTom}}), RolePercHigh, "perc1"},
        {loopWithParts({}), RoleOpenHat, "open_hat"},
    };
    // Toms share the percussion numbers (the fixture rules have no tom sounds to add one).
    EXPECT_EQ(newPartId(loopWithParts({{"perc1", RolePercLow}, {"perc3", RolePercHigh}}), RoleTom), "perc2");
    EXPECT_EQ(newPartId(loopWithParts({{"tom", RoleTom}}), RoleTom), "perc1");
    const Ctx ctx = partOpsWorld().context("classic_house");
    for (const Case& c : cases) {
        // The id is asked for on its own and then through addPart, so that the two cannot drift
        // apart.
        EXPECT_EQ(newPartId(c.loop, c.role), c.id);
        Loop loop = c.loop;
        std::string id = "unset";
        ASSERT_TRUE(ops::addPart(ctx, loop, c.role, &id)) << c.id;
        EXPECT_EQ(id, c.id);
        ASSERT_EQ(loop.tracks.size(), c.loop.tracks.size() + 1);
        EXPECT_EQ(loop.tracks.back().id, c.id);
        EXPECT_EQ(loop.tracks.back().role, c.role);
        EXPECT_FALSE(loop.tracks.back().sample.empty());
        EXPECT_FALSE(loop.tracks.back().group.empty());
    }
}

TEST(AddPart, RefusesWithoutAFreeIdOrRoomAndChangesNothing) {
    const Ctx ctx = partOpsWorld().context("classic_house");

    Loop percFull = loopWithParts({});
    // Takes every percussion id from "perc1" up to the limit, so a tom, which shares those
    // numbers, finds none free.
    for (int n = 1; n <= kMaxPercussionIds; ++n) {
        Track part;
        part.id = "perc" + std::to_string(n);
        part.role = RolePercMid;
        percFull.tracks.push_back(part);
    }
    // The empty string means that no id is free, and addPart must turn it into a refusal.
    EXPECT_EQ(newPartId(percFull, RoleTom), "");
    Loop loop = percFull;
    std::string id = "unset";
    EXPECT_FALSE(ops::addPart(ctx, loop, RoleTom, &id)) << "never a part with an empty id";
    EXPECT_EQ(loop, percFull);
    // On a refusal the caller's id string is not written either, so the marker value is still
    // there.
    EXPECT_EQ(id, "unset");
    EXPECT_TRUE(ops::addPart(ctx, loop, RoleClap, nullptr)) << "other roles still have ids";

    Loop full = loopWithParts({});
    for (std::size_t n = 0; n < kMaxLoopParts; ++n) {
        Track part;
        // The ids run from "clap2" upward and are all different. The role asked for next is an
        // open hat, whose id is free, so only the number of parts can cause the refusal.
        part.id = "clap" + std::to_string(n + 2);
        part.role = RoleClap;
        full.tracks.push_back(part);
    }
    Loop fullCopy = full;
    EXPECT_FALSE(ops::addPart(ctx, fullCopy, RoleOpenHat, nullptr)) << "at most 64 parts";
    EXPECT_EQ(fullCopy, full);
    // One part fewer leaves room for exactly one more, which shows that the limit itself is still
    // allowed.
    fullCopy.tracks.pop_back();
    EXPECT_TRUE(ops::addPart(ctx, fullCopy, RoleOpenHat, nullptr));
    EXPECT_EQ(fullCopy.tracks.size(), kMaxLoopParts);

    // A catalog without sounds gives no group or no sound.
    const kmtest::GenerationWorld empty(kmtest::fullRulebookFixture(), 3, 2, [](const std::string&) { return false; });
    Loop bare = loopWithParts({{"kick", RoleKick}});
    const Loop bareBefore = bare;
    // The filter given to this world rejects every group, so there is nothing a clap could play.
    EXPECT_FALSE(ops::addPart(empty.context("classic_house"), bare, RoleClap, nullptr));
    EXPECT_EQ(bare, bareBefore);
    EXPECT_FALSE(ops::addPart(Ctx{}, bare, RoleClap, nullptr)) << "no rules";
    // kRoleCount is one past the last role, the nearest value that names none.
    EXPECT_FALSE(ops::addPart(ctx, bare, static_cast<Role>(kRoleCount), nullptr));
    EXPECT_EQ(bare, bareBefore);
}

TEST(AddPart, TheSamePartForTheSameLoopAndTheOthersUntouched) {
    for (const char* style : {"classic_house", "techno"}) {
        const Ctx ctx = partOpsWorld().context(style);
        const Loop base = generateLoop(ctx, 21, 0.0f);
        ASSERT_FALSE(base.tracks.empty());
        int added = 0;
        for (const Role role : {RoleOpenHat, RoleShaker, RolePercHigh, RoleClap, RoleClosedHat, RoleTom}) {
            Loop first = base;
            Loop second = base;
            // The same call runs on two equal copies. Result and loop must agree, so whatever is
            // drawn for the new part has to follow from the loop and the role alone.
            const bool ok = ops::addPart(ctx, first, role, nullptr);
            EXPECT_EQ(ops::addPart(ctx, second, role, nullptr), ok);
            EXPECT_EQ(first, second) << style << " " << roleId(role);
            // A role may have no sounds in the fixture, as with toms, so a refusal is accepted
            // here as long as it changes nothing.
            if (!ok) {
                EXPECT_EQ(first, base) << "a refusal changes nothing";
                continue;
            }
            ++added;
            ASSERT_EQ(first.tracks.size(), base.tracks.size() + 1);
            for (std::size_t i = 0; i < base.tracks.size(); ++i) EXPECT_EQ(first.tracks[i], base.tracks[i]);
            // Hides the counter of the same name for the rest of the loop body, which is why the
            // count is raised before this line.
            const Track& added = first.tracks.back();
            for (const Note& hit : added.notes) {
                EXPECT_GE(hit.step, 0);
                EXPECT_LT(hit.step, base.bars * base.steps_per_bar);
            }
        }
        // Keeps the test from passing on refusals alone: at least two of the six roles must really
        // be added.
        EXPECT_GE(added, 2) << style;
    }
}

TEST(AddPart, LevelsFollowTheStyle) {
    struct Case {
        const char* style;
        Role role;
        float level;
    };
    // classic_house: the calibration table has clap 58 and no open hat; techno's clap part has
    // gain 55 and its hat the default 30.
    const Case cases[] = {
        {"classic_house", RoleClap, 58.0f},        {"classic_house", RoleOpenHat, 0.0f},
        {"classic_house", RoleClapFill, 19.0f},    {"classic_house", RoleTambOverlay, 13.0f},
        {"techno", RoleClap, 55.0f},               {"techno", RoleClosedHat, 30.0f},
    };
    for (const Case& c : cases) {
        const Ctx ctx = partOpsWorld().context(c.style);
        Loop loop = loopWithParts({{"kick", RoleKick}});
        loop.genre = c.style;
        // Without the `continue`, tracks.back() would be the kick after a failed add, and its
        // level would be compared with the wrong number.
        if (!ops::addPart(ctx, loop, c.role, nullptr)) {
            ADD_FAILURE() << c.style << " " << roleId(c.role) << " was not added";
            continue;
        }
        EXPECT_EQ(loop.tracks.back().gain_pct, c.level) << c.style << " " << roleId(c.role);
    }
}

}  // namespace
}  // namespace km

namespace km {
namespace {

// The level a patterns genre plays its kick at (its loops may leave the kick out).
float kickLevel(const Style& style) {
    // A style without a kick gives 0. The menu test asks for a level above 0 and below the kick's,
    // so in such a style a part without a level of its own would fail and not slip through.
    for (const StylePart& part : style.parts)
        if (part.role == "kick") return static_cast<float>(part.gain);
    return 0.0f;
}

// The add-part menu offers Clap to Tom in every genre; on the demo libraries, which hold sounds of
// every group, each of them adds a part to the genre's own loop. In a patterns genre the part
// comes in at the level of the style's own part of the role, and where the style has none, below
// the genre's kick: an added rim or shaker is never as loud as the kick.
TEST(AddPart, EveryRoleOfTheMenuAddsAPartInEveryGenreOnTheDemoLibrariesBelowTheKick) {
    for (const std::int32_t library : {3, 2}) {
      const Catalog& catalog = kmtest::demoCatalog(library);
      for (const std::string& genre : rules().styleOrder) {
        const Ctx ctx = kmtest::shippedContext(catalog, genre);
        const Loop loop = generateLoop(ctx, 7, 0.0f);
        const float kick = kickLevel(*ctx.style);
        // Walks the enum by number, so the roles of the menu have to stay next to each other
        // between RoleClap and RoleTom.
        for (int role = RoleClap; role <= RoleTom; ++role) {
            Loop added = loop;
            std::string id;
            const std::string what = "library " + std::to_string(library) + ", " + genre + ": " + roleId(Role(role));
            EXPECT_TRUE(ops::addPart(ctx, added, Role(role), &id)) << what;
            // An empty id means that the add failed, which is already recorded above. The last
            // track would then be one of the loop's own parts.
            if (id.empty()) continue;
            const Track& part = added.tracks.back();
            EXPECT_EQ(part.role, Role(role)) << genre;
            // The rule on levels is checked for the patterns engine only. For other genres it is
            // enough that a part of the right role was added.
            if (ctx.style->engine != kPatternsEngine) continue;
            if (const StylePart* own = stylePartFor(*ctx.style, part)) {
                EXPECT_EQ(part.gain_pct, static_cast<float>(own->gain)) << what;
            } else {
                EXPECT_GT(part.gain_pct, 0.0f) << what;
                EXPECT_LT(part.gain_pct, kick) << what;
            }
        }
      }
    }
}

// Trip-hop plays no rim: an added one sits among the rims of its family's styles, under the
// genre's own snare and kick (it came in at the kick's level, louder than the snare).
TEST(AddPart, AnAddedRimInTripHopSitsWithItsFamilysRims) {
    const Ctx ctx = kmtest::shippedContext(kmtest::demoCatalog(3), "triphop");
    ASSERT_EQ(ctx.style->engine, kPatternsEngine);
    std::vector<double> familyRims;
    for (const std::string& genre : rules().styleOrder) {
        const Style& style = *rules().findStyle(genre);
        // Trip-hop itself is skipped, so the range comes only from the other styles of its group.
        if (style.group != ctx.style->group || style.id == ctx.style->id) continue;
        for (const StylePart& part : style.parts)
            if (part.role == "rim") familyRims.push_back(part.gain);
    }
    // Needed before the range checks below, since min_element and max_element on an empty list
    // give the end iterator, which must not be read.
    ASSERT_FALSE(familyRims.empty());
    Loop loop = generateLoop(ctx, 7, 0.0f);
    // With no rim in the loop beforehand, the level measured below cannot come from an existing
    // one.
    ASSERT_FALSE(hasRole(loop, RoleRim));
    float snare = 0.0f;
    for (const Track& part : loop.tracks)
        if (part.role == RoleSnare) snare = part.gain_pct;
    // A snare must be present and audible, otherwise the comparison with the rim would mean
    // nothing.
    ASSERT_GT(snare, 0.0f);
    ASSERT_TRUE(ops::addPart(ctx, loop, RoleRim, nullptr));
    const float rim = loop.tracks.back().gain_pct;
    EXPECT_GE(rim, *std::min_element(familyRims.begin(), familyRims.end()));
    EXPECT_LE(rim, *std::max_element(familyRims.begin(), familyRims.end()));
    EXPECT_LT(rim, snare);
    EXPECT_LT(rim, kickLevel(*ctx.style));
}

TEST(RemovePart, AnyPartButTheKickWithItsReverseParts) {
    Loop loop = loopWithParts({{"kick", RoleKick}, {"clap", RoleClap}, {"rev_clap", RoleReverseClap},
                               {"closed_hat", RoleClosedHat}, {"kick2", RoleKick}});
    // The parent field ties the reverse clap to the clap. It is what makes one removal below take
    // both and bring five parts down to three.
    loop.tracks[2].parent = "clap";
    const Loop before = loop;
    struct Case {
        const char* id;
        const char* message;
    };
    // "kick2" is refused as well, so the ban goes by role and not by the id "kick". An empty id is
    // treated like any unknown one.
    for (const Case c : {Case{"kick", "the kick cannot be removed"}, Case{"kick2", "the kick cannot be removed"},
                         Case{"ride", "no track 'ride'"}, Case{"", "no track ''"}}) {
        std::string message;
        EXPECT_FALSE(ops::removePart(loop, c.id, &message)) << c.id;
        EXPECT_EQ(message, c.message);
        EXPECT_EQ(loop, before);
    }
    ASSERT_TRUE(ops::removePart(loop, "clap", nullptr));
    ASSERT_EQ(loop.tracks.size(), 3u);
    EXPECT_EQ(loop.tracks[0].id, "kick");
    EXPECT_EQ(loop.tracks[1].id, "closed_hat");
    EXPECT_EQ(loop.tracks[2].id, "kick2");
    ASSERT_TRUE(ops::removePart(loop, "closed_hat", nullptr));
    EXPECT_EQ(loop.tracks.size(), 2u);
}

}  // namespace
}  // namespace km
