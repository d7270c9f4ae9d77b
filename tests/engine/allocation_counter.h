// Counts the heap allocations this thread makes inside a scope, for checks that a per-block
// call allocates nothing, and the most bytes they held at once, for checks of what a job keeps. Linking this file replaces the global operator new and delete of the
// engine test program (on malloc and free, which the sanitizers still watch); it lives with
// these tests so that no other program gets it.
#pragma once

#include <cstdint>

namespace kmtest {

class AllocationCounter {
public:
    AllocationCounter();
    ~AllocationCounter();
    AllocationCounter(const AllocationCounter&) = delete;
    AllocationCounter& operator=(const AllocationCounter&) = delete;

    // Allocations of this thread since the counter was made.
    std::uint64_t count() const;
    // The most bytes this thread's allocations since then held at once (less what it freed of
    // memory it had before).
    std::int64_t peakBytes() const;

private:
    std::uint64_t start_;
    std::int64_t startBytes_;
    bool wasCounting_;
};

}  // namespace kmtest
