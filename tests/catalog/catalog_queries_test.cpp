/*
 * Checks the lookups a catalog offers over its entries, by id and by group, plus the group name
 * and genre limit of a single sound. Most tests share a hand-built list of six entries, and the
 * expected indexes are positions in that list, so inserting or moving an entry changes them. No
 * folder is read.
 */
#include <gtest/gtest.h>

#include "catalog/catalog.h"

namespace {

km::Sample queryEntry(const std::string& id, const std::string& group) {
    km::Sample sound;
    sound.id = id;
    sound.group = group;
    return sound;
}

class CatalogQueries : public ::testing::Test {
protected:
    void SetUp() override {
        // Positions 0 and 3 share an id but not a group, and 4 becomes the hidden legacy sound
        // through the two lines below.
        catalog.entries = {queryEntry("Clap_Main_1", "Clap_Main"), queryEntry("Kick_1", "Kick_House_Deep"),
                           queryEntry("Clap_Main_2", "Clap_Main"), queryEntry("Clap_Main_1", "Clap_Classic"),
                           queryEntry("Clap_Classic_18", "legacy"), queryEntry("", "Clap_Main")};
        catalog.entries[4].has_folder_group = true;
        catalog.entries[4].folder_group = "Clap_Classic";
    }
    km::Catalog catalog;
};

TEST_F(CatalogQueries, IndexOfFindsTheFirstEntryWithExactlyThatId) {
    EXPECT_EQ(catalog.indexOf("Clap_Main_1"), 0);
    EXPECT_EQ(catalog.indexOf("Kick_1"), 1);
    EXPECT_EQ(catalog.indexOf("kick_1"), -1);
    EXPECT_EQ(catalog.indexOf("Kick_1 "), -1);
    EXPECT_EQ(catalog.indexOf(""), 5);
    EXPECT_EQ(km::Catalog().indexOf("Kick_1"), -1);
}

TEST_F(CatalogQueries, GroupsCountAndListTheirOwnEntriesOnly) {
    EXPECT_EQ(catalog.countInGroup("Clap_Main"), 3);
    // Position 3 stays out although its id starts with Clap_Main: membership goes by the group
    // field, not by the id.
    EXPECT_EQ(catalog.samplesInGroup("Clap_Main"), (std::vector<std::int32_t>{0, 2, 5}));
    EXPECT_EQ(catalog.countInGroup("clap_main"), 0);
    EXPECT_TRUE(catalog.samplesInGroup("Nothing").empty());
    EXPECT_TRUE(km::Catalog().samplesInGroup("Clap_Main").empty());
    // A hidden legacy sound is filed under its home group but counted under "legacy" only.
    EXPECT_EQ(catalog.countInGroup("Clap_Classic"), 1);
    EXPECT_EQ(catalog.countInGroup("legacy"), 1);
}

TEST_F(CatalogQueries, GroupNameIsTheHomeOfAHiddenLegacySound) {
    EXPECT_EQ(catalog.entries[4].groupName(), "Clap_Classic");
    EXPECT_EQ(catalog.entries[0].groupName(), "Clap_Main");
    km::Sample flaggedWithoutHome = queryEntry("x", "legacy");
    // The flag alone moves nothing: as long as folder_group is not filled in, the name falls back
    // to group.
    flaggedWithoutHome.has_folder_group = true;
    EXPECT_EQ(flaggedWithoutHome.groupName(), "legacy");
}

TEST_F(CatalogQueries, GenreLimitsApplyOnlyToLimitedSounds) {
    km::Sample sound = queryEntry("mine", "Kick_House_Deep");
    EXPECT_TRUE(sound.allowsGenre("techno"));
    sound.genres = {"tech_house"};
    EXPECT_TRUE(sound.allowsGenre("techno")) << "a list without the limit flag limits nothing";
    sound.genres_only = true;
    EXPECT_TRUE(sound.allowsGenre("tech_house"));
    EXPECT_FALSE(sound.allowsGenre("techno"));
    // With the flag still set, an emptied list refuses the genre it allowed before instead of
    // lifting the limit.
    sound.genres.clear();
    EXPECT_FALSE(sound.allowsGenre("tech_house"));
}

TEST(Catalog, StartsEmptyWithItsOwnStore) {
    const km::Catalog a;
    const km::Catalog b;
    EXPECT_TRUE(a.entries.empty());
    EXPECT_EQ(a.library_version, 2);
    EXPECT_EQ(a.scanned_count, 0);
    ASSERT_NE(a.pcm_store, nullptr);
    // One store shared by both catalogs would pass the null check above, so the pointers are
    // compared too.
    EXPECT_NE(a.pcm_store, b.pcm_store);
}

}  // namespace
