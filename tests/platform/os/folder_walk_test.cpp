#include "platform/os/folder_walk.h"

#include <gtest/gtest.h>

#include "support/files.h"
#include "support/temp_dir.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

TEST(FolderWalk, AVisitorSeesTheSameFilesAndMayStop) {
    kmtest::TempDir dir;
    for (const char* name : {"a", "sub/b", "sub/deeper/c", "d"}) {
        fs::create_directories((dir / name).parent_path());
        kmtest::writeFile(dir / name, name);
    }
    fs::create_symlink(dir / "sub", dir / "link to sub");
    fs::create_symlink(dir / "gone", dir / "dangling");

    const FolderWalk whole = walkFolder(dir.path());
    EXPECT_EQ(whole.files.size(), 4u);
    EXPECT_EQ(whole.skipped.size(), 1u);

    std::vector<fs::path> seen;
    std::vector<std::string> skipped;
    walkFolder(
        dir.path(), [&](const fs::path& file) { return seen.push_back(file), true; }, skipped);
    EXPECT_EQ(seen, whole.files);
    EXPECT_EQ(skipped, whole.skipped);

    seen.clear();
    walkFolder(
        dir.path(), [&](const fs::path& file) { return seen.push_back(file), seen.size() < 2; }, skipped);
    EXPECT_EQ(seen.size(), 2u);
}

}  // namespace
}  // namespace platform
