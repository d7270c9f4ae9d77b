#include "platform/os/file_lock.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace platform {
namespace {

TEST(FileLock, OneHolderAtATime) {
    kmtest::TempDir dir;
    std::atomic<bool> secondHeld{false};
    std::thread second;
    {
        const FileLock first(dir / "lock");
        ASSERT_TRUE(first.locked());
        second = std::thread([&] {
            const FileLock lock(dir / "lock");
            secondHeld = lock.locked();
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_FALSE(secondHeld.load());
    }
    second.join();
    EXPECT_TRUE(secondHeld.load());
    EXPECT_FALSE(FileLock(dir / "no folder" / "lock").locked());
}

// A folder's lock, tried without waiting: held by one at a time, free again once let go, never
// taken through a link or on what is no folder.
TEST(FolderLock, OneHolderAtATimeAndOnlyOnAFolder) {
    kmtest::TempDir dir;
    std::filesystem::create_directory(dir / "folder");
    {
        const FolderLock first(dir / "folder", FolderLock::Wait::No);
        ASSERT_TRUE(first.locked());
        EXPECT_FALSE(FolderLock(dir / "folder", FolderLock::Wait::No).locked());
    }
    EXPECT_TRUE(FolderLock(dir / "folder", FolderLock::Wait::No).locked());
    std::filesystem::create_directory_symlink(dir / "folder", dir / "link");
    const FileLock file(dir / "file");
    for (const char* name : {"link", "file", "missing"})
        EXPECT_FALSE(FolderLock(dir / name, FolderLock::Wait::No).locked()) << name;
}

}  // namespace
}  // namespace platform
