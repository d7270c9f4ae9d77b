#include "generator/perc_rhythm_search.h"

#include <gtest/gtest.h>

#include <set>

#include "generator/ctx.h"
#include "support/fixture_rulebooks.h"
#include "support/generation_fixtures.h"
#include "support/shipped_rules.h"

namespace km {
namespace {

Loop searchLoop(const std::string& genre) {
    Loop loop;
    loop.genre = genre;
    loop.bpm = 122.0f;
    loop.tracks.push_back(kmtest::partWithHits("kick", RoleKick, {0, 4, 8, 12, 16, 20, 24, 28}));
    loop.tracks.push_back(kmtest::partWithHits("closed_hat", RoleClosedHat, {2, 6, 10, 14, 18, 22, 26, 30}));
    return loop;
}

TEST(PercHitLimits, ByRoleAndGroup) {
    const std::vector<std::tuple<Role, std::string, int, int>> cases{
        {RolePercLow, "Perc_Low", 1, 4},      {RolePercMid, "Perc_Mid", 2, 6},   {RolePercMid, "Perc_Wood", 1, 4},
        {RolePercHigh, "Perc_High", 2, 8},    {RoleTom, "Tom_Main", 1, 3},       {RoleTom, "Perc_Mids_Sweet", 1, 2},
        {RolePercLow, "Perc_Mids_Sweet", 1, 2}};
    for (const auto& [role, group, fewest, most] : cases) {
        const PercHitLimits limits = percHitLimits(kmtest::partInGroup("perc1", role, group));
        EXPECT_EQ(limits.fewest, fewest) << group;
        EXPECT_EQ(limits.most, most) << group;
    }
}

TEST(PercussionSearch, TomsPlayTheirPickupMaybeInTheLastBarOnly) {
    const Ctx ctx = kmtest::contextFor(kmtest::shippedBase(), "classic_house");
    std::set<std::string> names;
    for (std::uint64_t seed = 1; seed <= 150; ++seed) {
        Rng rng(seed);
        const Figure figure = percussionSearchFigure(ctx, searchLoop("classic_house"), kmtest::partInGroup("perc1", RoleTom, "Tom_Main"), rng);
        names.insert(figure.name);
        ASSERT_TRUE(figure.name.starts_with("tom_pickup"));
        if (figure.name == "tom_pickup:last_bar_fill") {
            for (const Note& hit : figure.hits) ASSERT_GE(hit.step, 16);
        }
        for (const Note& hit : figure.hits) ASSERT_NE(hit.step % 4, 0);  // toms stay off the quarters
    }
    EXPECT_EQ(names, (std::set<std::string>{"tom_pickup", "tom_pickup:last_bar_fill"}));
}

TEST(PercussionSearch, SweetMidsPlayEarCandy) {
    const Ctx ctx = kmtest::contextFor(kmtest::shippedBase(), "classic_house");
    std::set<std::size_t> counts;
    for (std::uint64_t seed = 1; seed <= 150; ++seed) {
        Rng rng(seed);
        const Figure figure = percussionSearchFigure(ctx, searchLoop("classic_house"), kmtest::partInGroup("perc1", RolePercHigh, "Perc_Mids_Sweet"), rng);
        ASSERT_TRUE(figure.name.ends_with(":ear_candy"));
        counts.insert(figure.hits.size());
        for (const Note& hit : figure.hits) {
            ASSERT_GE(hit.step, 0);
            ASSERT_LT(hit.step, 32);
        }
    }
    EXPECT_EQ(counts, (std::set<std::size_t>{1, 2}));
}

TEST(PercussionSearch, FiguresStayInTwoBarsWithTheirSlotsFamilies) {
    const Ctx ctx = kmtest::contextFor(kmtest::shippedBase(), "afro_house");
    const std::vector<std::pair<Role, std::set<std::string>>> slots{
        {RolePercLow, {"low_anchor_offbeat", "low_sparse_syncopated"}},
        {RolePercMid, {"mid_response_backbeat", "mid_claveish_accent", "mid_garage_rim_shuffle", "wood_call_response"}},
        {RolePercHigh, {"high_sixteenth_sparse", "high_ear_candy_sparse"}}};
    for (const std::string genre : {"afro_house", "garage_house_4x4_ukg", "deep_house"}) {
        for (const auto& [role, families] : slots) {
            for (std::uint64_t seed = 1; seed <= 40; ++seed) {
                Rng rng(seed);
                const Figure figure = percussionSearchFigure(ctx, searchLoop(genre), kmtest::partInGroup("perc1", role, "Perc_Main"), rng);
                const std::string family = figure.name.substr(0, figure.name.find(':'));
                ASSERT_EQ(families.count(family), 1u) << figure.name;
                ASSERT_FALSE(figure.hits.empty());
                for (const Note& hit : figure.hits) {
                    ASSERT_GE(hit.step, 0);
                    ASSERT_LT(hit.step, 32);
                    ASSERT_GE(hit.vel, 1);
                    ASSERT_LE(hit.vel, 127);
                    ASSERT_EQ(hit.swing, hit.step % 2 != 0);
                }
            }
        }
    }
}

TEST(PercussionSearch, ASlotWithoutFamiliesGivesNone) {
    const Ctx ctx = kmtest::contextFor(kmtest::fixtureBase(), "classic_house");
    const Rng start(21);
    Rng rng = start;
    const Figure figure = percussionSearchFigure(ctx, searchLoop("classic_house"), kmtest::partInGroup("perc1", RolePercHigh, "Perc_High"), rng);
    EXPECT_EQ(figure.name, "none");
    EXPECT_TRUE(figure.hits.empty());
    EXPECT_EQ(rng.state, start.state);
}

TEST(PercussionSearch, TheSameStreamGivesTheSameFigure) {
    const Ctx ctx = kmtest::contextFor(kmtest::shippedBase(), "afro_house");
    for (std::uint64_t seed = 1; seed <= 20; ++seed) {
        Rng a(seed);
        Rng b(seed);
        const Figure first = percussionSearchFigure(ctx, searchLoop("afro_house"), kmtest::partInGroup("perc1", RolePercMid, "Perc_Wood"), a);
        const Figure second = percussionSearchFigure(ctx, searchLoop("afro_house"), kmtest::partInGroup("perc1", RolePercMid, "Perc_Wood"), b);
        ASSERT_EQ(first.name, second.name);
        ASSERT_EQ(first.hits, second.hits);
        ASSERT_EQ(a.state, b.state);
    }
}

}  // namespace
}  // namespace km
