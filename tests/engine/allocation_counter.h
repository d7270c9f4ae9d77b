// Counts the heap allocations this thread makes inside a scope, for checks that a per-block
// call allocates nothing. Linking this file replaces the global operator new and delete of the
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

private:
    std::uint64_t start_;
    bool wasCounting_;
};

}  // namespace kmtest
