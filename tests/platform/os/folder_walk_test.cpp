#include "platform/os/folder_walk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/os/paths.h"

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

// The files' paths below `top`, with '/' between names, sorted.
std::vector<std::string> namesBelow(const std::vector<fs::path>& files, const std::string& top) {
    std::vector<std::string> names;
    for (const fs::path& file : files) names.push_back(file.native().substr(top.size()));
    std::sort(names.begin(), names.end());
    return names;
}

// A tree that leads back to its own top ends the walk with each real folder walked once: a link
// to the top is not entered, and a top named with a NUL after it (the system reads the path cut
// short there, so every entry it lists is the top folder again) is walked once.
TEST(FolderWalk, ATreeThatLeadsBackToItsTopIsWalkedOnce) {
    kmtest::TempDir dir;
    for (const char* name : {"a.wav", "sub/b.wav", "sub/deeper/c.wav"}) {
        fs::create_directories((dir / name).parent_path());
        kmtest::writeFile(dir / name, name);
    }
    fs::create_directory_symlink(dir.path(), dir / "sub" / "back to the top");

    const std::string top = dir.path().native();
    const FolderWalk linked = walkFolder(dir.path());
    EXPECT_EQ(namesBelow(linked.files, top), (std::vector<std::string>{"/a.wav", "/sub/b.wav", "/sub/deeper/c.wav"}));

    // Each entry listed under the cut path ("a.wav", "sub") is the top folder again.
    const FolderWalk walked = walkFolder(pathFromUtf8(top + std::string("\0junk", 5)));
    EXPECT_TRUE(walked.files.empty());
    ASSERT_EQ(walked.skipped.size(), 2u);
    for (const std::string& line : walked.skipped) EXPECT_NE(line.find("already walked"), std::string::npos) << line;
}

// A tree deeper than any library ends at the bound, each folder above it walked once.
TEST(FolderWalk, ATreeDeeperThanTheBoundEndsThere) {
    kmtest::TempDir dir;
    fs::path folder = dir.path();
    std::vector<std::string> kept;
    std::string below;
    for (int depth = 0; depth <= kMaxFolderDepth + 5; ++depth) {
        fs::create_directories(folder);
        kmtest::writeFile(folder / "f.wav", "f");
        if (depth <= kMaxFolderDepth) kept.push_back(below + "/f.wav");
        folder /= "d";
        below += "/d";
    }
    std::sort(kept.begin(), kept.end());
    const FolderWalk walked = walkFolder(dir.path());
    EXPECT_EQ(namesBelow(walked.files, dir.path().native()), kept);
    ASSERT_EQ(walked.skipped.size(), 1u);
    EXPECT_NE(walked.skipped[0].find("folders deep"), std::string::npos) << walked.skipped[0];
}

}  // namespace
}  // namespace platform
