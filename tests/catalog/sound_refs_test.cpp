/*
 * Checks the text form of sound references, "lib<digits>:<id>", and what happens to them when a
 * sound library changes. The first two tests take plain strings apart and build them up. The
 * fixture tests then resolve single references against small catalogs of version 2 and 3, and
 * finally migrate whole loops, where sample, layer, group and the loop's own version change
 * together. An unresolved sample is not dropped: it keeps or gains a version prefix and counts in
 * the number migrateSoundRefs returns.
 */
#include "catalog/sound_refs.h"

#include <gtest/gtest.h>

#include "catalog/catalog.h"
#include "support/fixture_rulebooks.h"

namespace {

// One to three digits and a non-empty id make a prefix, and only the first prefix is taken off.
// The lib0 rows show that the outputs can be filled although the answer is false, so a caller must
// go by the return value and not by the version or id.
TEST(SoundRefs, ParseAndStripReadOnlyThePrefixedShape) {
    struct Case {
        const char* text;
        bool prefixed;
        std::int32_t version;
        const char* id;
        const char* stripped;
    };
    const Case cases[] = {
        {"lib2:Clap_Main_3", true, 2, "Clap_Main_3", "Clap_Main_3"},
        {"lib12:x", true, 12, "x", "x"},
        {"lib123:x", true, 123, "x", "x"},
        {"lib1234:x", false, -1, "", "lib1234:x"},
        {"lib2:", false, -1, "", "lib2:"},
        {"lib2", false, -1, "", "lib2"},
        {"libx:y", false, -1, "", "libx:y"},
        {"lib0:x", false, 0, "x", "lib0:x"},
        {"lib000:xy", false, 0, "xy", "lib000:xy"},
        {"Kick_Main_4", false, -1, "", "Kick_Main_4"},
        {"lib_Kick_Main_0123456789ab", false, -1, "", "lib_Kick_Main_0123456789ab"},
        {"lib2:lib3:x", true, 2, "lib3:x", "lib3:x"},
    };
    for (const Case& c : cases) {
        // Both outputs start afresh for each row, so a rejected text shows as -1 and "" and
        // nothing carries over from the row before.
        std::int32_t version = -1;
        std::string id;
        EXPECT_EQ(km::parseLibRef(c.text, version, id), c.prefixed) << c.text;
        EXPECT_EQ(version, c.version) << c.text;
        EXPECT_EQ(id, c.id) << c.text;
        EXPECT_EQ(km::stripLibRef(c.text), c.stripped) << c.text;
    }
}

// A reference that already has a valid prefix keeps it, even when the version asked for differs.
// "lib0:x" does not count as prefixed, so it is wrapped whole.
TEST(SoundRefs, MakeLibRefNeverPrefixesTwice) {
    EXPECT_EQ(km::makeLibRef(2, "lib3:x"), "lib3:x");
    EXPECT_EQ(km::makeLibRef(2, "x"), "lib2:x");
    EXPECT_EQ(km::makeLibRef(5, "lib0:x"), "lib5:lib0:x");
}

km::Sample refEntry(const std::string& id, const std::string& group, bool own = false) {
    km::Sample sound;
    sound.id = id;
    sound.group = group;
    sound.own_sound = own;
    return sound;
}

km::Track refTrack(const std::string& sample, const std::string& group, const std::string& layer = "") {
    km::Track part;
    part.sample = sample;
    part.group = group;
    part.layer = layer;
    return part;
}

// GoogleTest builds a new fixture for each test, so a test may change its catalogs without
// affecting the next one.
class SoundRefResolution : public ::testing::Test {
protected:
    SoundRefResolution() : rules(kmtest::readRulebook(kmtest::fullRulebookFixture())) {
        library3.library_version = 3;
        // The same sounds carry different ids in the two libraries. The lower-case kick id makes
        // sure that a result is spelled as the catalog spells it, not as the reference or group
        // does.
        library3.entries = {refEntry("Clap_Classic_9", "Clap_Classic"), refEntry("kick_house_classic_22", "Kick_House_Classic"),
                            refEntry("my_kick", "Kick_House_Deep", true), refEntry("Clap_Classic_18", "legacy")};
        // Index 3 is Clap_Classic_18 in the list above, so reordering that list breaks this. Its
        // group says "legacy" while the folder group names its real home.
        library3.entries[3].has_folder_group = true;
        library3.entries[3].folder_group = "Clap_Classic";
        // This catalog leaves library_version at its default, which the tests below expect to act
        // as version 2.
        library2.entries = {refEntry("Clap_Classic_20", "Clap_Classic"), refEntry("Kick_House_Classic_7", "Kick_House_Classic")};
    }

    km::Rules rules;
    km::Catalog library3;
    km::Catalog library2;
};

TEST_F(SoundRefResolution, ReferencesConvertBetweenEditions) {
    struct Case {
        const km::Catalog* catalog;
        const char* ref;
        // The version assumed for a reference without a valid prefix. A valid prefix wins over it:
        // "lib2:Clap_Classic_20" with 3 here is still looked up as a version 2 id.
        std::int32_t version;
        const char* resolved;
    };
    const Case cases[] = {
        {&library3, "Clap_Classic_20", 2, "Clap_Classic_9"},
        {&library3, "lib2:Clap_Classic_20", 3, "Clap_Classic_9"},
        {&library3, "Clap_Classic_9", 3, "Clap_Classic_9"},
        {&library3, "lib1:Kick_House_Classic_15", 2, "kick_house_classic_22"},  // via the version-1 table
        {&library3, "Kick_House_Classic_7", 2, "kick_house_classic_22"},
        {&library3, "Snare_Main_4", 2, ""},
        {&library2, "lib3:Clap_Classic_9", 2, "Clap_Classic_20"},
        {&library2, "Clap_Classic_9", 3, "Clap_Classic_20"},
        {&library2, "lib0:Clap_Classic_20", 2, "Clap_Classic_20"},  // a zero version keeps the default
        // Libraries newer than the rulebook resolve only the user's own sounds.
        {&library3, "lib5:my_kick", 3, "my_kick"},
        {&library3, "my_kick", 4, "my_kick"},
        {&library3, "Clap_Classic_9", 4, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(km::resolveSoundRef(*c.catalog, c.ref, c.version, rules), c.resolved) << c.ref << " from " << c.version;
}

// With equal versions and no prefix anywhere, the migration does nothing at all: unknown ids are
// not counted and even the outdated "Old_Group" stays.
TEST_F(SoundRefResolution, ALoopAtTheCatalogsVersionWithoutPrefixesStaysAsItIs) {
    km::Loop loop;
    loop.lib = 3;
    loop.tracks = {refTrack("Missing_1", "Snare_Main"), refTrack("Clap_Classic_9", "Old_Group", "Missing_2")};
    EXPECT_EQ(km::migrateSoundRefs(loop, library3, rules), 0);
    EXPECT_EQ(loop.tracks[0].sample, "Missing_1");
    EXPECT_EQ(loop.tracks[0].group, "Snare_Main");
    EXPECT_EQ(loop.tracks[1].group, "Old_Group");
    EXPECT_EQ(loop.tracks[1].layer, "Missing_2");
}

TEST_F(SoundRefResolution, ALibrary2LoopMovesToALibrary3Catalog) {
    km::Loop loop;
    loop.lib = 2;
    loop.tracks = {refTrack("Clap_Classic_20", "Clap_Old"), refTrack("Snare_Main_4", "Snare_Main"),
                   refTrack("Kick_House_Classic_7", "Kick_House_Classic", "Open_Hat_Main_2"), refTrack("", "Perc_High", "")};
    // The 1 is Snare_Main_4 alone. The unresolved layer and the empty sample add nothing to it.
    EXPECT_EQ(km::migrateSoundRefs(loop, library3, rules), 1);
    EXPECT_EQ(loop.lib, 3);
    EXPECT_EQ(loop.tracks[0].sample, "Clap_Classic_9");
    EXPECT_EQ(loop.tracks[0].group, "Clap_Classic");
    // The prefix records the old version, which would otherwise be lost once loop.lib becomes 3.
    EXPECT_EQ(loop.tracks[1].sample, "lib2:Snare_Main_4");
    EXPECT_EQ(loop.tracks[1].group, "Snare_Dance_Main");  // through the bank map
    EXPECT_EQ(loop.tracks[2].sample, "kick_house_classic_22");
    EXPECT_EQ(loop.tracks[2].layer, "lib2:Open_Hat_Main_2");  // layers are not counted
    EXPECT_EQ(loop.tracks[3].sample, "");
    EXPECT_EQ(loop.tracks[3].group, "Perc_High");
}

TEST_F(SoundRefResolution, ALoopOfANewerLibraryKeepsOnlyTheUsersOwnSounds) {
    km::Loop loop;
    loop.lib = 5;
    loop.tracks = {refTrack("my_kick", "Whatever"), refTrack("Clap_Classic_9", "Clap_Classic"),
                   refTrack("lib2:Clap_Classic_20", "Clap_Classic")};
    EXPECT_EQ(km::migrateSoundRefs(loop, library3, rules), 1);
    EXPECT_EQ(loop.tracks[0].sample, "my_kick");
    EXPECT_EQ(loop.tracks[0].group, "Kick_House_Deep");
    // Library 3 has this very id, yet a version 5 reference is not matched to it by name, so it is
    // marked and counted.
    EXPECT_EQ(loop.tracks[1].sample, "lib5:Clap_Classic_9");
    EXPECT_EQ(loop.tracks[1].group, "Clap_Classic");  // no bank map from a newer library
    EXPECT_EQ(loop.tracks[2].sample, "Clap_Classic_9");  // its own prefix says version 2
    EXPECT_EQ(loop.lib, 3);
}

TEST_F(SoundRefResolution, APrefixedLayerAloneTriggersTheMigration) {
    km::Loop loop;
    loop.lib = 3;
    // The loop is already at version 3, so only the layer's prefix starts the work. The plain
    // sample is then processed too, and its group is corrected.
    loop.tracks = {refTrack("Clap_Classic_18", "Whatever", "lib2:Clap_Classic_20")};
    EXPECT_EQ(km::migrateSoundRefs(loop, library3, rules), 0);
    EXPECT_EQ(loop.tracks[0].layer, "Clap_Classic_9");
    EXPECT_EQ(loop.tracks[0].group, "Clap_Classic");  // the hidden legacy sound's home
}

TEST_F(SoundRefResolution, AnUnresolvedPrefixedSoundKeepsItsOwnPrefix) {
    km::Loop loop;
    loop.lib = 3;
    // The prefix names the catalog's own version 2, but that catalog has no such sound. The
    // reference must come out neither as lib3, the loop's version, nor with a second prefix.
    loop.tracks = {refTrack("lib2:Snare_Main_4", "Snare_Main")};
    EXPECT_EQ(km::migrateSoundRefs(loop, library2, rules), 1);
    EXPECT_EQ(loop.tracks[0].sample, "lib2:Snare_Main_4");
    EXPECT_EQ(loop.tracks[0].group, "Snare_Main");
    EXPECT_EQ(loop.lib, 2);
}

}  // namespace
