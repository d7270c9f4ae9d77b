// What the shipped rulebook states about the sound libraries: the library-2 inventory, folders,
// old ids and rhythm families, the library-3 section, and the id and bank conversions on them.
#include <gtest/gtest.h>

#include "support/shipped_rules.h"

#include <cctype>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "rules/library3.h"
#include "rules/rulebook.h"
#include "rules/sound_ids.h"

namespace km {
namespace {

using Counts = std::map<std::string, std::map<std::string, int>>;

// Rebuilds the inventory as plain nested maps so a whole library can be compared in one EXPECT_EQ
// against a literal table. A category enters the result only through one of its groups, so a
// category stored with no groups leaves no trace here.
Counts countsOf(const Rules& r) {
    Counts out;
    for (const auto& [category, groups] : r.inventory) {
        // out[category] is created by the first group written to it, which is why no separate
        // insert is needed.
        for (const auto& [group, count] : groups) out[category][group] = count;
    }
    return out;
}

// "name_1" ... for the numbers given.
std::set<std::string> numbered(const std::string& stem, const std::vector<int>& numbers) {
    // A set, because the callers compare ids without regard to order, and a number given twice
    // would count once.
    std::set<std::string> out;
    // Numbers are joined without padding: the stem "Snap" with {4, 12} gives "Snap_4" and
    // "Snap_12". Ids that carry a length suffix or another shape can't be built this way and are
    // inserted by hand.
    for (const int n : numbers) out.insert(stem + "_" + std::to_string(n));
    return out;
}

// Both ends are included, so range(1, 14) holds 14 numbers and range(0, 15) the 16 steps of a bar.
// A start above the end gives an empty vector.
std::vector<int> range(int from, int to) {
    std::vector<int> out;
    for (int n = from; n <= to; ++n) out.push_back(n);
    return out;
}

TEST(ShippedLibraryFacts, HeaderValues) {
    EXPECT_EQ(kmtest::shippedBase().schemaVersion, "0.7.0");
    // The eleven category totals in Library2Inventory add up to this same 1526. That test doesn't
    // compare the sum with this field, so a change to the inventory has to be carried into both
    // places.
    EXPECT_EQ(kmtest::shippedBase().inventoryExpectedTotal, 1526);
    EXPECT_EQ(kmtest::shippedBase().libraryVersion, 2);
    EXPECT_EQ(kmtest::shippedBase().libraryLabel, "2.0");
}

// Pins the library-2 inventory three ways: the full table of counts, the sum per category, and the
// flat group list with its order.
TEST(ShippedLibraryFacts, Library2Inventory) {
    const Counts expected = {
        {"CLAP", {{"Clap_4x4_EDM", 26}, {"Clap_Classic", 20}, {"Clap_Dub_Bass", 68}, {"Clap_HH_Classic", 27},
                  {"Clap_HH_Modern", 22}, {"Clap_Heavy", 13}, {"Clap_LoFi", 36}, {"Clap_Main", 27},
                  {"Clap_Natural", 29}, {"Clap_Reflected", 14}, {"Clap_Retro", 19}, {"Clap_Trap_Main", 21},
                  {"Clap_Trap_Short", 13}, {"Clap_Tropical", 18}}},
        {"CLOSED_HAT", {{"Closed_Hat_Clean", 11}, {"Closed_Hat_Grain", 7}, {"Closed_Hat_LoFi", 7},
                        {"Closed_Hat_Main", 31}, {"Closed_Hat_Tamb", 5}}},
        {"CRASH", {{"Crash_Classic", 12}, {"Crash_Light", 6}, {"Crash_Main", 12}}},
        {"KICK", {{"Kick_Acoustic_Bright", 15}, {"Kick_Acoustic_Hatted", 5}, {"Kick_Acoustic_Hybrid", 3},
                  {"Kick_Acoustic_Main", 10}, {"Kick_Acoustic_Muffled", 2}, {"Kick_Acoustic_Room", 23},
                  {"Kick_Acoustic_Stomp", 14}, {"Kick_BigRoom", 31}, {"Kick_DnB", 35}, {"Kick_Downtempo", 20},
                  {"Kick_HH_Classic", 46}, {"Kick_HH_Modern", 15}, {"Kick_Hardstyle", 25}, {"Kick_House_Afro", 14},
                  {"Kick_House_Classic", 14}, {"Kick_House_Dance", 4}, {"Kick_House_Deep", 12},
                  {"Kick_House_Hefty", 16}, {"Kick_House_Modern", 25}, {"Kick_LoFi", 25}, {"Kick_Phonk", 11},
                  {"Kick_Techno_Classic", 15}, {"Kick_Techno_Hard", 62}, {"Kick_Techno_Hyper", 14},
                  {"Kick_Techno_Industrial", 24}, {"Kick_Techno_Light", 19}, {"Kick_Techno_Modern", 52},
                  {"Kick_Trance_Acid", 36}, {"Kick_Trance_Classic", 43}, {"Kick_Trance_Hard", 18},
                  {"Kick_Trance_Modern", 54}, {"Kick_Trance_Reflected", 25}, {"Kick_Trap", 16}}},
        {"OPEN_HAT", {{"Open_Hat_Clean", 9}, {"Open_Hat_Dark", 5}, {"Open_Hat_LoFi", 6}, {"Open_Hat_Main", 30}}},
        {"PERC", {{"Perc_Bottle", 1}, {"Perc_High", 26}, {"Perc_High_Tamb", 10}, {"Perc_High_Tamb_Reverb", 8},
                  {"Perc_Low", 10}, {"Perc_Main", 26}, {"Perc_Mids_Sweet", 7}, {"Perc_Wood", 9}}},
        {"RIDE", {{"Ride_LoFi", 5}, {"Ride_Main", 14}, {"Ride_Smooth", 5}}},
        {"SHAKER", {{"Shaker_Fast", 8}, {"Shaker_Open", 10}, {"Shaker_Sandy_Attack_Fast", 3},
                    {"Shaker_Sandy_Attack_Open", 4}, {"Shaker_Sandy_Soft_Open", 6}, {"Shaker_Shell_Attack_Fast", 3},
                    {"Shaker_Shell_Attack_Open", 4}, {"Shaker_Shell_Soft", 8}}},
        {"SNAP", {{"Snap", 17}, {"Snap_Reverb", 14}}},
        {"SNARE", {{"Snare_Heavy", 5}, {"Snare_Main", 27}, {"Snare_Rimshot", 15}, {"Snare_Short_Trap", 12}}},
        {"TOM", {{"Tom_Acoustic", 6}, {"Tom_EDM", 21}, {"Tom_Retro", 5}}},
    };
    // Comparing whole maps means that an added, dropped or renamed group fails here just as a
    // changed count does.
    EXPECT_EQ(countsOf(kmtest::shippedBase()), expected);
    // Totals kept apart from the table above, so a slip made in both the rulebook and the table
    // still shows. For CLOSED_HAT, 11 + 7 + 7 + 31 + 5 gives 61.
    const std::map<std::string, int> categoryTotals = {{"CLAP", 353}, {"CLOSED_HAT", 61}, {"CRASH", 30},
                                                       {"KICK", 743}, {"OPEN_HAT", 50},   {"PERC", 97},
                                                       {"RIDE", 24},  {"SHAKER", 46},     {"SNAP", 31},
                                                       {"SNARE", 59}, {"TOM", 32}};
    for (const auto& [category, total] : categoryTotals) {
        int sum = 0;
        // Sums the stored inventory, not the expected table. The comparison above doesn't stop the
        // test, so this loop runs even after a mismatch, and at() throws if a category is gone.
        for (const auto& [group, count] : kmtest::shippedBase().inventory.at(category)) sum += count;
        EXPECT_EQ(sum, total) << category;
    }
    // allGroups() flattens the categories into one list. The size is the number of groups over the
    // eleven categories, 33 of them kicks, and the first and last entries pin that claps lead and
    // toms close.
    const std::vector<std::string> groups = kmtest::shippedBase().allGroups();
    EXPECT_EQ(groups.size(), 87u);
    EXPECT_EQ(groups.front(), "Clap_4x4_EDM");
    EXPECT_EQ(groups.back(), "Tom_Retro");
}

// Derives the expected folder table from the inventory instead of listing it, so a new clap,
// crash, kick or snare group needs a folder entry as well, and an entry in the table of odd names
// if its folder doesn't follow the rule.
TEST(ShippedLibraryFacts, ScanRules) {
    // One folder per clap, crash, kick and snare group, named like the group with blanks, but for
    // ten folders named otherwise.
    const std::map<std::string, std::string> odd = {
        {"Clap Dub & Bass", "Clap_Dub_Bass"},   {"Heavy", "Snare_Heavy"},
        {"Kick Big Room", "Kick_BigRoom"},      {"Kick Classic HH", "Kick_HH_Classic"},
        {"Kick Rap Modern", "Kick_HH_Modern"},  {"Kick_Techno Hyper", "Kick_Techno_Hyper"},
        {"Kick_Techno Industrial", "Kick_Techno_Industrial"}, {"Rimshot", "Snare_Rimshot"},
        {"Snare", "Snare_Main"},                {"Trap", "Snare_Short_Trap"},
    };
    // Folder name to group, for the four categories walked below. The claps are also collected
    // separately, since folderBanks must hold just those.
    std::map<std::string, std::string> expected;
    std::map<std::string, std::string> claps;
    for (const char* category : {"CLAP", "CRASH", "KICK", "SNARE"}) {
        for (const auto& [group, count] : kmtest::shippedBase().inventory.at(category)) {
            std::string folder = group;
            // The regular rule: "Clap_Main" becomes the folder "Clap Main".
            for (char& c : folder) {
                if (c == '_') c = ' ';
            }
            // The odd table is keyed by folder, so the group has to be searched for among its
            // values. A match replaces the regular name: "Snare_Short_Trap" would be "Snare Short
            // Trap" but ends up as "Trap".
            for (const auto& [oddFolder, oddGroup] : odd) {
                if (oddGroup == group) folder = oddFolder;
            }
            expected[folder] = group;
            // The category is a C string, so it is wrapped in std::string to compare the text and
            // not the pointers.
            if (std::string(category) == "CLAP") claps[folder] = group;
        }
    }
    // 14 claps, 3 crashes, 33 kicks and 4 snares make 54. Two groups that came out with the same
    // folder name would overwrite each other and lower this count.
    EXPECT_EQ(expected.size(), 54u);
    EXPECT_EQ(kmtest::shippedBase().groupFolders, expected);
    EXPECT_EQ(kmtest::shippedBase().folderBanks, claps);
    EXPECT_EQ(kmtest::shippedBase().folderBanks.size(), 14u);
    // The key is lower case and spelled "hydrid", the group "Hybrid". Bringing the key's spelling
    // in line with the group would break the match with the stored alias.
    EXPECT_EQ(kmtest::shippedBase().nameAliases, (std::map<std::string, std::string>{{"kick_acoustic_hydrid", "Kick_Acoustic_Hybrid"}}));
    EXPECT_EQ(kmtest::shippedBase().ignoredFolders, std::vector<std::string>{"zfx_textures"});
}

// The full set of old ids is pinned, but their targets are checked for just four of them. A wrong
// target on another id would pass here.
TEST(ShippedLibraryFacts, LegacyIds) {
    std::set<std::string> expected;
    // Merges a batch into the expected set by reference. An id added twice is dropped without
    // notice, and the size check further down would then come out short.
    auto add = [&](const std::set<std::string>& more) { expected.insert(more.begin(), more.end()); };
    add(numbered("Clap_House_Classic", range(1, 14)));
    add(numbered("Clap_House_Heavy", range(3, 11)));
    add(numbered("Clap_House_Modern", {6}));
    // The number 11 is left out, so this can't be written as a range. The lower-case "short" is
    // part of the id, since these comparisons are case sensitive.
    add(numbered("Clap_House_Trap_short", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 13}));
    add(numbered("Clap_House_Tropical", range(2, 8)));
    add(numbered("Kick_House_Classic", {1, 2, 6, 9, 15, 16, 17, 18}));
    add(numbered("Kick_House_G", range(1, 13)));
    add(numbered("Kick_House_Slap", range(1, 15)));
    // One past the 26 sounds that library 2 counts in Perc_Main. The old number 27 leads to
    // Perc_Bottle_1, checked below.
    add(numbered("Perc_Main", {27}));
    add(numbered("Shaker_Main", range(1, 18)));
    add(numbered("Shaker_Sandy_Attack", range(2, 5)));
    add(numbered("Shaker_Sandy_Soft", {1, 3, 4, 5, 6}));
    add(numbered("Shaker_Shell_Attack", range(1, 5)));
    add(numbered("Shaker_Shell_Soft", {2, 3, 5, 6, 8}));
    add(numbered("Snap", {4, 5, 6, 7, 8, 9, 10, 12, 13, 15, 16, 17}));
    add(numbered("Snap_Reverb", {1, 8, 9, 10, 11, 12, 13}));
    // Only the keys are gathered, so the comparison doesn't depend on the targets.
    std::set<std::string> keys;
    for (const auto& [key, value] : kmtest::shippedBase().legacyIds) keys.insert(key);
    // The batches above add up to 136 when no id occurs twice among them. The count gives a quick
    // first answer before the full difference of the two sets is printed.
    EXPECT_EQ(keys.size(), 136u);
    EXPECT_EQ(keys, expected);
    EXPECT_EQ(kmtest::shippedBase().legacyIds.at("Clap_House_Classic_1"), "Clap_Classic_16");
    // A target is a complete id and may carry a length suffix such as "_(28ms)". Rebuilding it
    // from a group and a number alone would miss this sound.
    EXPECT_EQ(kmtest::shippedBase().legacyIds.at("Clap_House_Heavy_6"), "Clap_Heavy_6_(28ms)");
    EXPECT_EQ(kmtest::shippedBase().legacyIds.at("Kick_House_G_1"), "Kick_House_Hefty_4");
    EXPECT_EQ(kmtest::shippedBase().legacyIds.at("Perc_Main_27"), "Perc_Bottle_1");
    // The variant keeps the old ids.
    EXPECT_EQ(kmtest::shippedVariant().legacyIds, kmtest::shippedBase().legacyIds);
}

// Pins each family's steps, velocities and role. Steps and velocities are parallel lists, so entry
// i of one belongs to entry i of the other: low_anchor_offbeat plays step 6 at 58 and step 14 at
// 68.
TEST(ShippedLibraryFacts, RhythmFamilies) {
    struct Row {
        const char* name;
        std::vector<int> steps;
        std::vector<int> velocities;
        const char* role;
    };
    // Used for the family that plays every step of a sixteen-step bar.
    std::vector<int> sixteen = range(0, 15);
    std::vector<int> soft;
    // Repeats one group of four velocities four times, giving 16 values to match the 16 steps.
    // Steps 0, 4, 8 and 12 get 70, and step 5 gets 35 like step 1.
    for (int i = 0; i < 4; ++i) soft.insert(soft.end(), {70, 35, 55, 40});
    const std::vector<Row> rows = {
        {"low_anchor_offbeat", {6, 14}, {58, 68}, "low"},
        {"low_sparse_syncopated", {3, 10}, {70, 62}, "low"},
        {"mid_response_backbeat", {2, 10, 15}, {66, 78, 45}, "mid"},
        {"mid_claveish_accent", {0, 6, 10}, {65, 76, 58}, "mid"},
        {"mid_garage_rim_shuffle", {7, 15}, {55, 70}, "mid"},
        {"high_sixteenth_sparse", {1, 5, 9, 13}, {52, 70, 60, 64}, "high"},
        {"high_ear_candy_sparse", {6, 14}, {65, 58}, "high"},
        {"wood_call_response", {3, 11, 14}, {60, 78, 62}, "mid"},
        {"tom_pickup", {11, 14, 15}, {60, 72, 55}, "tom"},
        {"shaker_8th", {0, 2, 4, 6, 8, 10, 12, 14}, {72, 48, 65, 45, 76, 44, 68, 50}, "shaker"},
        {"shaker_16th_soft", sixteen, soft, "shaker"},
        {"closed_hat_offbeat_8th", {2, 6, 10, 14}, {80, 68, 82, 70}, "closed_hat"},
    };
    // With the counts equal and each row's name found below, the rulebook can hold no family
    // beyond these rows.
    ASSERT_EQ(kmtest::shippedBase().rhythmFamilies.size(), rows.size());
    for (const Row& row : rows) {
        // Adds the family's name to failure messages, which otherwise would show only the
        // differing lists.
        SCOPED_TRACE(row.name);
        // Stops the test before at() could throw on an absent name. The rows after it then go
        // unchecked.
        ASSERT_TRUE(kmtest::shippedBase().rhythmFamilies.count(row.name));
        const RhythmFamily& family = kmtest::shippedBase().rhythmFamilies.at(row.name);
        EXPECT_EQ(family.steps, row.steps);
        EXPECT_EQ(family.velocities, row.velocities);
        EXPECT_EQ(family.role, row.role);
    }
}

TEST(ShippedLibraryFacts, Library3Scalars) {
    EXPECT_EQ(kmtest::shippedVariant().libraryVersion, 3);
    EXPECT_EQ(kmtest::shippedVariant().libraryLabel, "3.0");
    EXPECT_EQ(kmtest::shippedVariant().markerFile, "library.json");
    EXPECT_EQ(kmtest::shippedVariant().legacyFolder, "Legacy");
    // The same number is reached in Library3Inventory by adding up the table there, so the two
    // have to change together.
    EXPECT_EQ(kmtest::shippedVariant().inventoryExpectedTotal, 2897);
    // Matches the 25 legacy sounds that Library3Ids lists by name.
    EXPECT_EQ(kmtest::shippedVariant().legacyHiddenTotal, 25);
    EXPECT_EQ(kmtest::shippedVariant().schemaVersion, "0.7.0");
    // Both libraries keep the same styles in the same order, so a style added to one must be
    // placed alike in the other.
    EXPECT_EQ(kmtest::shippedVariant().styleOrder, kmtest::shippedBase().styleOrder);
    // Library 3 has no entries in the two flat folder tables that library 2 fills. Its folders are
    // described by library3Folders, which is keyed by whole paths.
    EXPECT_TRUE(kmtest::shippedVariant().groupFolders.empty());
    EXPECT_TRUE(kmtest::shippedVariant().folderBanks.empty());
    EXPECT_EQ(kmtest::shippedVariant().ignoredFolders, std::vector<std::string>{"zfx_textures"});
    // The two sets differ in one name: library 3 says Snare_Trap_Short where library 2 says
    // Snare_Short_Trap. A lookup with the other library's word order would find nothing.
    EXPECT_EQ(kmtest::shippedVariant().specialOnlyGroups, (std::set<std::string>{"Clap_Trap_Short", "Snare_Trap_Short", "Perc_High_Tamb_Reverb"}));
    EXPECT_EQ(kmtest::shippedBase().specialOnlyGroups, (std::set<std::string>{"Clap_Trap_Short", "Snare_Short_Trap", "Perc_High_Tamb_Reverb"}));
}

// Same comparison as for library 2. Several groups changed name between the two, such as Perc_High
// to Perc_High_Main, so the tables can't be compared group by group without the bank map.
TEST(ShippedLibraryFacts, Library3Inventory) {
    const Counts expected = {
        {"CLAP", {{"Clap_4x4_EDM", 26}, {"Clap_Classic", 18}, {"Clap_Dub_Bass", 68}, {"Clap_HH_Classic", 27},
                  {"Clap_HH_Modern", 22}, {"Clap_Heavy", 13}, {"Clap_LoFi", 35}, {"Clap_Main", 79},
                  {"Clap_Natural", 27}, {"Clap_Reflected", 14}, {"Clap_Retro", 21}, {"Clap_Trap_Main", 20},
                  {"Clap_Trap_Short", 13}, {"Clap_Tropical", 18}}},
        {"CLOSED_HAT", {{"Closed_Hat_Clean", 3}, {"Closed_Hat_Grain", 7}, {"Closed_Hat_LoFi", 7},
                        {"Closed_Hat_Main", 23}, {"Closed_Hat_Tamb", 5}, {"Hat_Closed_Acoustic", 13},
                        {"Hat_Closed_Basic", 64}, {"Hat_Closed_Heavy", 8}}},
        {"CRASH", {{"Crash_Acoustic", 18}, {"Crash_Classic", 12}, {"Crash_Light", 7}, {"Crash_LoFi", 8},
                   {"Crash_Main", 16}}},
        {"KICK", {{"Kick_Acoustic_Bright", 15}, {"Kick_Acoustic_Hatted", 5}, {"Kick_Acoustic_Hybrid", 3},
                  {"Kick_Acoustic_Main", 10}, {"Kick_Acoustic_Muffled", 2}, {"Kick_Acoustic_Room", 18},
                  {"Kick_Acoustic_Stomp", 14}, {"Kick_BigRoom", 31}, {"Kick_DnB", 35}, {"Kick_Downtempo", 20},
                  {"Kick_Dubstep", 65}, {"Kick_Fractured", 29}, {"Kick_Future_Bass", 77},
                  {"Kick_Garage_Future", 60}, {"Kick_Garage_Main", 79}, {"Kick_HH_Classic", 46},
                  {"Kick_HH_Modern", 15}, {"Kick_Hardstyle", 25}, {"Kick_House_Afro", 14},
                  {"Kick_House_Classic", 29}, {"Kick_House_Dance", 4}, {"Kick_House_Deep", 12},
                  {"Kick_House_Hefty", 15}, {"Kick_House_Modern", 44}, {"Kick_LoFi", 22}, {"Kick_Phonk", 11},
                  {"Kick_Pounder", 12}, {"Kick_Techno_Classic", 14}, {"Kick_Techno_Hard", 60},
                  {"Kick_Techno_Hyper", 14}, {"Kick_Techno_Industrial", 24}, {"Kick_Techno_Light", 18},
                  {"Kick_Techno_Modern", 77}, {"Kick_Trance_Acid", 36}, {"Kick_Trance_Classic", 40},
                  {"Kick_Trance_Hard", 18}, {"Kick_Trance_Modern", 54}, {"Kick_Trance_Reflected", 23},
                  {"Kick_Trap", 14}, {"Kick_World_African", 6}, {"Kick_World_Arabic", 11},
                  {"Kick_World_Asian", 16}}},
        {"OPEN_HAT", {{"Hat_Open_Acoustic", 20}, {"Hat_Open_Dance", 58}, {"Open_Hat_Dark", 11},
                      {"Open_Hat_LoFi", 17}}},
        {"PERC", {{"Perc_Cowbell_Main", 16}, {"Perc_Cowbell_Phonk", 13}, {"Perc_Glass", 10}, {"Perc_High_Bell", 12},
                  {"Perc_High_Clave", 11}, {"Perc_High_Main", 38}, {"Perc_High_Organic", 51},
                  {"Perc_High_Tamb", 10}, {"Perc_High_Tamb_Reverb", 8}, {"Perc_Low_Main", 34},
                  {"Perc_Low_Organic", 29}, {"Perc_Main", 57}, {"Perc_Mids_Sweet", 22}, {"Perc_Wood", 18},
                  {"Perc_Wood_808", 3}, {"Perc_Wood_Organic", 6}, {"Perc_Wood_World", 10}}},
        {"RIDE", {{"Ride_Acoustic", 8}, {"Ride_LoFi", 5}, {"Ride_Main", 14}, {"Ride_Smooth", 5}}},
        {"SHAKER", {{"Shaker_Fast", 13}, {"Shaker_Open", 14}, {"Shaker_Sandy_Attack_Fast", 3},
                    {"Shaker_Sandy_Attack_Open", 4}, {"Shaker_Sandy_Soft_Fast", 2}, {"Shaker_Sandy_Soft_Open", 5},
                    {"Shaker_Shell_Attack_Fast", 3}, {"Shaker_Shell_Attack_Open", 4}, {"Shaker_Shell_Soft_Fast", 3},
                    {"Shaker_Shell_Soft_Open", 5}}},
        {"SNAP", {{"Snap", 21}, {"Snap_Reverb", 17}}},
        {"SNARE", {{"Snare_Acoustic", 43}, {"Snare_BassHeavy", 55}, {"Snare_Blooming", 24},
                   {"Snare_Dance_Main", 36}, {"Snare_Dance_Tight", 8}, {"Snare_DnB_Light", 39},
                   {"Snare_DnB_Main", 60}, {"Snare_Garage", 23}, {"Snare_HH", 30}, {"Snare_HH_Retro", 36},
                   {"Snare_Heavy", 5}, {"Snare_LoFi", 76}, {"Snare_Moombah", 12}, {"Snare_Retro", 39},
                   {"Snare_Rimshot", 16}, {"Snare_Rimshot_808", 2}, {"Snare_Rimshot_Acoustic", 2},
                   {"Snare_Trap_Main", 12}, {"Snare_Trap_Short", 14}}},
        {"TOM", {{"Tom_Acoustic", 30}, {"Tom_EDM", 21}, {"Tom_Retro", 5}}},
    };
    EXPECT_EQ(countsOf(kmtest::shippedVariant()), expected);
    EXPECT_EQ(kmtest::shippedVariant().allGroups().size(), 128u);
    // Adds up the expected table itself, not the stored inventory. Once the comparison above
    // holds, the result speaks for both, and it must equal inventoryExpectedTotal.
    int sounds = 0;
    for (const auto& [category, groups] : expected) {
        for (const auto& [group, count] : groups) sounds += count;
    }
    EXPECT_EQ(sounds, 2897);
}

// Checks the folder table in three passes: the exact set of keys, then the 20 folders whose rule
// can't be read off their name or that carry prefixes, then the remaining 96 by a spelling rule.
TEST(ShippedLibraryFacts, Library3Folders) {
    // Keys are paths in the form that normalizeFolderKey produces: lower case, forward slashes,
    // blanks instead of underscores and no slash at the end.
    const std::vector<std::string> keys = {
        "clap/clap 4x4 edm", "clap/clap classic", "clap/clap dub & bass", "clap/clap heavy",
        "clap/clap hh & lofi/clap hh classic", "clap/clap hh & lofi/clap hh modern", "clap/clap hh & lofi/clap lofi",
        "clap/clap main", "clap/clap natural", "clap/clap reflected", "clap/clap retro", "clap/clap trap/clap trap main",
        "clap/clap trap/clap trap short", "clap/clap tropical", "closed heads/hat closed basic", "crash/crash acoustic",
        "crash/crash classic", "crash/crash light", "crash/crash lofi", "crash/crash main", "hat closed",
        "hat closed/cloased hat basic", "hat closed/closed hat acoustic", "hat closed/closed hat basic",
        "hat closed/closed hat heavy", "hat closed/closed hat lofi", "hat closed/closed hat tamb",
        "hat closed/closet hat acoustic", "hat closed/closet hat lofi", "hat closed/closet hat tamb",
        "hat closed/hat closed basic", "hat open/hat open acoustic", "hat open/hat open dance", "hat open/hat open dark",
        "hat open/hat open lofi", "kick/kick acoustic/kick acoustic bright", "kick/kick acoustic/kick acoustic hatted",
        "kick/kick acoustic/kick acoustic hybrid", "kick/kick acoustic/kick acoustic main",
        "kick/kick acoustic/kick acoustic muffled", "kick/kick acoustic/kick acoustic room",
        "kick/kick acoustic/kick acoustic stomp", "kick/kick bass/kick dubstep", "kick/kick bass/kick fractured",
        "kick/kick bass/kick future bass", "kick/kick bass/kick pounder", "kick/kick big room", "kick/kick dnb",
        "kick/kick downtempo", "kick/kick garage/kick garage future", "kick/kick garage/kick garage main",
        "kick/kick hardstyle", "kick/kick hh & trap/kick classic hh", "kick/kick hh & trap/kick lofi",
        "kick/kick hh & trap/kick rap modern", "kick/kick hh & trap/kick trap", "kick/kick house/kick house afro",
        "kick/kick house/kick house classic", "kick/kick house/kick house dance", "kick/kick house/kick house deep",
        "kick/kick house/kick house hefty", "kick/kick house/kick house modern", "kick/kick phonk",
        "kick/kick techno/kick techno classic", "kick/kick techno/kick techno hard", "kick/kick techno/kick techno hyper",
        "kick/kick techno/kick techno industrial", "kick/kick techno/kick techno light",
        "kick/kick techno/kick techno modern", "kick/kick trance/kick trance acid", "kick/kick trance/kick trance classic",
        "kick/kick trance/kick trance hard", "kick/kick trance/kick trance modern",
        "kick/kick trance/kick trance reflected", "kick/kick world/kick world african",
        "kick/kick world/kick world arabic", "kick/kick world/kick world asian", "perc/perc cowbell/perc cowbell main",
        "perc/perc cowbell/perc cowbell phonk", "perc/perc glass", "perc/perc high/perc high bell",
        "perc/perc high/perc high clave", "perc/perc high/perc high main", "perc/perc high/perc high organic",
        "perc/perc high/perc high tamb", "perc/perc low/perc low main", "perc/perc low/perc low organic",
        "perc/perc main", "perc/perc mid sweet", "perc/perc wood", "ride/ride acoustic", "ride/ride lofi",
        "ride/ride main", "ride/ride smooth", "shaker", "snap", "snare/snare acoustic", "snare/snare bassheavy",
        "snare/snare blooming", "snare/snare dance/snare dance main", "snare/snare dance/snare dance tight",
        "snare/snare dnb/snare dnb light", "snare/snare dnb/snare dnb main", "snare/snare garage", "snare/snare heavy",
        "snare/snare hh & lofi/snare hh", "snare/snare hh & lofi/snare hh retro", "snare/snare hh & lofi/snare lofi",
        "snare/snare moombah", "snare/snare retro", "snare/snare rimshot", "snare/snare trap/snare trap main",
        "snare/snare trap/snare trap short", "tom/tom acoustic", "tom/tom edm", "tom/tom retro",
    };
    // 116 is the 20 special folders plus the 96 spelled ones counted at the end. A new folder
    // changes this number and one of the other two.
    ASSERT_EQ(keys.size(), 116u);
    std::set<std::string> stored;
    // Collects keys only. What each rule says is left to the two passes below.
    for (const auto& [key, rule] : kmtest::shippedVariant().library3Folders) stored.insert(key);
    EXPECT_EQ(stored, std::set<std::string>(keys.begin(), keys.end()));

    // A folder whose rule has to be written out. An empty bank means the folder names no group of
    // its own and only its prefixes lead to groups, as with "shaker".
    struct Special {
        const char* key;
        const char* bank;
        std::map<std::string, std::string> prefixes;
    };
    // Most of these are here because their last name doesn't spell the group: "closet hat lofi"
    // would give closet_hat_lofi, while the bank is Closed_Hat_LoFi. Others, such as "snare/snare
    // rimshot", do spell it but have prefixes too, which the spelling pass would reject.
    const std::vector<Special> special = {
        {"clap/clap dub & bass", "Clap_Dub_Bass", {}},
        {"hat closed", "",
         {{"closed_hat_main", "Closed_Hat_Main"}, {"closed_hat_grain", "Closed_Hat_Grain"},
          {"closed_hat_clean", "Closed_Hat_Clean"}}},
        {"hat closed/cloased hat basic", "Hat_Closed_Basic", {}},
        {"hat closed/closed hat acoustic", "Hat_Closed_Acoustic", {}},
        {"hat closed/closed hat basic", "Hat_Closed_Basic", {}},
        {"hat closed/closed hat heavy", "Hat_Closed_Heavy", {}},
        {"hat closed/closet hat acoustic", "Hat_Closed_Acoustic", {}},
        {"hat closed/closet hat lofi", "Closed_Hat_LoFi", {}},
        {"hat closed/closet hat tamb", "Closed_Hat_Tamb", {}},
        {"hat open/hat open dark", "Open_Hat_Dark", {}},
        {"hat open/hat open lofi", "Open_Hat_LoFi", {}},
        {"kick/kick big room", "Kick_BigRoom", {}},
        {"kick/kick hh & trap/kick classic hh", "Kick_HH_Classic", {}},
        {"kick/kick hh & trap/kick rap modern", "Kick_HH_Modern", {}},
        {"perc/perc high/perc high tamb", "Perc_High_Tamb", {{"perc_high_tamb_reverb", "Perc_High_Tamb_Reverb"}}},
        {"perc/perc mid sweet", "Perc_Mids_Sweet", {}},
        {"perc/perc wood", "Perc_Wood",
         {{"perc_wood_808", "Perc_Wood_808"}, {"perc_wood_organic", "Perc_Wood_Organic"},
          {"perc_wood_world", "Perc_Wood_World"}}},
        {"shaker", "",
         {{"shaker_fast", "Shaker_Fast"}, {"shaker_open", "Shaker_Open"},
          {"shaker_sandy_attack_fast", "Shaker_Sandy_Attack_Fast"}, {"shaker_sandy_attack_open", "Shaker_Sandy_Attack_Open"},
          {"shaker_sandy_soft_fast", "Shaker_Sandy_Soft_Fast"}, {"shaker_sandy_soft_open", "Shaker_Sandy_Soft_Open"},
          {"shaker_shell_attack_fast", "Shaker_Shell_Attack_Fast"}, {"shaker_shell_attack_open", "Shaker_Shell_Attack_Open"},
          {"shaker_shell_soft_fast", "Shaker_Shell_Soft_Fast"}, {"shaker_shell_soft_open", "Shaker_Shell_Soft_Open"}}},
        {"snap", "", {{"snap", "Snap"}, {"snap_reverb", "Snap_Reverb"}}},
        {"snare/snare rimshot", "Snare_Rimshot",
         {{"snare_rimshot_808", "Snare_Rimshot_808"}, {"snare_rimshot_acoustic", "Snare_Rimshot_Acoustic"}}},
    };
    ASSERT_EQ(special.size(), 20u);
    // Remembers which folders were handled here so that the next pass can leave them out.
    std::set<std::string> specialKeys;
    for (const Special& s : special) {
        SCOPED_TRACE(s.key);
        specialKeys.insert(s.key);
        // The key comparison above doesn't stop the test, so an absent folder gets this far and
        // at() then throws.
        const FolderRule& rule = kmtest::shippedVariant().library3Folders.at(s.key);
        EXPECT_EQ(rule.bank, s.bank);
        EXPECT_EQ(rule.prefixes, s.prefixes);
    }
    // Every other folder stands for the group its last name spells, ignoring case, "_" for blanks.
    int spelled = 0;
    // Trace of one folder: "kick/kick techno/kick techno hard" is cut to "kick techno hard",
    // becomes "kick_techno_hard", and must equal the bank Kick_Techno_Hard in lower case.
    for (const auto& [key, rule] : kmtest::shippedVariant().library3Folders) {
        if (specialKeys.count(key)) continue;
        ++spelled;
        // Takes what follows the last slash. For a key without one, rfind gives npos, and adding 1
        // wraps to 0, so the whole key is used. The keys of that kind, "hat closed", "shaker" and
        // "snap", are all special and skipped before this.
        std::string last = key.substr(key.rfind('/') + 1);
        for (char& c : last) {
            if (c == ' ') c = '_';
        }
        std::string bank = rule.bank;
        // tolower is undefined for negative values other than EOF, and char may be signed, hence
        // the cast to unsigned char first.
        for (char& c : bank) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        EXPECT_EQ(bank, last) << key;
        EXPECT_TRUE(rule.prefixes.empty()) << key;
        // The comparison above ignores case, so it would accept a bank written as "kick_dnb".
        // categoryOfGroup is case sensitive and answers "" for an unknown group, which makes this
        // the check on the exact spelling.
        EXPECT_NE(kmtest::shippedVariant().categoryOfGroup(rule.bank), "") << key;
    }
    // Shows that the loop really covered the rest: 116 folders less the 20 special ones. Without
    // the count, an emptied table would pass this loop unnoticed.
    EXPECT_EQ(spelled, 96);
}

// Pins the tables that library 3 keeps beside its inventory: aliases for names, sets of banks with
// special treatment, the mapping of banks from library 2, role keys and display labels.
TEST(ShippedLibraryFacts, Library3NamesAndGuards) {
    const std::map<std::string, std::string> aliases = {
        {"clap_dubbass", "Clap_Dub_Bass"},           {"clap_house_modern", "Clap_Main"},
        {"cloased_hat_basic", "Hat_Closed_Basic"},   {"hat_closet_acoustic", "Hat_Closed_Acoustic"},
        {"hat_open_main", "Hat_Open_Dance"},         {"kick_acoustic_hydrid", "Kick_Acoustic_Hybrid"},
        {"open_hat_clean", "Hat_Open_Dance"},        {"open_hat_main", "Hat_Open_Dance"},
        {"perc_bottle", "Perc_Glass"},               {"perc_cowbell", "Perc_Cowbell_Main"},
        {"perc_high", "Perc_High_Main"},             {"perc_low", "Perc_Low_Main"},
        {"shaker_shell_soft", "Shaker_Shell_Soft_Open"}, {"snare_bloom", "Snare_Blooming"},
        {"snare_garage_future", "Snare_Garage"},     {"snare_hh_lofi", "Snare_LoFi"},
        {"snare_main", "Snare_Dance_Main"},          {"snare_moomah", "Snare_Moombah"},
        {"snare_short_trap", "Snare_Trap_Short"},
    };
    // Keys are lower case and have no number, values are groups of library 3. Several keys can
    // lead to one group: hat_open_main, open_hat_clean and open_hat_main all give Hat_Open_Dance.
    EXPECT_EQ(kmtest::shippedVariant().nameAliases, aliases);
    EXPECT_EQ(kmtest::shippedVariant().tonalBanks, (std::set<std::string>{"Perc_Cowbell_Main", "Perc_Cowbell_Phonk", "Perc_Glass", "Perc_High_Bell"}));
    EXPECT_EQ(kmtest::shippedVariant().bodyKickBanks, (std::set<std::string>{"Kick_Future_Bass", "Kick_Pounder", "Kick_World_Asian"}));
    EXPECT_EQ(kmtest::shippedVariant().clipBanks, (std::set<std::string>{"Snare_BassHeavy", "Snare_DnB_Main"}));
    // Only two banks have an entry of their own. Each also belongs to a set above,
    // Kick_World_Asian to bodyKickBanks and Perc_High_Bell to tonalBanks, so renaming a bank
    // touches more than one table.
    EXPECT_EQ(kmtest::shippedVariant().maxLengthMs, (std::map<std::string, double>{{"Kick_World_Asian", 9000}, {"Perc_High_Bell", 8000}}));
    // These four names occur in both libraries but stand for different sounds, so a name can't be
    // carried over just because it exists on the other side. Each is also a key of ids2To3, and
    // SoundIdConversions shows the way back: Perc_Wood_9 from 3 to 2 gives "" and not itself.
    EXPECT_EQ(kmtest::shippedVariant().namesWithOtherAudioIn2,
              (std::set<std::string>{"Clap_Classic_9", "Open_Hat_Dark_3", "Open_Hat_Dark_5", "Perc_Wood_9"}));

    // The weights of a bank add up to 1, so mapping keeps the total weight. Shaker_Shell_Soft is
    // split 3/8 to 5/8, the same proportion as the 3 and 5 sounds of its two successors. Both
    // fractions are exact in binary, so comparing with == is sound.
    const std::map<std::string, WeightMap> bankMap = {
        {"Open_Hat_Main", {{"Hat_Open_Dance", 1.0}}},     {"Open_Hat_Clean", {{"Hat_Open_Dance", 1.0}}},
        {"Snare_Main", {{"Snare_Dance_Main", 1.0}}},      {"Perc_High", {{"Perc_High_Main", 1.0}}},
        {"Perc_Low", {{"Perc_Low_Main", 1.0}}},           {"Perc_Bottle", {{"Perc_Glass", 1.0}}},
        {"Snare_Short_Trap", {{"Snare_Trap_Short", 1.0}}},
        {"Shaker_Shell_Soft", {{"Shaker_Shell_Soft_Fast", 0.375}, {"Shaker_Shell_Soft_Open", 0.625}}},
    };
    EXPECT_EQ(kmtest::shippedVariant().bankMap2To3, bankMap);

    const std::set<std::string> roleKeys = {"crash", "closed_hat", "open_hat", "ride", "tom", "perc_low",
                                            "perc_mid", "perc_high", "snare", "kick_new", "special"};
    std::set<std::string> stored;
    // Only the role keys are compared for the whole table. The entries behind them are checked for
    // "crash" alone.
    for (const auto& [key, aliasMap] : kmtest::shippedVariant().rulebookBanks) stored.insert(key);
    EXPECT_EQ(stored, roleKeys);
    EXPECT_EQ(kmtest::shippedVariant().rulebookBanks.at("crash"),
              (std::map<std::string, std::string>{{"acoustic", "Crash_Acoustic"}, {"classic", "Crash_Classic"},
                                                  {"light", "Crash_Light"}, {"lofi", "Crash_LoFi"},
                                                  {"main", "Crash_Main"}}));

    // With 128 groups and 110 labels, at least 18 groups have no label, so a reader of this table
    // must be ready for a name that isn't in it.
    EXPECT_EQ(kmtest::shippedVariant().bankLabels.size(), 110u);
    EXPECT_EQ(kmtest::shippedVariant().bankLabels.at("Clap_4x4_EDM"), "4x4 EDM");
    EXPECT_EQ(kmtest::shippedVariant().bankLabels.at("Clap_Dub_Bass"), "Dub & Bass");
    EXPECT_EQ(kmtest::shippedVariant().bankLabels.at("Kick_Techno_Modern"), "Techno Modern");
    // A label can't always be worked out from the bank name: Mids becomes "Mid" here, and
    // Kick_HH_Modern below reads "Rap Modern". Both follow the folder names instead.
    EXPECT_EQ(kmtest::shippedVariant().bankLabels.at("Perc_Mids_Sweet"), "Mid Sweet");
    EXPECT_EQ(kmtest::shippedVariant().bankLabels.at("Kick_HH_Modern"), "Rap Modern");
}

// Pins which library-2 ids change on the way to library 3, and which sounds are kept as legacy
// instead. No id appears in both lists.
TEST(ShippedLibraryFacts, Library3Ids) {
    std::set<std::string> expected;
    // Same helper as in LegacyIds: it merges into the set by reference, so repeated ids would
    // vanish and show up in the count of 264.
    auto add = [&](const std::set<std::string>& more) { expected.insert(more.begin(), more.end()); };
    add(numbered("Clap_Classic", {9, 20}));
    add(numbered("Clap_House_Modern", {25}));
    add(numbered("Closed_Hat_Main", {1, 4, 5, 6, 8, 24, 26, 27}));
    add(numbered("Kick_Acoustic_Room", {8, 11, 13, 14, 16}));
    add(numbered("Kick_House_Classic", range(1, 14)));
    add(numbered("Kick_House_Hefty", {11}));
    add(numbered("Kick_House_Modern", range(1, 25)));
    add(numbered("Kick_Techno_Classic", {14}));
    add(numbered("Kick_Techno_Hard", {39}));
    add(numbered("Kick_Techno_Modern", range(1, 52)));
    add(numbered("Kick_Trance_Classic", {8, 30, 31}));
    add(numbered("Kick_Trance_Hard", {7}));
    add(numbered("Kick_Trance_Reflected", {22, 23}));
    add(numbered("Kick_Trap", {7, 11}));
    add(numbered("Open_Hat_Clean", {1, 2, 3, 5, 6, 7, 9}));
    add(numbered("Open_Hat_Dark", {3, 5}));
    // Number 24 is left out because Open_Hat_Main_24 is one of the legacy sounds below. The 29 ids
    // here and that one account for the 30 sounds library 2 counts in the group.
    std::vector<int> openMain = range(1, 23);
    for (int n = 25; n <= 30; ++n) openMain.push_back(n);
    add(numbered("Open_Hat_Main", openMain));
    add(numbered("Perc_Bottle", {1}));
    add(numbered("Perc_High", range(1, 26)));
    add(numbered("Perc_Low", range(1, 10)));
    // The gap at 23 has the same reason: Perc_Main_23 is a legacy sound, and 25 converted ids plus
    // that one make the 26 of the library-2 inventory.
    std::vector<int> percMain = range(1, 22);
    percMain.insert(percMain.end(), {24, 25, 26});
    add(numbered("Perc_Main", percMain));
    add(numbered("Perc_Wood", {4, 7, 8, 9}));
    add(numbered("Shaker_Shell_Soft", {1}));
    add(numbered("Snare_Main", range(1, 27)));
    add(numbered("Snare_Rimshot", {8, 9}));
    add(numbered("Tom_Acoustic", range(1, 6)));
    // These ids don't have the plain shape of a stem and a number, so they are written out. With
    // Shaker_Shell_Soft_1 above and the legacy numbers 4 and 7, they cover the eight sounds of
    // that group.
    expected.insert({"Shaker_Shell_Soft_2_(45ms)", "Shaker_Shell_Soft_3_(70ms)", "Shaker_Shell_Soft_5_(114ms)",
                     "Shaker_Shell_Soft_6_(72ms)", "Shaker_Shell_Soft_8_(52ms)", "[ART] Kick - Rap 3"});
    std::set<std::string> keys;
    for (const auto& [key, value] : kmtest::shippedVariant().ids2To3) keys.insert(key);
    EXPECT_EQ(keys.size(), 264u);
    EXPECT_EQ(keys, expected);
    // Clap_Classic_20 becomes Clap_Classic_9, while the old Clap_Classic_9 becomes Clap_Classic_7.
    // The table must therefore be applied exactly once: a second pass would turn 20 into 7, a
    // different sound.
    EXPECT_EQ(kmtest::shippedVariant().ids2To3.at("Clap_Classic_20"), "Clap_Classic_9");
    EXPECT_EQ(kmtest::shippedVariant().ids2To3.at("Clap_Classic_9"), "Clap_Classic_7");
    // The result needn't start with the name of a library-3 group. Clap_House_Modern isn't in that
    // inventory; the alias clap_house_modern leads to Clap_Main.
    EXPECT_EQ(kmtest::shippedVariant().ids2To3.at("Clap_House_Modern_25"), "Clap_House_Modern_3");
    EXPECT_EQ(kmtest::shippedVariant().ids2To3.at("Closed_Hat_Main_1"), "Closed_Hat_Heavy_8");

    std::set<std::string> legacy;
    for (const auto& [name, sound] : kmtest::shippedVariant().legacySounds) {
        legacy.insert(name);
        // A legacy sound has no library-3 bank. Its home names the library-2 group it came from.
        EXPECT_EQ(sound.bank, "") << name;
        // Asks the base rules because some of these groups, such as Open_Hat_Clean, don't exist in
        // library 3. An unknown home would give "" and fail against the stored category.
        EXPECT_EQ(kmtest::shippedBase().categoryOfGroup(sound.home), sound.category) << name;  // a library-2 group
    }
    std::set<std::string> expectedLegacy;
    // The braces form an initializer list of sets that lives as long as the loop, so the
    // references to its elements stay valid.
    for (const auto& more : {numbered("Clap_Classic", {18}), numbered("Clap_LoFi", {21}), numbered("Clap_Natural", {26}),
                             numbered("Clap_Trap_Main", {16}), numbered("Closed_Hat_Clean", range(1, 8)),
                             numbered("Kick_LoFi", {8, 13, 16}), numbered("Kick_Techno_Hard", {19}),
                             numbered("Kick_Techno_Light", {17}), numbered("Open_Hat_Clean", {4, 8}),
                             numbered("Open_Hat_Main", {24}), numbered("Perc_Main", {23}),
                             numbered("Shaker_Shell_Soft", {4, 7})}) {
        expectedLegacy.insert(more.begin(), more.end());
    }
    // The suffix with the length is part of these names, so numbered() can't produce them.
    expectedLegacy.insert({"Clap_Natural_18_(19ms)", "Shaker_Sandy_Soft_Open_6_(42ms)"});
    // The inventories bear this out: Closed_Hat_Clean falls from 11 sounds to 3, and the eight
    // that left are the numbers 1 to 8 listed here.
    EXPECT_EQ(legacy, expectedLegacy);
    EXPECT_EQ(legacy.size(), 25u);
    EXPECT_EQ(kmtest::shippedVariant().legacySounds.at("Clap_Classic_18").category, "CLAP");
    EXPECT_EQ(kmtest::shippedVariant().legacySounds.at("Clap_Classic_18").home, "Clap_Classic");
}

// The conversions as the base rules answer them, reaching the variant's tables.
TEST(ShippedLibraryFacts, SoundIdConversions) {
    // One conversion between library versions, from and to. An empty result means the sound has no
    // counterpart in the target version, which is different from a name that comes back unchanged.
    struct Case {
        const char* name;
        int from;
        int to;
        const char* result;
    };
    // Version 1 names go through the old ids first, even from 1 to 1. Kick_House_Classic_15 is an
    // old id but no key of ids2To3, so 1 to 3 needs that step. The same old name marked as version
    // 2 stays as it is. Going from 3 to 2 reverses ids2To3, and Closed_Hat_Main_1 gives "" because
    // that sound moved to Closed_Hat_Heavy_8. Names without an entry, like Clap_Classic_16, pass
    // unchanged.
    const Case cases[] = {
        {"Clap_Classic_20", 2, 3, "Clap_Classic_9"},
        {"Clap_Classic_9", 2, 3, "Clap_Classic_7"},
        {"Clap_Classic_9", 3, 2, "Clap_Classic_20"},
        {"Clap_Classic_7", 3, 2, "Clap_Classic_9"},
        {"Open_Hat_Dark_3", 3, 2, "Open_Hat_Dark_5"},
        {"Open_Hat_Dark_5", 3, 2, ""},
        {"Perc_Wood_9", 3, 2, ""},
        {"Closed_Hat_Main_1", 3, 2, ""},
        {"Closed_Hat_Heavy_8", 3, 2, "Closed_Hat_Main_1"},
        {"kick_techno_modern_28", 3, 2, "Kick_Techno_Modern_12"},
        {"kick_techno_modern_33", 3, 2, "Kick_Techno_Modern_4"},
        {"Clap_House_Classic_1", 1, 2, "Clap_Classic_16"},
        {"Clap_House_Classic_1", 1, 3, "Clap_Classic_16"},
        {"Clap_House_Classic_1", 1, 1, "Clap_Classic_16"},
        {"Clap_House_Classic_1", 2, 3, "Clap_House_Classic_1"},
        {"Kick_House_Classic_15", 1, 3, "kick_house_classic_22"},
        {"Clap_Classic_16", 2, 3, "Clap_Classic_16"},
        {"Clap_Classic_16", 3, 2, "Clap_Classic_16"},
        {"Clap_Classic_20", 3, 3, "Clap_Classic_20"},
        {"Clap_Classic_20", 2, 2, "Clap_Classic_20"},
    };
    for (const Case& c : cases) {
        // Results are compared with their case: some library-3 ids are stored in lower case, like
        // kick_house_classic_22, and have to come back that way.
        EXPECT_EQ(kmtest::shippedBase().convertSoundId(c.name, c.from, c.to), c.result) << c.name << " " << c.from << "->" << c.to;
        // Both rule sets must give the same answer, so it doesn't matter which of them a caller
        // holds.
        EXPECT_EQ(kmtest::shippedVariant().convertSoundId(c.name, c.from, c.to), c.result) << "variant: " << c.name;
    }
    // The second argument is the version the name was saved under. At 2 the name is left alone,
    // while 1 and 0 both go through the old ids, so a version of 0 counts as old.
    EXPECT_EQ(kmtest::shippedBase().legacyId("Clap_House_Classic_1", 2), "Clap_House_Classic_1");
    EXPECT_EQ(kmtest::shippedBase().legacyId("Clap_House_Classic_1", 1), "Clap_Classic_16");
    EXPECT_EQ(kmtest::shippedBase().legacyId("Clap_House_Classic_1", 0), "Clap_Classic_16");
}

TEST(ShippedLibraryFacts, BankQueries) {
    // mapBank returns a single group, so a split bank gives its heavier share: 0.625 for Open
    // against 0.375 for Fast.
    EXPECT_EQ(kmtest::shippedVariant().mapBank("Shaker_Shell_Soft"), "Shaker_Shell_Soft_Open");
    EXPECT_EQ(kmtest::shippedVariant().mapBank("Open_Hat_Main"), "Hat_Open_Dance");
    // A bank without an entry in the map comes back unchanged, so callers can pass any library-2
    // group without checking first.
    EXPECT_EQ(kmtest::shippedVariant().mapBank("Clap_Main"), "Clap_Main");
    EXPECT_EQ(kmtest::shippedVariant().mapBank("Snare_Short_Trap"), "Snare_Trap_Short");
    // The base rules don't translate: a library-2 bank stays what it is when asked there.
    EXPECT_EQ(kmtest::shippedBase().mapBank("Shaker_Shell_Soft"), "Shaker_Shell_Soft");
    EXPECT_EQ(kmtest::shippedBase().categoryOfGroup("Clap_Main"), "CLAP");
    // The lookup is case sensitive, and an unknown group gives an empty string instead of
    // throwing.
    EXPECT_EQ(kmtest::shippedBase().categoryOfGroup("clap_main"), "");
    // Unlike mapBank, this keeps both shares: 40 * 0.375 = 15 and 40 * 0.625 = 25, so the total
    // stays 40.
    EXPECT_EQ(mapBankWeights(kmtest::shippedVariant(), {{"Shaker_Shell_Soft", 40}}),
              (WeightMap{{"Shaker_Shell_Soft_Fast", 15}, {"Shaker_Shell_Soft_Open", 25}}));
    // When a mapped bank meets one that is already in the weights, the two are added: 20 * 1.0 + 5
    // = 25. Overwriting would lose one of them.
    EXPECT_EQ(mapBankWeights(kmtest::shippedVariant(), {{"Perc_High", 20}, {"Perc_High_Main", 5}}), (WeightMap{{"Perc_High_Main", 25}}));
    // A copy of the base rules shares the variant and keeps it alive on its own.
    const Rules copy = kmtest::shippedBase();
    // Equal pointers show that there is one shared object. Comparing the contents couldn't tell it
    // from a second copy.
    EXPECT_EQ(copy.library3, kmtest::shippedBase().library3);
    // Case, underscores and the slash at the end are all evened out, so different spellings of a
    // path reach the same key.
    EXPECT_EQ(normalizeFolderKey("Clap/Clap_HH_&_LoFi/"), "clap/clap hh & lofi");
    // Backslashes count as separators too. This path becomes "clap/clap hh & lofi/clap lofi", a
    // key of the table checked in Library3Folders.
    EXPECT_TRUE(kmtest::shippedVariant().library3Folders.count(normalizeFolderKey("Clap\\Clap HH & LoFi\\Clap LoFi")));
}

}  // namespace
}  // namespace km
