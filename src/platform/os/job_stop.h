// Stopping a long job on a worker thread from outside: the worker names its stop flag for its
// own thread, and the long loops it runs (reading, measuring, hashing, analysing) ask whether a
// stop was requested, or throw JobStopped at their check points so the job unwinds at once. A
// thread without a named flag never stops this way. The instrument raises the flags when it
// closes, so that closing never waits for a job to run to its end.
#pragma once

#include <atomic>
#include <exception>

namespace platform {

// Thrown at a check point once the thread's stop flag is raised; workers catch it like any
// other exception and end without a result.
class JobStopped : public std::exception {
public:
    const char* what() const noexcept override { return "stopped"; }
};

// Names `flag` (may be null: none) as this thread's stop flag until the scope ends; the flag
// named before comes back then.
class JobStopScope {
public:
    explicit JobStopScope(const std::atomic<bool>* flag);
    ~JobStopScope();
    JobStopScope(const JobStopScope&) = delete;
    JobStopScope& operator=(const JobStopScope&) = delete;

private:
    const std::atomic<bool>* previous_;
};

// This thread's stop flag, or null.
const std::atomic<bool>* jobStopFlag();
// Whether this thread's job was asked to stop.
bool jobStopRequested();
// Throws JobStopped when this thread's job was asked to stop.
void throwIfJobStopped();

}  // namespace platform
