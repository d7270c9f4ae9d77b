/*
 * Keeps one stop flag pointer per thread, which nested scopes set and put back in turn.
 */
#include "platform/os/job_stop.h"

namespace platform {

namespace {

thread_local const std::atomic<bool>* currentFlag = nullptr;

}  // namespace

JobStopScope::JobStopScope(const std::atomic<bool>* flag) : previous_(currentFlag) { currentFlag = flag; }

JobStopScope::~JobStopScope() { currentFlag = previous_; }

const std::atomic<bool>* jobStopFlag() { return currentFlag; }

// Relaxed order gives only the flag's own value, not other data written before it.
bool jobStopRequested() { return currentFlag != nullptr && currentFlag->load(std::memory_order_relaxed); }

void throwIfJobStopped() {
    if (jobStopRequested()) throw JobStopped();
}

}  // namespace platform
