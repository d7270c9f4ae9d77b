/*
 * Exercises chooseGroup, which picks a sound group and its category for a role from the style's
 * rules and the sounds in the catalog. A test fills a small fake catalog, builds a context that
 * points at it and runs the choice from a known random stream, often after editing a copy of the
 * rules. Besides the result, many tests count random draws, because an extra or missing draw would
 * shift later choices made from the same stream. Contexts see sounds added after they were built,
 * and several tests rely on that.
 */
#include "generator/group_choice.h"

#include <gtest/gtest.h>

#include <map>

#include "rules/style.h"
#include "support/fake_catalog.h"
#include "support/fixture_rulebooks.h"
#include "support/generation_fixtures.h"

namespace km {
namespace {

// The outcome of one call: the names it left behind and the number of random draws it took.
struct Choice {
    bool chosen = false;
    std::string category;
    std::string group;
    std::uint64_t draws = 0;
};

// Each test gets a fresh fixture with an empty catalog, so a group has sounds only once the test
// adds them and nothing leaks into the next test.
class GroupChoice : public ::testing::Test {
protected:
    GroupChoice() : catalog_(kmtest::catalogOf({})) {}

    void sounds(const std::string& group, const std::string& category, int count = 2) {
        kmtest::addSounds(*catalog_, group, category, count);
    }

    // The context borrows the catalog by raw pointer and must not outlive the fixture. The tempo
    // can decide whether a group is allowed, as the Kick_Fractured test shows with 140 and 118.
    Ctx context(const Rules& rules, const std::string& style, double bpm = 124) const {
        Ctx ctx = kmtest::contextFor(rules, style);
        ctx.catalog = catalog_.get();
        ctx.bpm = bpm;
        return ctx;
    }

    // Both names start as "untouched", so a refused choice that still wrote to its outputs would
    // be noticed. Draws are counted from a fresh generator with the same seed to the state the
    // call left.
    static Choice choose(const Ctx& ctx, std::uint64_t seed, Role role, bool sweetInUse = false,
                         const GroupFilter& filter = {}) {
        Choice c;
        c.category = "untouched";
        c.group = "untouched";
        Rng rng(seed);
        c.chosen = chooseGroup(ctx, rng, role, sweetInUse, c.category, c.group, filter);
        c.draws = kmtest::drawsBetween(Rng(seed), rng);
        return c;
    }

    // How often each group comes out over many seeds.
    static std::map<std::string, int> tally(const Ctx& ctx, Role role, bool sweetInUse = false,
                                            const GroupFilter& filter = {}) {
        std::map<std::string, int> counts;
        for (std::uint64_t seed = 0; seed < 400; ++seed) {
            const Choice c = choose(ctx, seed, role, sweetInUse, filter);
            ++counts[c.chosen ? c.group : std::string("<none>")];
        }
        return counts;
    }

    std::shared_ptr<Catalog> catalog_;
};

TEST_F(GroupChoice, CategoryPickByTheStylesFamilies) {
    sounds("Kick_House_Classic", "KICK");
    sounds("Kick_House_Deep", "KICK");
    const Ctx ctx = context(kmtest::fixtureVariant(), "classic_house");  // wp2 families 80 / 20
    const Choice c = choose(ctx, 1, RoleKick);
    ASSERT_TRUE(c.chosen);
    EXPECT_EQ(c.category, "KICK");
    EXPECT_EQ(c.draws, 1u);
    // Walked by name: "Kick_House_Classic" 80, then "Kick_House_Deep" 20.
    Rng rng = kmtest::streamWithNextUniform(0.85);
    std::string category;
    std::string group;
    // A draw of 0.85 scales to 85 of the total 100. The first group covers the range up to 80, so
    // the pick falls to the second.
    ASSERT_TRUE(chooseGroup(ctx, rng, RoleKick, false, category, group));
    EXPECT_EQ(group, "Kick_House_Deep");
    const auto counts = tally(ctx, RoleKick);
    // A share of 0.8 is 320 of 400 seeds, and the tolerance admits 24 either way. The seeds are
    // fixed, so the count repeats from run to run.
    EXPECT_NEAR(counts.at("Kick_House_Classic") / 400.0, 0.8, 0.06);

    // A group without sounds is never chosen.
    catalog_->entries.clear();
    sounds("Kick_House_Deep", "KICK");
    EXPECT_EQ(tally(ctx, RoleKick), (std::map<std::string, int>{{"Kick_House_Deep", 400}}));
}

// A refusal must leave the random stream and both output strings exactly as they were, for
// weighted roles and fixed-group roles alike.
TEST_F(GroupChoice, NothingToChooseTakesNoDraw) {
    const Ctx ctx = context(kmtest::fixtureVariant(), "classic_house");
    for (const Role role : {RoleKick, RoleRide, RoleReverseClap, RoleReverseHat, RoleClapFill, RoleRim}) {
        const Choice c = choose(ctx, 4, role);
        EXPECT_FALSE(c.chosen) << roleId(role);
        EXPECT_EQ(c.draws, 0u) << roleId(role);
        EXPECT_EQ(c.group, "untouched");
        EXPECT_EQ(c.category, "untouched");
    }
    // The style has no "RIDE" table: no draw even with ride sounds on disk.
    sounds("Ride_Main", "RIDE");
    EXPECT_EQ(choose(ctx, 4, RoleRide).draws, 0u);
}

// The weight of 1000 would make either group hard to miss if it entered the weighted pick, so its
// absence over 400 seeds shows that it is excluded. The special roles get the same groups without
// a draw, since there is a single fixed answer.
TEST_F(GroupChoice, SpecialOnlyGroupsOnlyAsFixedGroups) {
    Rules rules = kmtest::fixtureVariant();
    Style& house = rules.styles.at("classic_house");
    house.familyWeights["CLAP"]["Clap_Trap_Short"] = 1000;
    house.wp2.slots["high"]["Perc_High_Tamb_Reverb"] = 1000;
    sounds("Clap_Trap_Short", "CLAP");
    sounds("Clap_Main", "CLAP");
    sounds("Perc_High_Tamb_Reverb", "PERC");
    sounds("Perc_High_Main", "PERC");
    const Ctx ctx = context(rules, "classic_house");
    EXPECT_EQ(tally(ctx, RoleClap).count("Clap_Trap_Short"), 0u);
    EXPECT_EQ(tally(ctx, RolePercHigh).count("Perc_High_Tamb_Reverb"), 0u);

    const Choice fill = choose(ctx, 2, RoleClapFill);
    EXPECT_TRUE(fill.chosen);
    EXPECT_EQ(fill.group, "Clap_Trap_Short");
    EXPECT_EQ(fill.category, "CLAP");
    EXPECT_EQ(fill.draws, 0u);
    const Choice tamb = choose(ctx, 2, RoleTambOverlay);
    EXPECT_EQ(tamb.group, "Perc_High_Tamb_Reverb");
    EXPECT_EQ(tamb.category, "PERC");
    EXPECT_EQ(tamb.draws, 0u);
}

// With sweetInUse false, the weight of 1000 wins more than 350 of 400 seeds. With it true,
// Perc_Mids_Sweet is excluded and the other listed group takes all 400.
TEST_F(GroupChoice, SweetMidsOnlyOncePerLoop) {
    Rules rules = kmtest::fixtureBase();  // no wp2: the slot lists decide
    Style& house = rules.styles.at("classic_house");
    house.percSlotGroups["mid"] = {"Perc_Mids_Sweet", "Perc_High"};
    house.familyWeights["PERC"]["Perc_Mids_Sweet"] = 1000;
    sounds("Perc_Mids_Sweet", "PERC");
    sounds("Perc_High", "PERC");
    const Ctx ctx = context(rules, "classic_house");
    EXPECT_GT(tally(ctx, RolePercMid)["Perc_Mids_Sweet"], 350);
    EXPECT_EQ(tally(ctx, RolePercMid, true), (std::map<std::string, int>{{"Perc_High", 400}}));
    // Slots limit the groups: "low" lists only "Perc_Low", which has no sounds.
    EXPECT_FALSE(choose(ctx, 3, RolePercLow).chosen);
    // A slot kind the style does not list gives an empty list: nothing passes.
    EXPECT_FALSE(choose(ctx, 3, RoleTom).chosen);
}

TEST_F(GroupChoice, Wp2SlotAndRimTables) {
    sounds("Perc_High_Main", "PERC");
    sounds("Perc_Mids_Sweet", "PERC");
    sounds("Perc_Low_Main", "PERC");
    sounds("Snare_Rimshot", "SNARE");
    const Ctx ctx = context(kmtest::fixtureVariant(), "classic_house");  // high {Perc_High_Main 70, Perc_Mids_Sweet 30}
    // Weights 70 and 30 lead to about 280 and 120 of 400. The checks ask just for that order and
    // for both groups to occur.
    const auto high = tally(ctx, RolePercHigh);
    EXPECT_GT(high.at("Perc_Mids_Sweet"), 0);
    EXPECT_GT(high.at("Perc_High_Main"), high.at("Perc_Mids_Sweet"));
    const Choice low = choose(ctx, 1, RolePercLow);
    EXPECT_EQ(low.group, "Perc_Low_Main");
    EXPECT_EQ(low.category, "PERC");
    EXPECT_EQ(low.draws, 1u);
    const Choice rim = choose(ctx, 1, RoleRim);  // the wp2 rim table: one draw
    EXPECT_EQ(rim.group, "Snare_Rimshot");
    EXPECT_EQ(rim.category, "SNARE");
    // Snare_Rimshot is the one rim sound in the catalog, yet the table route still spends a draw,
    // unlike the fixed route below that returns the same group.
    EXPECT_EQ(rim.draws, 1u);
    // Without wp2 the rim is the fixed group: no draw.
    const Choice fixed = choose(context(kmtest::fixtureBase(), "classic_house"), 1, RoleRim);
    EXPECT_EQ(fixed.group, "Snare_Rimshot");
    EXPECT_EQ(fixed.draws, 0u);
    // Table picks pass the caller's filter.
    EXPECT_EQ(tally(ctx, RolePercHigh, false, [](const std::string& g) { return g != "Perc_High_Main"; }),
              (std::map<std::string, int>{{"Perc_Mids_Sweet", 400}}));
}

TEST_F(GroupChoice, RulePackTestsOnlyUnderWp2) {
    sounds("Kick_Fractured", "KICK");
    const GroupFilter refuseAll = [](const std::string&) { return false; };

    Rules plain = kmtest::fixtureBase();
    // With a single entry in the table a refusal has nothing to fall back on, so the choice comes
    // out false instead of moving to another kick.
    plain.styles.at("classic_house").familyWeights["KICK"] = {{"Kick_Fractured", 10}};
    const Ctx outside = context(plain, "classic_house", 140);
    // Without wp2 neither the tempo nor the filter counts: the kick is chosen at 140, the tempo
    // refused below, and despite a filter that rejects every name.
    const Choice c = choose(outside, 1, RoleKick, false, refuseAll);
    EXPECT_TRUE(c.chosen);
    EXPECT_EQ(c.group, "Kick_Fractured");

    Rules packs = kmtest::fixtureVariant();
    packs.styles.at("classic_house").familyWeights["KICK"] = {{"Kick_Fractured", 10}};
    EXPECT_FALSE(choose(context(packs, "classic_house", 140), 1, RoleKick).chosen);  // four on the floor at 140
    EXPECT_TRUE(choose(context(packs, "classic_house", 118), 1, RoleKick).chosen);
    // Tempo and seed match the accepted call above, so the filter alone causes this refusal.
    EXPECT_FALSE(choose(context(packs, "classic_house", 118), 1, RoleKick, false, refuseAll).chosen);
}

TEST_F(GroupChoice, SnareFillTakesTheMappedBank) {
    Rules rules = kmtest::fixtureVariant();
    // Sounds exist only under the mapped name Snare_Trap_Short, so a successful choice proves that
    // the lookup goes through this map. The single target needs no draw.
    rules.bankMap2To3["Snare_Short_Trap"] = {{"Snare_Trap_Short", 1.0}};
    sounds("Snare_Trap_Short", "SNARE");
    const Choice c = choose(context(rules, "classic_house"), 5, RoleSnareFill);
    EXPECT_TRUE(c.chosen);
    EXPECT_EQ(c.group, "Snare_Trap_Short");
    EXPECT_EQ(c.category, "SNARE");
    EXPECT_EQ(c.draws, 0u);
}

// Roles for which the style has no part are not treated alike: the crash turns to the crash banks
// with a weighted draw, while the clap fill takes its fixed group without one.
TEST_F(GroupChoice, PatternsStyleAsksItsPart) {
    sounds("Kick_Techno_Modern", "KICK");
    const Ctx ctx = context(kmtest::fixtureVariant(), "techno");
    const Choice kick = choose(ctx, 1, RoleKick);
    EXPECT_TRUE(kick.chosen);
    EXPECT_EQ(kick.group, "Kick_Techno_Modern");
    EXPECT_EQ(kick.category, "KICK");
    EXPECT_EQ(kick.draws, 1u);

    // No crash part: the wp3 crash banks, here without sounds: false and no draw.
    const Choice none = choose(ctx, 1, RoleCrash);
    EXPECT_FALSE(none.chosen);
    EXPECT_EQ(none.draws, 0u);
    // ctx was built earlier but points at this catalog, so adding the sound is enough to turn the
    // refusal above into a choice.
    sounds("Crash_Light", "CRASH");
    const Choice crash = choose(ctx, 1, RoleCrash);
    EXPECT_EQ(crash.group, "Crash_Light");
    EXPECT_EQ(crash.category, "CRASH");
    EXPECT_EQ(crash.draws, 1u);
    EXPECT_FALSE(choose(ctx, 1, RoleCrash, false, [](const std::string&) { return false; }).chosen);

    // Asked before the sound is added: even a fixed group is refused while it has no sounds.
    EXPECT_FALSE(choose(ctx, 1, RoleClapFill).chosen);
    sounds("Clap_Trap_Short", "CLAP");
    const Choice fill = choose(ctx, 1, RoleClapFill);
    EXPECT_EQ(fill.group, "Clap_Trap_Short");
    EXPECT_EQ(fill.category, "CLAP");
    EXPECT_EQ(fill.draws, 0u);
    EXPECT_FALSE(choose(ctx, 1, RoleRide).chosen);
}

}  // namespace
}  // namespace km
