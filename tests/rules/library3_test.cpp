/*
 * Checks how the "library3" object of a rulebook becomes a second Rules object, reached through
 * the base rules' library3 pointer. The variant takes its library data from that object, copies
 * general data such as the style order from the base, and has its style weights converted from
 * library 2 groups to library 3 groups. The base rules keep their own groups. Other tests alter
 * the JSON fixture before reading it, to tell sections that may be missing from those that make
 * the whole read fail.
 */
#include "rules/library3.h"

#include <gtest/gtest.h>

#include "support/fixture_rulebooks.h"

namespace km {
namespace {

using kmtest::Json;
using Strings = std::vector<std::string>;

using kmtest::fixtureVariant;

TEST(Library3, ReplacesTheLibraryData) {
    const Rules& v3 = fixtureVariant();
    // The variant holds no further variant, so following the pointer ends after one step.
    EXPECT_EQ(v3.library3, nullptr);
    EXPECT_EQ(v3.libraryVersion, 3);
    EXPECT_EQ(v3.libraryLabel, "3.0");
    EXPECT_EQ(v3.markerFile, "library.json");
    EXPECT_EQ(v3.legacyFolder, "Legacy");
    EXPECT_EQ(v3.inventoryExpectedTotal, 812);
    EXPECT_EQ(v3.legacyHiddenTotal, 2);
    EXPECT_EQ(v3.inventory.size(), 8u);  // "TOM" has no groups
    EXPECT_EQ(v3.inventory.at("KICK").size(), 8u);
    EXPECT_TRUE(v3.groupFolders.empty());
    EXPECT_TRUE(v3.folderBanks.empty());
    EXPECT_EQ(v3.nameAliases.size(), 3u);
    EXPECT_EQ(v3.nameAliases.count("kick_acoustic_hydrid"), 0u);
    EXPECT_EQ(v3.ignoredFolders, (Strings{"zfx_textures", "drafts"}));
    EXPECT_EQ(v3.specialOnlyGroups.count("Snare_Trap_Short"), 1u);
    // Copied from the base rules.
    EXPECT_EQ(v3.schemaVersion, "0.7.0-test");
    EXPECT_EQ(v3.styleOrder, (Strings{"classic_house", "techno", "afro_6_8"}));
    EXPECT_EQ(v3.legacyIds.size(), 3u);
    EXPECT_EQ(v3.rhythmFamilies.size(), 3u);
}

TEST(Library3, FolderRulesUseNormalisedKeysAndTheLaterRowWins) {
    const Rules& v3 = fixtureVariant();
    EXPECT_EQ(v3.library3Folders.size(), 3u);
    // Keys are lower case with a space where the bank name has an underscore, so a lookup must
    // normalise its folder path in the same way.
    EXPECT_EQ(v3.library3Folders.at("clap/clap classic").bank, "Clap_Classic");
    const FolderRule& shaker = v3.library3Folders.at("shaker");
    // A folder can have an empty bank of its own and choose the bank by file name prefix instead.
    EXPECT_EQ(shaker.bank, "");
    EXPECT_EQ(shaker.prefixes.at("shaker_shell_soft_open"), "Shaker_Shell_Soft_Open");
}

TEST(Library3, ReadsItsTables) {
    const Rules& v3 = fixtureVariant();
    EXPECT_EQ(v3.ids2To3.size(), 9u);
    // The key is lower case while the value keeps its spelling, so an id must be lowered before
    // the lookup.
    EXPECT_EQ(v3.ids3To2.at("kick_techno_modern_28"), "Kick_Techno_Modern_12");
    EXPECT_EQ(v3.namesWithOtherAudioIn2.size(), 4u);
    // The shares of one library 2 bank add up to 1, so splitting a weight keeps its total.
    EXPECT_EQ(v3.bankMap2To3.at("Shaker_Shell_Soft"), (WeightMap{{"Shaker_Shell_Soft_Fast", 0.375}, {"Shaker_Shell_Soft_Open", 0.625}}));
    const LegacySound& legacy = v3.legacySounds.at("Clap_Classic_18");
    EXPECT_EQ(legacy.category, "CLAP");
    // An empty bank does not mean the sound is unplaced: home still names the group it belongs to.
    EXPECT_EQ(legacy.bank, "");
    EXPECT_EQ(legacy.home, "Clap_Classic");
    EXPECT_EQ(v3.legacySounds.at("Clap_Natural_18_(19ms)").home, "Clap_Natural");
    EXPECT_EQ(v3.rulebookBanks.at("crash").at("light"), "Crash_Light");
    EXPECT_EQ(v3.bankLabels.at("Kick_Techno_Modern"), "Techno Modern");
    EXPECT_EQ(v3.tonalBanks, (std::set<std::string>{"Perc_Cowbell_Main", "Perc_Glass", "Perc_High_Bell"}));
    EXPECT_EQ(v3.bodyKickBanks.size(), 2u);
    EXPECT_EQ(v3.clipBanks, (std::set<std::string>{"Snare_BassHeavy"}));
    EXPECT_EQ(v3.maxLengthMs.at("Kick_World_Asian"), 9000);
}

TEST(Library3, StyleWeightsMoveToLibrary3Groups) {
    const Rules base = kmtest::readRulebook(kmtest::fullRulebookFixture());
    const Style& house = base.library3->styles.at("classic_house");
    // The base weight of 40 for Shaker_Shell_Soft is split by the shares in the bank map: 40 *
    // 0.375 = 15 and 40 * 0.625 = 25.
    EXPECT_EQ(house.familyWeights.at("SHAKER"), (WeightMap{{"Shaker_Shell_Soft_Fast", 15}, {"Shaker_Shell_Soft_Open", 25}}));
    EXPECT_EQ(house.familyWeights.at("PERC"), (WeightMap{{"Perc_High_Main", 25}}));
    EXPECT_EQ(house.familyWeights.at("OPEN_HAT"), (WeightMap{{"Hat_Open_Dance", 100}}));
    EXPECT_EQ(house.percSlotGroups.at("high"), Strings{"Perc_High_Main"});
    EXPECT_EQ(house.percSlotGroups.at("low"), Strings{"Perc_Low_Main"});
    // Slot groups are not looked up in the inventory.
    EXPECT_EQ(house.percSlotGroups.at("reserved_special_only"), Strings{"Perc_High_Tamb_Reverb"});
    // The base styles keep their library-2 groups and no pack data.
    const Style& baseHouse = base.styles.at("classic_house");
    // Building the variant must not change the styles it started from; the undivided 40 is still
    // here.
    EXPECT_EQ(baseHouse.familyWeights.at("SHAKER"), (WeightMap{{"Shaker_Shell_Soft", 40}}));
    EXPECT_FALSE(baseHouse.wp2.present);
}

TEST(Library3, MapBankWeightsAddsSharesOfOneTarget) {
    const Rules& v3 = fixtureVariant();
    // Both open hat banks lead to Hat_Open_Dance, so their weights are summed, 30 + 20 = 50, and
    // the later one does not overwrite the earlier.
    EXPECT_EQ(mapBankWeights(v3, {{"Open_Hat_Main", 30}, {"Open_Hat_Clean", 20}, {"Clap_Main", 5}}),
              (WeightMap{{"Clap_Main", 5}, {"Hat_Open_Dance", 50}}));
    EXPECT_TRUE(mapBankWeights(v3, {}).empty());
}

TEST(Library3, NoVariantWithoutALibrary3Object) {
    // A missing value, an array and a string are treated alike: the base rules load without an
    // error and simply have no variant, so callers must test the pointer before using it.
    for (const char* value : {kmtest::kErase, "[1]", "\"3\""}) {
        std::string error;
        const Rules rules = kmtest::readRulebook(kmtest::mutated(kmtest::fullRulebookFixture(), "/library3", value), &error);
        EXPECT_EQ(error, "") << value;
        EXPECT_EQ(rules.library3, nullptr) << value;
        EXPECT_FALSE(rules.wp2.present);
        EXPECT_FALSE(rules.styles.at("techno").wp2.present);
    }
}

TEST(Library3, OptionalSectionsMayBeMissing) {
    Json root = kmtest::fullRulebookFixture();
    // The sections are removed together, and the variant must still be built, with empty tables in
    // their place.
    for (const char* key : {"labels", "rulebook_banks", "one_shot_guard", "ignored_folders"}) root["library3"].erase(key);
    std::string error;
    const Rules rules = kmtest::readRulebook(root, &error);
    ASSERT_EQ(error, "");
    EXPECT_TRUE(rules.library3->bankLabels.empty());
    EXPECT_TRUE(rules.library3->rulebookBanks.empty());
    EXPECT_TRUE(rules.library3->tonalBanks.empty());
    EXPECT_TRUE(rules.library3->maxLengthMs.empty());
    EXPECT_TRUE(rules.library3->ignoredFolders.empty());
    // A guard of the wrong type counts as absent instead of failing the read.
    const Rules guardNotObject = kmtest::readRulebook(kmtest::mutated(kmtest::fullRulebookFixture(), "/library3/one_shot_guard", "[1]"));
    EXPECT_TRUE(guardNotObject.library3->tonalBanks.empty());
}

// Without one of these sections the base rules are not returned either: the result has no styles,
// and the error text names the missing key. A caller therefore has to look at the error and cannot
// expect a usable base.
TEST(Library3, RequiredSectionsFailTheReadWithTheLibrarysKeyError) {
    for (const char* key : {"inventory", "folders", "name_aliases", "special_only", "bank_map_2_to_3", "ids_2_to_3",
                            "names_with_other_audio_in_2", "legacy"}) {
        std::string error;
        const Rules rules = kmtest::readRulebook(kmtest::mutated(kmtest::fullRulebookFixture(), std::string("/library3/") + key, kmtest::kErase), &error);
        EXPECT_TRUE(rules.styles.empty()) << key;
        EXPECT_NE(error.find(std::string("key '") + key + "' not found"), std::string::npos) << error;
    }
}

TEST(Library3, GuardLengthBounds) {
    // A length of 12000 is accepted and kept as it is, neither refused nor reduced.
    const Rules longest = kmtest::readRulebook(kmtest::mutated(kmtest::fullRulebookFixture(), "/library3/one_shot_guard/max_length_ms/Perc_High_Bell", "12000"));
    ASSERT_NE(longest.library3, nullptr);
    EXPECT_EQ(longest.library3->maxLengthMs.at("Perc_High_Bell"), 12000);
}

}  // namespace
}  // namespace km
