// Jobs spread over threads: every index once, any thread count, a job's exception passed on, and
// the caller's job stop flag shared with the helpers.
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <vector>

#include "platform/os/job_stop.h"
#include "platform/os/parallel_for.h"

namespace {

// Each index has its own atomic counter, as jobs may run on several threads at once. The counters
// are read once parallelFor has returned, so a job still running then would show as a missing
// count. Zero threads and zero jobs are valid input, and 64 threads for 5 jobs must not repeat an
// index.
TEST(ParallelFor, EveryIndexRunsOnceForAnyThreadCount) {
    for (const unsigned threads : {0u, 1u, 2u, 7u, 64u}) {
        for (const std::size_t count : {std::size_t{0}, std::size_t{1}, std::size_t{5}, std::size_t{1000}}) {
            std::vector<std::atomic<int>> runs(count);
            platform::parallelFor(count, threads, [&](std::size_t i) { ++runs[i]; });
            for (std::size_t i = 0; i < count; ++i) ASSERT_EQ(runs[i].load(), 1) << threads << " threads, index " << i;
        }
    }
    EXPECT_GE(platform::availableCores(), 1u);
}

TEST(ParallelFor, FirstExceptionIsRethrownAfterTheOthersEnd) {
    std::atomic<int> done{0};
    // Index 10 throws before it counts itself, so done reaches 99 at most, however the threads
    // interleave.
    EXPECT_THROW(platform::parallelFor(100, 4,
                                       [&](std::size_t i) {
                                           if (i == 10) throw std::runtime_error("bad job");
                                           ++done;
                                       }),
                 std::runtime_error);
    EXPECT_LT(done.load(), 100);
}

TEST(ParallelFor, HelpersShareTheCallersJobStopFlag) {
    std::atomic<bool> stop{false};
    // The scope names the flag for the calling thread until the test ends, so the later checks in
    // this test run under it too.
    const platform::JobStopScope scope(&stop);
    std::atomic<int> seen{0};
    platform::parallelFor(64, 4, [&](std::size_t) {
        if (platform::jobStopFlag() == &stop) ++seen;
    });
    EXPECT_EQ(seen.load(), 64);

    // Raised: the run ends with JobStopped before the next index, on every thread.
    std::atomic<int> ran{0};
    EXPECT_THROW(platform::parallelFor(1000, 4,
                                       [&](std::size_t i) {
                                           // The job that raises the flag still counts itself,
                                           // since the flag is looked at between jobs and does not
                                           // cut one short.
                                           if (i == 3) stop.store(true);
                                           ++ran;
                                       }),
                 platform::JobStopped);
    EXPECT_LT(ran.load(), 1000);
    EXPECT_THROW(platform::throwIfJobStopped(), platform::JobStopped);
}

TEST(JobStop, AThreadWithoutAFlagNeverStops) {
    EXPECT_EQ(platform::jobStopFlag(), nullptr);
    EXPECT_FALSE(platform::jobStopRequested());
    EXPECT_NO_THROW(platform::throwIfJobStopped());
    std::atomic<bool> outer{true};
    {
        const platform::JobStopScope scope(&outer);
        {
            // A null scope hides the raised outer flag; its end must bring that flag back, not
            // clear it.
            const platform::JobStopScope none(nullptr);
            EXPECT_FALSE(platform::jobStopRequested());
        }
        EXPECT_TRUE(platform::jobStopRequested()) << "the flag named before comes back";
    }
    EXPECT_FALSE(platform::jobStopRequested());
}

}  // namespace
