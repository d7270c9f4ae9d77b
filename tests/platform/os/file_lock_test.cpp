#include "platform/os/file_lock.h"

#include <atomic>
#include <chrono>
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

}  // namespace
}  // namespace platform
