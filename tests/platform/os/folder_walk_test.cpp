#include "platform/os/folder_walk.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include "platform/os/file_system.h"
#include "platform/os/job_stop.h"
#include "platform/os/paths.h"

#include "support/files.h"
#include "support/mount_namespace.h"
#include "support/temp_dir.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

// The paths below the top of every file a walk reaches, sorted, and what it skipped.
struct Walked {
    std::vector<std::string> files;
    SkippedEntries skipped;
};

Walked walk(const fs::path& top) {
    Walked walked;
    walkFolder(
        top, [&](const WalkedFile& file) { return walked.files.emplace_back(file.below()), true; }, walked.skipped);
    std::sort(walked.files.begin(), walked.files.end());
    return walked;
}

// Each file once with its path, its name and its size; a link to a file is one too, a link to a
// folder is not entered, a link that leads nowhere is skipped with its reason; the visitor may stop.
TEST(FolderWalk, AVisitorSeesEveryFileAndMayStop) {
    kmtest::TempDir dir;
    for (const char* name : {"a", "sub/b", "sub/deeper/c", "d"}) {
        fs::create_directories((dir / name).parent_path());
        kmtest::writeFile(dir / name, name);
    }
    fs::create_symlink(dir / "sub", dir / "link to sub");
    fs::create_symlink(dir / "gone", dir / "dangling");
    fs::create_symlink(dir / "d", dir / "link to d");

    std::vector<std::string> seen;
    SkippedEntries skipped;
    walkFolder(
        dir.path(),
        [&](const WalkedFile& file) {
            EXPECT_EQ(file.path(), (dir / std::string(file.below())).native());
            EXPECT_EQ(file.name(), fs::path(file.below()).filename().native());
            EntryStatus status;
            std::error_code error;
            EXPECT_TRUE(file.status(status, error)) << error.message();
            EXPECT_EQ(status.size, file.linked() ? 1u : fs::file_size(file.path()));
            EXPECT_EQ(file.linked(), file.name() == "link to d");
            seen.emplace_back(file.below());
            return true;
        },
        skipped);
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<std::string>{"a", "d", "link to d", "sub/b", "sub/deeper/c"}));
    ASSERT_EQ(skipped.lines.size(), 1u);
    EXPECT_EQ(skipped.lines[0], (dir / "dangling").native() + ": broken link (No such file or directory)");

    std::size_t visits = 0;
    SkippedEntries ignored;
    walkFolder(dir.path(), [&](const WalkedFile&) { return ++visits < 2; }, ignored);
    EXPECT_EQ(visits, 2u);
}

// The top folder is the user's choice and may be given through a symbolic link (a library on
// another disk linked into place): the walk follows that link, and that one only, and the look
// that tells whether a library folder holds anything follows it too.
TEST(FolderWalk, ATopGivenThroughALinkIsWalked) {
    kmtest::TempDir dir;
    for (const char* name : {"real/a.wav", "real/sub/b.wav", "elsewhere/c.wav"}) {
        fs::create_directories((dir / name).parent_path());
        kmtest::writeFile(dir / name, name);
    }
    fs::create_directory_symlink(dir / "elsewhere", dir / "real" / "linked folder");
    fs::create_directory_symlink(dir / "real", dir / "library");
    fs::create_directory_symlink(dir / "library", dir / "link to the link");
    for (const char* top : {"library", "link to the link"}) {
        SCOPED_TRACE(top);
        const Walked walked = walk(dir / top);
        EXPECT_EQ(walked.files, (std::vector<std::string>{"a.wav", "sub/b.wav"})) << "a link below the top is not entered";
        EXPECT_TRUE(walked.skipped.lines.empty()) << walked.skipped.lines.front();
        EXPECT_TRUE(isNonEmptyDirectory(dir / top));
    }
    fs::create_directory(dir / "empty");
    fs::create_directory_symlink(dir / "empty", dir / "link to empty");
    EXPECT_FALSE(isNonEmptyDirectory(dir / "link to empty"));
    EXPECT_FALSE(isNonEmptyDirectory(dir / "gone"));
}

// A tree that leads back to its own top ends the walk with each real folder walked once: a link to
// the top is not entered. A top whose text holds a NUL is no folder (the system would read it cut
// short, decision D62): one skipped entry, nothing walked.
TEST(FolderWalk, ATreeThatLeadsBackToItsTopIsWalkedOnce) {
    kmtest::TempDir dir;
    for (const char* name : {"a.wav", "sub/b.wav", "sub/deeper/c.wav"}) {
        fs::create_directories((dir / name).parent_path());
        kmtest::writeFile(dir / name, name);
    }
    fs::create_directory_symlink(dir.path(), dir / "sub" / "back to the top");
    EXPECT_EQ(walk(dir.path()).files, (std::vector<std::string>{"a.wav", "sub/b.wav", "sub/deeper/c.wav"}));

    const Walked cut = walk(pathFromUtf8(dir.path().native() + std::string("\0junk", 5)));
    EXPECT_TRUE(cut.files.empty());
    ASSERT_EQ(cut.skipped.lines.size(), 1u);
    EXPECT_NE(cut.skipped.lines[0].find("holds a NUL"), std::string::npos) << cut.skipped.lines[0];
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
        if (depth <= kMaxFolderDepth) kept.push_back(below + "f.wav");
        folder /= "d";
        below += "d/";
    }
    std::sort(kept.begin(), kept.end());
    const Walked walked = walk(dir.path());
    EXPECT_EQ(walked.files, kept);
    ASSERT_EQ(walked.skipped.lines.size(), 1u);
    EXPECT_NE(walked.skipped.lines[0].find("folders deep"), std::string::npos) << walked.skipped.lines[0];
}

// A tree of entries that cannot be read costs a line each for the first ones and a count for all.
TEST(FolderWalk, SkippedEntriesBeyondTheFirstAreCountedNotKept) {
    kmtest::TempDir dir;
    const std::size_t broken = kMostSkippedLines + 50;
    for (std::size_t i = 0; i < broken; ++i) fs::create_symlink(dir / "gone", dir / ("link" + std::to_string(i)));
    kmtest::writeFile(dir / "kept.wav", "k");
    const Walked walked = walk(dir.path());
    EXPECT_EQ(walked.files, std::vector<std::string>{"kept.wav"});
    EXPECT_EQ(walked.skipped.count, broken);
    EXPECT_EQ(walked.skipped.lines.size(), kMostSkippedLines);
}

// The stop flag is asked at every entry: once raised, the walk ends with JobStopped at the next
// entry it meets, whatever that is (here every other entry is one it skips, and counts).
TEST(FolderWalk, AStopEndsTheWalkAtTheNextEntry) {
    kmtest::TempDir dir;
    for (int i = 0; i < 40; ++i) {
        fs::create_directories(dir / ("f" + std::to_string(i)));
        fs::create_symlink(dir / "gone", dir / ("f" + std::to_string(i)) / "dangling");
        ::mkfifo((dir / ("fifo" + std::to_string(i))).c_str(), 0600);
    }
    kmtest::writeFile(dir / "f7" / "raise.wav", "r");
    std::atomic<bool> stop{false};
    const JobStopScope scope(&stop);
    SkippedEntries skipped;
    std::uint64_t skippedAtTheStop = 0;
    EXPECT_THROW(walkFolder(
                     dir.path(),
                     [&](const WalkedFile&) {
                         stop = true;
                         skippedAtTheStop = skipped.count;
                         return true;
                     },
                     skipped),
                 JobStopped);
    EXPECT_TRUE(stop);
    EXPECT_EQ(skipped.count, skippedAtTheStop) << "no entry was looked at after the stop";

    // Raised before the walk: not even the top's first entry is taken.
    SkippedEntries none;
    EXPECT_THROW(walkFolder(dir.path(), [](const WalkedFile&) { return true; }, none), JobStopped);
    EXPECT_EQ(none.count, 0u);
}

// Folders are told apart by device and inode together: the roots of two file systems mounted in the
// tree (tmpfs roots share inode 1) are both walked, while a folder bound again elsewhere in the tree
// is walked once. Needs a mount namespace (skipped where the system gives none).
TEST(FolderWalk, FileSystemsMountedInsideAreWalkedAndABoundFolderOnce) {
    kmtest::TempDir dir;
    for (const char* folder : {"one", "two", "again"}) fs::create_directory(dir / folder);
    std::string why;
    const std::optional<std::string> answer = kmtest::inOwnMountNamespace(
        [&] {
            kmtest::mountTmpfs(dir / "one");
            kmtest::mountTmpfs(dir / "two");
            kmtest::writeFile(dir / "one" / "a.wav", "a");
            kmtest::writeFile(dir / "two" / "b.wav", "b");
            kmtest::bindMount(dir / "one", dir / "again");
            struct stat one {}, two {};
            ::stat((dir / "one").c_str(), &one);
            ::stat((dir / "two").c_str(), &two);
            const Walked walked = walk(dir.path());
            std::string text = one.st_ino == two.st_ino ? "same inode\n" : "inodes differ\n";
            for (const std::string& file : walked.files) text += file + "\n";
            for (const std::string& line : walked.skipped.lines) text += line.substr(dir.path().native().size()) + "\n";
            return text;
        },
        why);
    if (!answer) GTEST_SKIP() << why;
    // "again" or "one", whichever the listing met second, is the folder walked before.
    std::string expected = "same inode\n";
    const bool againFirst = answer->find("again/a.wav") != std::string::npos;
    expected += againFirst ? "again/a.wav\ntwo/b.wav\n/one: a folder already walked\n"
                           : "one/a.wav\ntwo/b.wav\n/again: a folder already walked\n";
    EXPECT_EQ(*answer, expected);
}

}  // namespace
}  // namespace platform
