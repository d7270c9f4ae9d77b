// Starting a worker thread through a replaceable starter, so that a job's handling of a thread
// the system refuses can be exercised: the starter throws std::system_error as std::thread does.
// And running a worker's job so that nothing it throws leaves its thread.
#pragma once

#include <exception>
#include <functional>
#include <new>
#include <string_view>
#include <thread>

namespace platform {

using ThreadStarter = std::function<std::thread(std::function<void()>)>;

// A plain std::thread running `body`.
std::thread startThread(std::function<void()> body);

// Runs `job()`; whatever it throws ends it here, never the host (an exception that leaves a thread
// calls std::terminate). `failed(reason)` then hears why: "out of memory" for an allocation that
// failed, the exception's own text, or "an unexpected error". Should `failed` throw in turn (memory
// still short), that ends here too, and the job's result is what it held before (decision D63).
// Both are taken as they are, never wrapped: a wrapper could itself need memory.
template <typename Job, typename Failed>
void runJob(Job&& job, Failed&& failed) noexcept {
    const auto tell = [&](std::string_view reason) noexcept {
        try {
            failed(reason);
        } catch (...) {
        }
    };
    try {
        job();
    } catch (const std::bad_alloc&) {
        tell("out of memory");
    } catch (const std::exception& e) {
        tell(e.what());
    } catch (...) {
        tell("an unexpected error");
    }
}

}  // namespace platform
