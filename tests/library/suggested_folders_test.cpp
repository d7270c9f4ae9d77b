// The sample folders offered from this computer.
#include <gtest/gtest.h>

#include <filesystem>

#include "library/suggested_folders.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

TEST(SuggestedFolders, ExistingFoldersInTheirFixedOrder) {
    const kmtest::TempDir home("km-home");
    // Neither a home without the known folders nor an empty path yields a suggestion.
    EXPECT_TRUE(km::defaultSoundFolders(home.path()).empty());
    EXPECT_TRUE(km::defaultSoundFolders(fs::path()).empty());

    // Splice is made first yet expected last, so the order comes from the function and not from
    // the disk.
    fs::create_directories(home / "Documents" / "Splice");
    fs::create_directories(home / "Documents" / "Image-Line" / "FL Studio" / "Data" / "Patches" / "Packs");
    fs::create_directories(home / "Documents");
    // The name alone is not enough: a plain file called Samples is left out.
    kmtest::writeFile(home / "Documents" / "Samples", "a file, not a folder");
    EXPECT_EQ(km::defaultSoundFolders(home.path()),
              (std::vector<fs::path>{home / "Documents" / "Image-Line" / "FL Studio" / "Data" / "Patches" / "Packs",
                                     home / "Documents" / "Splice"}));
}

}  // namespace
