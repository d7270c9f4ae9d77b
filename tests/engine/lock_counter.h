// Counts the locks this thread takes inside a scope, for checks that a per-block call locks
// nothing. Linking this file puts counting wrappers in front of the C library's mutex, read-write
// lock, spin lock, condition, semaphore and futex entry points (std::mutex, std::shared_mutex,
// std::condition_variable and std::atomic::wait all end there); each wrapper counts and then
// calls the library's own. It lives with these tests so that no other program gets it.
#pragma once

#include <cstdint>

namespace kmtest {

class LockCounter {
public:
    LockCounter();
    ~LockCounter();
    LockCounter(const LockCounter&) = delete;
    LockCounter& operator=(const LockCounter&) = delete;

    // Locks and waits of this thread since the counter was made.
    std::uint64_t count() const;

private:
    std::uint64_t start_;
    bool wasCounting_;
};

}  // namespace kmtest
