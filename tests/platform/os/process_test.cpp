/*
 * Runs real programs through runProgram and checks its three outcomes: ended with an exit code,
 * not started with an error text, and still running when the wait is over.
 */
#include "platform/os/process.h"

#include <chrono>
#include <string>

#include <gtest/gtest.h>

namespace {

TEST(Process, RunsFromAnArgumentVectorWithoutAShell) {
    // In the sh row "-" becomes $0, which leaves two positional arguments, so $# gives exit code
    // 2; a text run as shell code could give 9 or 8 instead. The -1 of the rows that do not start
    // is not compared.
    const struct {
        const char* what;
        std::vector<std::string> argv;
        bool started;
        int exitCode;
    } cases[] = {
        {"success", {"true"}, true, 0},
        {"failure", {"false"}, true, 1},
        // Each text stays one argument; nothing in it is read by a shell.
        {"arguments stay whole", {"sh", "-c", "exit $#", "-", "a b; exit 9", "$(exit 8)"}, true, 2},
        {"missing program", {"kestomar-no-such-program"}, false, -1},
        {"empty", {}, false, -1},
    };
    for (const auto& c : cases) {
        platform::ProgramRun run;
        std::string error;
        EXPECT_EQ(platform::runProgram(c.argv, 5000, run, error), c.started) << c.what;
        if (c.started) {
            EXPECT_TRUE(run.finished) << c.what;
            EXPECT_EQ(run.exitCode, c.exitCode) << c.what;
        } else {
            EXPECT_FALSE(error.empty()) << c.what;
        }
    }
}

TEST(Process, AProgramStillRunningAfterTheWaitIsLeftToRun) {
    platform::ProgramRun run;
    std::string error;
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(platform::runProgram({"sleep", "1"}, 50, run, error));
    EXPECT_FALSE(run.finished);
    // The bound lies between the 50 ms wait and the 1 s sleep: waiting for the program's end would
    // take at least 1000 ms.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(900));
}

}  // namespace
