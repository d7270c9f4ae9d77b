/*
 * Runs short child programs through start and a polling helper, checking the captured output, the
 * exit code, reuse after a program has ended, and that destroying the owner does not wait for a
 * child.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/os/background_program.h"

namespace {

// Tries up to 500 times with 5 ms between, so a program that never ends fails the test after about
// 2.5 s instead of hanging it.
bool waitFor(platform::BackgroundProgram& program, platform::BackgroundProgram::Result& result) {
    for (int i = 0; i < 500; ++i) {
        if (program.poll(result)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

TEST(BackgroundProgram, CapturesOutputAndExitCodeWithoutWaiting) {
    platform::BackgroundProgram program;
    std::string error;
    ASSERT_TRUE(program.start({"sh", "-c", "printf 'one\\ntwo'; exit 3"}, error)) << error;
    platform::BackgroundProgram::Result result;
    ASSERT_TRUE(waitFor(program, result));
    EXPECT_EQ(result.exitCode, 3);
    EXPECT_EQ(result.output, "one\ntwo");
    // Free again for the next one; a program that cannot start says so.
    ASSERT_TRUE(program.start({"true"}, error));
    ASSERT_TRUE(waitFor(program, result));
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_FALSE(program.start({"km-no-such-program"}, error));
    EXPECT_NE(error.find("km-no-such-program"), std::string::npos);
}

TEST(BackgroundProgram, AProgramStillRunningIsEndedWithItsOwner) {
    const auto start = std::chrono::steady_clock::now();
    {
        platform::BackgroundProgram program;
        std::string error;
        ASSERT_TRUE(program.start({"sleep", "30"}, error));
        EXPECT_TRUE(program.running());
        std::string second;
        EXPECT_FALSE(program.start({"true"}, second));
    }
    // The limit lies well below the 30 s sleep, so a destructor that waited for the child would
    // fail here.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

}  // namespace
