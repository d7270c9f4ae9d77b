// Counts the heap allocations this thread makes inside a scope, for checks that a per-block
// call allocates nothing, and the most bytes they held at once, for checks of what a job keeps;
// and makes them fail from a chosen one on, as when memory runs out. Linking this file replaces the global operator new and delete of the
// engine test program (on malloc and free, which the sanitizers still watch); it lives with
// these tests so that no other program gets it.
#pragma once

#include <atomic>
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

// While it lives, this thread's `nth` allocation from now on throws std::bad_alloc, and every one
// after it too unless `once` (memory freed by the unwinding is there again).
class AllocationFailure {
public:
    explicit AllocationFailure(std::uint64_t nth, bool once = false);
    ~AllocationFailure();
    AllocationFailure(const AllocationFailure&) = delete;
    AllocationFailure& operator=(const AllocationFailure&) = delete;

    // Whether an allocation failed.
    bool hit() const;
};

// While it lives, the first allocation of any thread that runs a job (one that names a stop
// flag, job_stop.h: a library load, a sound search, their helper threads) throws std::bad_alloc,
// as when memory runs out on a worker the test does not start itself; later ones succeed.
class JobAllocationFailure {
public:
    JobAllocationFailure();
    ~JobAllocationFailure();
    JobAllocationFailure(const JobAllocationFailure&) = delete;
    JobAllocationFailure& operator=(const JobAllocationFailure&) = delete;

    bool hit() const;
};

// While it lives, this thread's `nth` allocation from now on raises `flag`, as a close would at
// that moment of a job, and the allocations after it are counted: what the job still did.
class AllocationStop {
public:
    AllocationStop(std::uint64_t nth, std::atomic<bool>& flag);
    ~AllocationStop();
    AllocationStop(const AllocationStop&) = delete;
    AllocationStop& operator=(const AllocationStop&) = delete;

    bool raised() const;
    // This thread's allocations since the flag was raised.
    std::uint64_t after() const;
};

}  // namespace kmtest
