// Genre suggestions, role display names, pad classes and part roles of sounds.
#include <gtest/gtest.h>

#include "analysis/genre_suggestions.h"
#include "analysis/pad_classes.h"
#include "support/fixture_rulebooks.h"
#include "support/shipped_rules.h"

namespace {

using Texts = std::vector<std::string>;

const km::Rules& suggestionRules() {
    // Read once on the first call and kept until the program ends, so the returned reference stays
    // valid for every caller.
    static const km::Rules rules = kmtest::readRulebook(kmtest::baseRulebookFixture());
    return rules;
}

TEST(GenreSuggestions, BestFirstFromTablesAndParts) {
    const km::Rules& r = suggestionRules();
    // The style order is asserted first because equal scores fall back on it; a changed fixture
    // then fails here and not in a puzzling place further down.
    ASSERT_EQ(r.styleOrder, (Texts{"classic_house", "techno", "afro_6_8"}));
    // The family table gives 30, the grid style's part 100.
    EXPECT_EQ(km::suggestGenresForSound(r, "KICK", "Kick_House_Deep", 200), (Texts{"afro_6_8", "classic_house"}));
    // A part's group counts whatever the part's or the asked category.
    EXPECT_EQ(km::suggestGenresForSound(r, "CLAP", "Kick_House_Deep", 200), (Texts{"afro_6_8"}));
    EXPECT_EQ(km::suggestGenresForSound(r, "CLAP", "Clap_Main", 200), (Texts{"techno", "classic_house"}));
    // The limit is applied after sorting, so it keeps the best style and not the first one of the
    // rulebook.
    EXPECT_EQ(km::suggestGenresForSound(r, "CLAP", "Clap_Main", 1), (Texts{"techno"}));
    EXPECT_TRUE(km::suggestGenresForSound(r, "", "", 200).empty());
    EXPECT_TRUE(km::suggestGenresForSound(r, "KICK", "Kick_Nowhere", 200).empty());
    EXPECT_TRUE(km::suggestGenresForSound(r, "CLAP", "Clap_Main", 0).empty());
}

TEST(GenreSuggestions, EqualScoresKeepRulebookOrder) {
    // Setting the family weight in the afro_6_8 part to 70 makes it tie with classic_house. The
    // rulebook lists classic_house first, so it must lead, also when the limit leaves room for one
    // style.
    const km::Rules r = kmtest::readRulebook(
        kmtest::mutated(kmtest::baseRulebookFixture(), "/styles/afro_6_8/parts/0/families", R"({"Kick_House_Classic": 70})"));
    EXPECT_EQ(km::suggestGenresForSound(r, "KICK", "Kick_House_Classic", 200), (Texts{"classic_house", "afro_6_8"}));
    EXPECT_EQ(km::suggestGenresForSound(r, "KICK", "Kick_House_Classic", 1), (Texts{"classic_house"}));
}

TEST(GenreSuggestions, ShippedRulesSuggestForEveryListedGroup) {
    const km::Rules& r = kmtest::shippedBase();
    for (const auto& [category, groups] : r.inventory) {
        for (const auto& [group, count] : groups) {
            const Texts genres = km::suggestGenresForSound(r, category, group, km::kGenreSuggestionLimit);
            // Each suggested id must lead to a style of the same rulebook. A group without
            // suggestions passes here.
            for (const std::string& id : genres) EXPECT_NE(r.findStyle(id), nullptr) << group;
        }
    }
    // The loop above would also pass if no group had any suggestion, so one known group must have
    // some.
    EXPECT_FALSE(km::suggestGenresForSound(r, "KICK", "Kick_House_Classic", km::kGenreSuggestionLimit).empty());
}

TEST(RoleDisplayNames, TableAndOtherTexts) {
    // The last rows are not in the table: such texts come back unchanged, and the lookup is
    // case-sensitive, so "kick" does not become "Kick".
    const std::pair<const char*, const char*> cases[] = {
        {"KICK", "Kick"},     {"CLAP", "Clap"},   {"SNARE", "Snare"},   {"SNAP", "Snap"},
        {"CLOSED_HAT", "Closed hat"}, {"OPEN_HAT", "Open hat"}, {"RIDE", "Ride"}, {"CRASH", "Crash"},
        {"SHAKER", "Shaker"}, {"PERC", "Perc"},   {"TOM", "Tom"},       {"RIM", "RIM"},
        {"kick", "kick"},     {"", ""},
    };
    for (const auto& [category, name] : cases) EXPECT_EQ(km::roleDisplayName(category), name) << category;
}

TEST(PadClasses, ClassesOfCategories) {
    // Pad 0 takes kicks, 1 claps, snaps and snares, 2 hats, shakers and cymbals. Pad 3 is also the
    // fallback, so an empty, unknown or lower-case category lands there and there is no error
    // value to handle.
    const std::pair<const char*, int> cases[] = {
        {"KICK", 0},     {"CLAP", 1},  {"SNAP", 1}, {"SNARE", 1}, {"OPEN_HAT", 2}, {"CLOSED_HAT", 2},
        {"SHAKER", 2},   {"RIDE", 2},  {"CRASH", 2}, {"PERC", 3}, {"TOM", 3},      {"", 3},
        {"kick", 3},     {"RIM", 3},
    };
    for (const auto& [category, pad] : cases) EXPECT_EQ(km::padOfRole(category), pad) << category;
}

TEST(PadClasses, PartRolesAndNamesOfGroups) {
    // These groups are looked up in the library-3 rules. The role needs the rulebook, whereas
    // percDisplayName works from the category and the group's name alone.
    const km::Rules& r = kmtest::shippedVariant();
    const struct {
        const char* group;
        km::Role role;
        const char* name;  // of a found percussion sound in this group
    } cases[] = {
        {"Perc_Low_Organic", km::RolePercLow, "Low perc"},
        {"Perc_High_Tamb", km::RolePercHigh, "High perc"},
        {"Perc_Wood", km::RolePercMid, "Perc"},
        {"Perc_Low_Unlisted", km::RolePercLow, "Low perc"},  // not listed: by its name
        {"Kick_Unlisted", km::RolePercMid, "Perc"},          // even when the name suggests a kick
        {"", km::RolePercMid, "Perc"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(km::roleOfGroup(r, c.group), c.role) << c.group;
        EXPECT_EQ(km::percDisplayName("PERC", c.group), c.name) << c.group;
    }
    // Listed groups get the role of their kind. Kick_House_Deep is a kick here, while
    // Kick_Unlisted above fell back to RolePercMid although it starts with the same word.
    const std::pair<const char*, km::Role> listed[] = {
        {"Kick_House_Deep", km::RoleKick},    {"Clap_Main", km::RoleClap},       {"Snare_Rimshot", km::RoleSnare},
        {"Snap", km::RoleSnap},               {"Hat_Closed_Basic", km::RoleClosedHat}, {"Open_Hat_Dark", km::RoleOpenHat},
        {"Shaker_Fast", km::RoleShaker},      {"Ride_Main", km::RoleRide},       {"Crash_Main", km::RoleCrash},
        {"Tom_EDM", km::RoleTom},
    };
    for (const auto& [group, role] : listed) EXPECT_EQ(km::roleOfGroup(r, group), role) << group;
    // Outside PERC the group has no influence: Perc_Low_Organic would read "Low perc" for a
    // percussion sound, but a snare keeps its role name.
    EXPECT_EQ(km::percDisplayName("SNARE", "Perc_Low_Organic"), "Snare");
    EXPECT_EQ(km::percDisplayName("CLOSED_HAT", ""), "Closed hat");
}

}  // namespace
