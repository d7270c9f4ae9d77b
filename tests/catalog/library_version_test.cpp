/*
 * Checks how a library folder gets its version number and which rules that number selects. Each
 * fixture test prepares a temporary folder, with a library.json marker, kick folders or neither,
 * and asks libraryVersionOf. A valid marker states the version, an invalid one leaves it to the
 * kick folders, and without either the answer is 1. The last test goes from the number to the
 * rules and compares addresses, so it sees which object is returned and not merely equal content.
 */
#include "catalog/library_version.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "catalog/catalog.h"
#include "support/fixture_rulebooks.h"
#include "support/sound_library.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

class LibraryVersion : public ::testing::Test {
protected:
    // Each call writes the same file name, so a loop can try one marker after another, while
    // folders made earlier stay in place.
    std::int32_t versionWithMarker(const std::string& marker) {
        kmtest::writeText(dir.path(), "library.json", marker);
        return km::libraryVersionOf(dir.path());
    }
    void makeFolder(const std::string& relative) { fs::create_directories(dir / relative); }

    kmtest::TempDir dir;
};

TEST_F(LibraryVersion, AMarkerOfThisProductStatesTheVersion) {
    struct Case {
        const char* marker;
        std::int32_t version;
    };
    // Results are held between 1 and 99. 4294967299 is 2^32 + 3 and would become 3 if cut to 32
    // bits; 18446744073709551615 would be -1 as a signed 64-bit number and end at 1 instead of 99.
    const Case cases[] = {
        {R"({"product": "kestomar-library", "library": 3})", 3},
        {R"({"product": "kestomar-library", "library": 2, "other": [1, 2]})", 2},
        {R"({"product": "kestomar-library", "library": 1})", 1},
        {R"({"product": "kestomar-library", "library": 0})", 1},
        {R"({"product": "kestomar-library", "library": -5})", 1},
        {R"({"product": "kestomar-library", "library": 250})", 99},
        {R"({"product": "kestomar-library", "library": 99})", 99},
        // Clamped from the 64-bit value, never cut to 32 bits first (decision D12).
        {R"({"product": "kestomar-library", "library": 4294967299})", 99},
        {R"({"product": "kestomar-library", "library": 18446744073709551615})", 99},
        {R"({"product": "kestomar-library", "library": -9223372036854775808})", 1},
    };
    // No kick folder exists here, so a result above 1 can only come from the marker.
    for (const Case& c : cases) EXPECT_EQ(versionWithMarker(c.marker), c.version) << c.marker;
}

TEST_F(LibraryVersion, AMarkerThatDoesNotCountLeavesItToTheKickFolders) {
    // Makes the fallback 3, so a marker stating 2 that was wrongly accepted would show up as 2.
    makeFolder("Kick/Kick Bass");
    const char* markers[] = {
        R"({"product": "kestomar-library", "library": 3.0})",
        R"({"product": "kestomar-library", "library": "2"})",
        R"({"product": "kestomar-library", "library": true})",
        R"({"product": "kestomar-library", "library": null})",
        R"({"product": "kestomar-library"})",
        R"({"product": "Kestomar-Library", "library": 2})",
        R"({"product": "another-library", "library": 2})",
        R"({"library": 2})",
        R"({"product": 7, "library": 2})",  // not a text: counts as no marker (decision D12)
        R"({"product": null, "library": 2})",
        R"([{"product": "kestomar-library", "library": 2}])",
        R"({"product": "kestomar-library", "library": 2 /* note */})",
        "{\"product\": \"kestomar-library\", \"library\": 2",
        "",
        "\xff\xfe",
    };
    for (const char* marker : markers) EXPECT_EQ(versionWithMarker(marker), 3) << marker;
}

TEST_F(LibraryVersion, KickFamilyFoldersTellTheOlderEditions) {
    EXPECT_EQ(km::libraryVersionOf(dir.path()), 1);
    makeFolder("Kick/Kick Big Room");
    EXPECT_EQ(km::libraryVersionOf(dir.path()), 2);
    // Kick Big Room is still there: when folders of both editions exist, the higher version wins.
    makeFolder("Kick/Kick World");
    EXPECT_EQ(km::libraryVersionOf(dir.path()), 3);
}

TEST_F(LibraryVersion, FolderNamesMatchInAnyLetterCase) {
    // Both levels differ in case from the usual names, so a plain path lookup would miss them on a
    // case-sensitive file system.
    makeFolder("KICK/kick bass");  // decision D23
    EXPECT_EQ(km::libraryVersionOf(dir.path()), 3);
}

TEST_F(LibraryVersion, AFileNamedLikeAFamilyIsNoFolder) {
    // The name alone would mean version 3; the entry must also be a folder.
    kmtest::writeText(dir.path(), "Kick/Kick World", "not a folder");
    EXPECT_EQ(km::libraryVersionOf(dir.path()), 1);
}

TEST_F(LibraryVersion, PathsThatAreNoFoldersAreVersionOne) {
    // An empty path, a missing one and a file must all give an answer and not throw.
    EXPECT_EQ(km::libraryVersionOf(fs::path()), 1);
    EXPECT_EQ(km::libraryVersionOf(dir / "missing"), 1);
    const fs::path file = kmtest::writeText(dir.path(), "file.txt", "x");
    EXPECT_EQ(km::libraryVersionOf(file), 1);
}

TEST(RulesForCatalog, TheLibrary3VariantServesVersionsAboveTwoWhenThereIsOne) {
    // Kept as named objects because the functions below return references into them.
    const km::Rules withVariant = kmtest::readRulebook(kmtest::fullRulebookFixture());
    const km::Rules withoutVariant = kmtest::readRulebook(kmtest::baseRulebookFixture());
    // Stops the test here, since the variant is dereferenced further down.
    ASSERT_TRUE(withVariant.library3);

    km::Catalog catalog;
    catalog.library_version = 3;
    EXPECT_EQ(&km::rulesForCatalog(catalog, withVariant), withVariant.library3.get());
    // Without a variant the base rules serve version 3 as well.
    EXPECT_EQ(&km::rulesForCatalog(catalog, withoutVariant), &withoutVariant);
    catalog.library_version = 2;
    EXPECT_EQ(&km::rulesForCatalog(catalog, withVariant), &withVariant);

    // The reverse direction: the variant reports 3 and the base rules 2.
    EXPECT_EQ(km::catalogVersionOf(*withVariant.library3), 3);
    EXPECT_EQ(km::catalogVersionOf(withVariant), 2);
    // 99 and 1 are the two ends of the range a marker can give.
    EXPECT_EQ(&km::rulesForLibraryVersion(99, withVariant), withVariant.library3.get());
    EXPECT_EQ(&km::rulesForLibraryVersion(1, withVariant), &withVariant);
}

}  // namespace
