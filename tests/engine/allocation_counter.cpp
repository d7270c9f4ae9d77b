/*
 * Replaces the global operator new and delete so that tests can count, fail or react to
 * allocations. Both allocation helpers first call failsNow, which also advances the stop
 * countdown, then take memory from the C library and record it in counted; the delete forms end in
 * release. The scope classes at the end hold little themselves: they arm and disarm the
 * thread-local state above them, so they act on the thread that creates them. The job failure is
 * the exception and uses process-wide atomics, since it has to reach other threads.
 */
#include "engine/allocation_counter.h"

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>

#include "platform/os/job_stop.h"

namespace {

// Never reset, so each counter can subtract the value it started from, also when counters are
// nested.
thread_local std::uint64_t tAllocations = 0;
thread_local bool tCounting = false;
thread_local std::int64_t tLiveBytes = 0;  // allocated less freed while counting
thread_local std::int64_t tPeakBytes = 0;
// Allocations left before they fail (0: none fails), and whether only that one does.
thread_local std::uint64_t tFailIn = 0;
thread_local bool tFailOnce = false;
thread_local bool tFailed = false;

// Allocations left before the stop flag is raised (0: none raises it), and those made since.
thread_local std::uint64_t tStopIn = 0;
// Not owned: the flag must outlive the countdown that will store to it.
thread_local std::atomic<bool>* tStopFlag = nullptr;
thread_local bool tStopRaised = false;
thread_local std::uint64_t tAfterStop = 0;

// With a countdown of 3, the third allocation raises the flag and is not itself counted in
// tAfterStop; the fourth is the first one counted.
void stopsNow() {
    if (tStopRaised) {
        ++tAfterStop;
    } else if (tStopIn != 0 && --tStopIn == 0) {
        tStopFlag->store(true);
        tStopRaised = true;
    }
}

// Whether the next allocation of a job's thread fails, and whether one did.
std::atomic<bool> gJobFails{false};
std::atomic<bool> gJobFailed{false};

bool failsNow() {
    stopsNow();
    // The order of the tests matters: the exchange comes last so that a thread without a job
    // cannot use up the failure, and it lets just one job thread win.
    if (gJobFails.load(std::memory_order_relaxed) && platform::jobStopFlag() != nullptr && gJobFails.exchange(false)) {
        gJobFailed = true;
        return true;
    }
    if (tFailIn == 0) return false;
    // The countdown stops at 1 and stays there, so later allocations fail too unless tFailOnce
    // sets it to 0, which means disarmed.
    if (tFailIn > 1) {
        --tFailIn;
        return false;
    }
    if (tFailOnce) tFailIn = 0;
    tFailed = true;
    return true;
}

void* counted(void* p) {
    if (tCounting) {
        ++tAllocations;
        tLiveBytes += static_cast<std::int64_t>(malloc_usable_size(p));
        tPeakBytes = std::max(tPeakBytes, tLiveBytes);
    }
    return p;
}

void release(void* p) noexcept {
    // The size has to be read before the free, and by the same measure that counted added, or the
    // live bytes would not balance.
    if (tCounting && p != nullptr) tLiveBytes -= static_cast<std::int64_t>(malloc_usable_size(p));
    std::free(p);
}

void* allocate(std::size_t size) {
    if (failsNow()) throw std::bad_alloc();
    // malloc(0) may return null, which would be mistaken here for exhausted memory.
    if (size == 0) size = 1;
    if (void* p = std::malloc(size)) return counted(p);
    throw std::bad_alloc();
}

void* allocateAligned(std::size_t size, std::align_val_t alignment) {
    if (failsNow()) throw std::bad_alloc();
    const auto align = static_cast<std::size_t>(alignment);
    // Rounds up to a multiple of the alignment for aligned_alloc: 40 bytes at alignment 32 become
    // 64.
    const std::size_t rounded = (size + align - 1) / align * align;
    if (void* p = std::aligned_alloc(align, rounded == 0 ? align : rounded)) return counted(p);
    throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new(std::size_t size, std::align_val_t alignment) { return allocateAligned(size, alignment); }
void* operator new[](std::size_t size, std::align_val_t alignment) { return allocateAligned(size, alignment); }
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, std::size_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t) noexcept { release(p); }
void operator delete(void* p, std::align_val_t) noexcept { release(p); }
void operator delete[](void* p, std::align_val_t) noexcept { release(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { release(p); }

namespace kmtest {

AllocationCounter::AllocationCounter() : start_(tAllocations), startBytes_(tLiveBytes), wasCounting_(tCounting) {
    tCounting = true;
    // Starting the peak at the current live bytes makes peakBytes() 0 until something is
    // allocated.
    tPeakBytes = tLiveBytes;
}

AllocationCounter::~AllocationCounter() { tCounting = wasCounting_; }

std::uint64_t AllocationCounter::count() const { return tAllocations - start_; }

std::int64_t AllocationCounter::peakBytes() const { return tPeakBytes - startBytes_; }

AllocationFailure::AllocationFailure(std::uint64_t nth, bool once) {
    tFailIn = nth;
    tFailOnce = once;
    tFailed = false;
}

AllocationFailure::~AllocationFailure() { tFailIn = 0; }

bool AllocationFailure::hit() const { return tFailed; }

JobAllocationFailure::JobAllocationFailure() {
    // The record is cleared before arming; the other way round, a job thread could fail in between
    // and have its hit erased.
    gJobFailed = false;
    gJobFails = true;
}

JobAllocationFailure::~JobAllocationFailure() { gJobFails = false; }

bool JobAllocationFailure::hit() const { return gJobFailed.load(); }

AllocationStop::AllocationStop(std::uint64_t nth, std::atomic<bool>& flag) {
    tStopIn = nth;
    tStopFlag = &flag;
    tStopRaised = false;
    tAfterStop = 0;
}

AllocationStop::~AllocationStop() {
    tStopIn = 0;
    // Clearing this ends the counting in stopsNow, which would otherwise go on after the scope.
    tStopRaised = false;
}

bool AllocationStop::raised() const { return tStopRaised; }

std::uint64_t AllocationStop::after() const { return tAfterStop; }

}  // namespace kmtest
