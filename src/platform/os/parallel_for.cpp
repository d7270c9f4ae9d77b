/*
 * Spreads the calls of one job over the caller's thread and a few helpers, all running the same
 * work loop. Each worker draws its next index from a shared counter until the indexes run out or a
 * failure is flagged. The first exception is kept under a lock and rethrown once the helpers are
 * joined.
 */
#include "platform/os/parallel_for.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/os/job_stop.h"

namespace platform {

unsigned availableCores() { return std::max(1u, std::thread::hardware_concurrency()); }

void parallelFor(std::size_t count, unsigned threads, const std::function<void(std::size_t)>& job) {
    if (count == 0) return;
    if (threads == 0) threads = availableCores();
    // The early return for a count of 0 keeps this from wrapping. With 8 threads and 3 indexes it
    // gives 2 helpers, the caller being the third worker.
    const std::size_t helpers = std::min<std::size_t>(threads, count) - 1;

    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    std::exception_ptr firstError;
    std::mutex errorLock;
    // The helpers stop with the caller's job.
    const std::atomic<bool>* const stopFlag = jobStopFlag();
    auto work = [&] {
        const JobStopScope stopScope(stopFlag);
        while (!failed.load(std::memory_order_relaxed)) {
            const std::size_t i = next.fetch_add(1, std::memory_order_relaxed);
            if (i >= count) return;
            try {
                // Inside the try, so a stop is recorded and rethrown like a job's own exception.
                throwIfJobStopped();
                job(i);
            } catch (...) {
                const std::lock_guard<std::mutex> hold(errorLock);
                if (!firstError) firstError = std::current_exception();
                failed.store(true, std::memory_order_relaxed);
            }
        }
    };

    std::vector<std::thread> started;
    // Reserved first, so that adding a thread needs no reallocation while others already run.
    started.reserve(helpers);
    for (std::size_t t = 0; t < helpers; ++t) {
        try {
            started.emplace_back(work);
        } catch (const std::system_error&) {
            break;  // the threads already running and this one share the work
        }
    }
    work();
    for (std::thread& thread : started) thread.join();
    // Read without the lock: the joins have ended every other writer.
    if (firstError) std::rethrow_exception(firstError);
}

}  // namespace platform
