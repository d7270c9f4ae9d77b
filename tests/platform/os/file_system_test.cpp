/*
 * Puts path queries to real files, folders and links, including paths that lead nowhere, where the
 * answer is false or an empty optional, not an exception.
 */
#include "platform/os/file_system.h"

#include <gtest/gtest.h>

#include "support/files.h"
#include "support/temp_dir.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

TEST(FileSystem, StatusQueriesAnswerWithoutThrowing) {
    kmtest::TempDir dir;
    kmtest::writeFile(dir / "file.wav", "12345");
    fs::create_directory(dir / "folder");
    fs::create_symlink(dir / "file.wav", dir / "link.wav");
    fs::create_symlink(dir / "gone.wav", dir / "broken.wav");

    struct Case {
        const char* name;
        bool regular;
        bool directory;
        bool symlink;
        std::optional<std::uint64_t> size;
    };
    // Type and size describe what a link leads to, while symlink describes the entry itself:
    // link.wav is both regular and a link, with the 5 bytes of its target, and broken.wav is a
    // link only.
    const Case cases[] = {
        {"file.wav", true, false, false, 5},
        {"folder", false, true, false, std::nullopt},
        {"link.wav", true, false, true, 5},
        {"broken.wav", false, false, true, std::nullopt},
        {"missing", false, false, false, std::nullopt},
        {"file.wav/below", false, false, false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(isRegularFile(dir / c.name), c.regular);
        EXPECT_EQ(isDirectory(dir / c.name), c.directory);
        EXPECT_EQ(isSymlink(dir / c.name), c.symlink);
        EXPECT_EQ(fileSize(dir / c.name), c.size);
    }
}

TEST(FileSystem, CanonicalPathResolvesLinksAndDots) {
    kmtest::TempDir dir;
    fs::create_directories(dir / "real" / "sub");
    fs::create_directory_symlink(dir / "real", dir / "alias");
    // The temporary folder may itself be reached through a link, so its canonical form is the base
    // for the comparison.
    const fs::path base = *canonicalPath(dir.path());
    EXPECT_EQ(canonicalPath(dir / "alias" / "sub" / ".." / "sub"), base / "real" / "sub");
    EXPECT_EQ(canonicalPath(dir / "missing"), std::nullopt);
}

}  // namespace
}  // namespace platform
