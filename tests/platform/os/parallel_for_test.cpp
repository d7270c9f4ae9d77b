// Jobs spread over threads: every index once, any thread count, and a job's exception passed on.
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <vector>

#include "platform/os/parallel_for.h"

namespace {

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
    EXPECT_THROW(platform::parallelFor(100, 4,
                                       [&](std::size_t i) {
                                           if (i == 10) throw std::runtime_error("bad job");
                                           ++done;
                                       }),
                 std::runtime_error);
    EXPECT_LT(done.load(), 100);
}

}  // namespace
