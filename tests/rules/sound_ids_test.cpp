/*
 * Checks how sound ids and bank names translate between library versions 1, 2 and 3, and how
 * folder paths are reduced to one spelling. One table of conversions runs against the full fixture
 * rulebook, each row once through the base rules and once through the variant held in library3.
 * Other tests use a rulebook without a variant, or a Rules object filled by hand where the shares
 * of a bank matter. Nothing is shared between tests but the constant table.
 */
#include "rules/sound_ids.h"

#include <gtest/gtest.h>

#include "support/fixture_rulebooks.h"

namespace km {
namespace {

// An empty expected string means the id has no counterpart in the target version, which differs
// from an id that comes back unchanged.
struct Conversion {
    const char* name;
    std::int32_t from;
    std::int32_t to;
    const char* expected;
};

// Versions outside 1 to 3 act as the nearest end: 5 to 1 starts from version 3 and gives
// Clap_Classic_20, just as 3 to 2 does. A source version of 1 or below goes through the legacy
// renaming first, even from 1 to 1.
const Conversion kConversions[] = {
    {"Clap_Classic_20", 2, 3, "Clap_Classic_9"},
    {"Clap_Classic_9", 2, 3, "Clap_Classic_7"},  // one table step, never a chain
    {"Clap_Classic_9", 3, 2, "Clap_Classic_20"},
    {"Clap_Classic_7", 3, 2, "Clap_Classic_9"},
    {"Open_Hat_Dark_3", 3, 2, "Open_Hat_Dark_5"},
    {"Open_Hat_Dark_5", 3, 2, ""},  // other audio in version 2, no reverse entry
    {"Perc_Wood_9", 3, 2, ""},
    {"Closed_Hat_Main_1", 3, 2, ""},  // a version-2 name that means another sound in version 3
    {"Closed_Hat_Heavy_8", 3, 2, "Closed_Hat_Main_1"},
    {"kick_techno_modern_28", 3, 2, "Kick_Techno_Modern_12"},  // the later of two version-2 names
    {"kick_techno_modern_33", 3, 2, "Kick_Techno_Modern_4"},
    {"Clap_House_Classic_1", 1, 2, "Clap_Classic_16"},
    {"Clap_House_Classic_1", 1, 3, "Clap_Classic_16"},
    {"Clap_House_Classic_1", 1, 1, "Clap_Classic_16"},
    {"Clap_House_Classic_1", 0, 2, "Clap_Classic_16"},
    {"Clap_House_Classic_1", 2, 3, "Clap_House_Classic_1"},
    {"Kick_House_Classic_15", 1, 3, "kick_house_classic_22"},  // legacy step, then the version-3 step
    {"Clap_Classic_16", 2, 3, "Clap_Classic_16"},
    {"Clap_Classic_16", 3, 2, "Clap_Classic_16"},
    {"Clap_Classic_20", 3, 3, "Clap_Classic_20"},
    {"Clap_Classic_20", 4, 7, "Clap_Classic_20"},
    {"Clap_Classic_9", 2, 2, "Clap_Classic_9"},
    {"Clap_Classic_20", 2, 9, "Clap_Classic_9"},  // above 3 counts as 3
    {"Clap_Classic_9", 5, 1, "Clap_Classic_20"},
};

TEST(SoundIds, ConvertOnTheBaseRulesThroughTheVariant) {
    const Rules rules = kmtest::readRulebook(kmtest::fullRulebookFixture());
    // Stops the test here if the variant is absent, because the loop dereferences library3.
    ASSERT_NE(rules.library3, nullptr);
    for (const Conversion& c : kConversions) {
        EXPECT_EQ(rules.convertSoundId(c.name, c.from, c.to), c.expected) << c.name << " " << c.from << "->" << c.to;
        // The variant answers from its own tables the same way.
        EXPECT_EQ(rules.library3->convertSoundId(c.name, c.from, c.to), c.expected) << c.name;
    }
}

TEST(SoundIds, WithoutAVariantVersionsTwoAndThreeShareNames) {
    const Rules rules = kmtest::readRulebook(kmtest::baseRulebookFixture());
    ASSERT_EQ(rules.library3, nullptr);
    EXPECT_EQ(rules.convertSoundId("Clap_Classic_20", 2, 3), "Clap_Classic_20");
    EXPECT_EQ(rules.convertSoundId("Closed_Hat_Main_1", 3, 2), "Closed_Hat_Main_1");
    // The legacy renaming does not depend on the variant, so a version-1 id is still renamed on
    // the way to version 3.
    EXPECT_EQ(rules.convertSoundId("Clap_House_Classic_1", 1, 3), "Clap_Classic_16");
}

TEST(SoundIds, LegacyIdOnlyForVersionOne) {
    const Rules rules = kmtest::readRulebook(kmtest::fullRulebookFixture());
    EXPECT_EQ(rules.legacyId("Clap_House_Classic_1", 2), "Clap_House_Classic_1");
    EXPECT_EQ(rules.legacyId("Clap_House_Classic_1", 1), "Clap_Classic_16");
    EXPECT_EQ(rules.legacyId("Clap_House_Classic_1", 0), "Clap_Classic_16");
    // An unknown id comes back as given, not as the empty string that convertSoundId uses for a
    // missing counterpart.
    EXPECT_EQ(rules.legacyId("Unknown_1", 1), "Unknown_1");
    EXPECT_EQ(rules.library3->legacyId("Clap_House_Classic_1", 1), "Clap_Classic_16");  // copied into the variant
}

TEST(SoundIds, MapBankOnlyOnTheVariant) {
    const Rules rules = kmtest::readRulebook(kmtest::fullRulebookFixture());
    const Rules& v3 = *rules.library3;
    EXPECT_EQ(v3.mapBank("Shaker_Shell_Soft"), "Shaker_Shell_Soft_Open");
    EXPECT_EQ(v3.mapBank("Open_Hat_Main"), "Hat_Open_Dance");
    EXPECT_EQ(v3.mapBank("Clap_Main"), "Clap_Main");
    EXPECT_EQ(rules.mapBank("Shaker_Shell_Soft"), "Shaker_Shell_Soft");

    Rules split;
    split.bankMap2To3["Equal"] = {{"B_Target", 0.5}, {"A_Target", 0.5}};
    // With both shares below zero no target is chosen and the result is empty, although -1.0 is
    // the greater one. An entry with no targets at all gives back the bank's own name instead.
    split.bankMap2To3["Negative"] = {{"A", -1.0}, {"B", -3.0}};
    split.bankMap2To3["Empty"] = {};
    EXPECT_EQ(split.mapBank("Equal"), "A_Target");  // equal shares: first in byte order
    EXPECT_EQ(split.mapBank("Negative"), "");
    EXPECT_EQ(split.mapBank("Empty"), "Empty");
}

TEST(SoundIds, NormalizeFolderKey) {
    // Backslashes become slashes, underscores become spaces, runs of spaces shrink to one, and
    // spaces around a slash and slashes at the end go. So "/ _\\__ /" shrinks to slashes alone and
    // then to nothing, while a leading or doubled slash before a name stays. Only ASCII letters
    // are lowered; the tab and the two-byte letter pass through.
    const std::pair<const char*, const char*> cases[] = {
        {"Clap/Clap HH & LoFi/Clap LoFi", "clap/clap hh & lofi/clap lofi"},
        {"Clap\\Clap HH & LoFi\\Clap LoFi", "clap/clap hh & lofi/clap lofi"},
        {"Clap/Clap_HH_&_LoFi/Clap_LoFi", "clap/clap hh & lofi/clap lofi"},
        {"Clap/Clap  HH &  LoFi/Clap LoFi/", "clap/clap hh & lofi/clap lofi"},
        {"Clap / Clap HH & LoFi /  Clap LoFi", "clap/clap hh & lofi/clap lofi"},
        {"", ""},
        {"/ _\\__ /", ""},
        {"/Kick", "/kick"},
        {"Kick//Deep", "kick//deep"},
        {"Perc\tW\xC3\x96od", "perc\tw\xC3\x96od"},
    };
    for (const auto& [path, key] : cases) EXPECT_EQ(normalizeFolderKey(path), key) << path;
}

}  // namespace
}  // namespace km
