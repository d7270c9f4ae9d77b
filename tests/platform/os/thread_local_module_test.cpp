#include <gtest/gtest.h>

#include <string>

#include "support/build_tree.h"
#include "support/child_process.h"

namespace {

// A program that loaded a shared object with thread-local storage (the plug-in, its editor)
// passes its leak check at exit wherever glibc put the object's block. GCC 12's sanitizer runtime,
// seeing a block 16 bytes into a page, reads the 16 bytes before it as an old glibc's record of the
// block's start and size, and the leak check then scans that range: a block placed there took the
// checker down at the exit of a test program that had passed every test.
TEST(ThreadLocalModule, ABlockAnywhereInItsPageLeavesTheLeakCheckStanding) {
    const kmtest::ToolRun run = kmtest::runTool(KM_THREAD_LOCAL_HOST, {KM_THREAD_LOCAL_MODULE}, 60);
    ASSERT_TRUE(run.exit_code.has_value()) << run.output;
    EXPECT_EQ(*run.exit_code, 0) << run.output;
    EXPECT_EQ(run.output.find("LeakSanitizer"), std::string::npos) << run.output;
#if defined(__SANITIZE_ADDRESS__)
    // The case that took it down: the block 16 bytes into its page.
    EXPECT_NE(run.output.find("thread-local block at page offset 16\n"), std::string::npos) << run.output;
#endif
}

}  // namespace
