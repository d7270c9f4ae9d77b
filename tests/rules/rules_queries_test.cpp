/*
 * Covers the questions asked of a Rules value once it has been read: style by id, category by
 * group, the sorted list of groups and the rank of ear candy names. A miss is an ordinary answer,
 * nullptr or an empty string, and not an error. The last two tests fix who holds the library-3
 * variant after a copy or a move.
 */
#include "rules/rules.h"

#include <gtest/gtest.h>

#include "rules/rule_pack_wp2.h"
#include "support/fixture_rulebooks.h"

namespace km {
namespace {

// The look-up goes by the style's id, "techno", and not by its display name, "Techno", which sits
// in the name field.
TEST(RulesQueries, FindStyleMatchesExactly) {
    const Rules rules = kmtest::readRulebook(kmtest::fullRulebookFixture());
    ASSERT_NE(rules.findStyle("techno"), nullptr);
    EXPECT_EQ(rules.findStyle("techno")->name, "Techno");
    EXPECT_EQ(rules.findStyle("Techno"), nullptr);
    EXPECT_EQ(rules.findStyle(""), nullptr);
    EXPECT_EQ(Rules().findStyle("techno"), nullptr);
}

// The base rules and their variant answer from separate inventories, so the same group can be
// known to one and unknown to the other.
TEST(RulesQueries, CategoryOfGroup) {
    const Rules rules = kmtest::readRulebook(kmtest::fullRulebookFixture());
    EXPECT_EQ(rules.categoryOfGroup("Clap_Main"), "CLAP");
    EXPECT_EQ(rules.categoryOfGroup("clap_main"), "");
    EXPECT_EQ(rules.categoryOfGroup("Hat_Open_Dance"), "");  // library-3 only
    EXPECT_EQ(rules.library3->categoryOfGroup("Hat_Open_Dance"), "OPEN_HAT");
}

TEST(RulesQueries, AllGroupsAreSortedByteWise) {
    const Rules rules = kmtest::readRulebook(kmtest::fullRulebookFixture());
    const std::vector<std::string> groups = rules.allGroups();
    EXPECT_EQ(groups.size(), 15u);
    EXPECT_EQ(groups.front(), "Clap_Classic");
    EXPECT_EQ(groups.back(), "Snare_Rimshot");
    EXPECT_TRUE(std::is_sorted(groups.begin(), groups.end()));
    EXPECT_EQ(rules.library3->allGroups().size(), 31u);
    EXPECT_TRUE(Rules().allGroups().empty());
    // A group under two categories is listed twice.
    Rules twice;
    twice.inventory["A"]["G"] = 1;
    twice.inventory["B"]["G"] = 1;
    EXPECT_EQ(twice.allGroups(), (std::vector<std::string>{"G", "G"}));
}

// Six names hold the ranks 0 to 5 and everything else gets 6, behind them all. The whole name must
// match, case included.
TEST(RulesQueries, EarCandyRank) {
    const std::pair<const char*, std::int32_t> ranks[] = {
        {"cowbell_main", 0}, {"glass", 1}, {"high_bell", 2}, {"clave", 3}, {"mid_sweet", 4},
        {"cowbell_phonk", 5}, {"Glass", 6}, {"Perc_Glass", 6}, {"", 6}};
    for (const auto& [name, rank] : ranks) EXPECT_EQ(earCandyRank(name), rank) << name;
}

TEST(RulesQueries, ACopySharesTheVariant) {
    auto source = std::make_unique<Rules>(kmtest::readRulebook(kmtest::fullRulebookFixture()));
    const std::shared_ptr<const Rules> variant = source->library3;
    const Rules copy = *source;
    EXPECT_EQ(copy.library3, variant);
    EXPECT_EQ(copy.styles.size(), 3u);
    source.reset();
    // After the reset two owners remain: the local pointer and the copy. A deep copy of the
    // variant would leave a count of 1 here.
    EXPECT_EQ(variant.use_count(), 2);
    EXPECT_EQ(copy.library3->libraryVersion, 3);
}

TEST(RulesQueries, AMovedFromRulesKeepNothingShared) {
    Rules source = kmtest::readRulebook(kmtest::fullRulebookFixture());
    const Rules moved = std::move(source);
    EXPECT_NE(moved.library3, nullptr);
    EXPECT_EQ(source.library3, nullptr);  // NOLINT(bugprone-use-after-move): the state is specified
    EXPECT_EQ(moved.libraryVersion, 2);
}

}  // namespace
}  // namespace km
