// Running one job per index over a few threads: the caller's thread works too, indexes are handed
// out one at a time so a slow job holds up no other, and every job writes only its own slot, so
// the result does not depend on the number of threads.
#pragma once

#include <cstddef>
#include <functional>

namespace platform {

// The machine's cores, at least 1.
unsigned availableCores();

// Calls job(i) once for every i below count, on at most `threads` threads (0: every core) and
// returns when all are done. Threads that cannot be started leave their share to the others. The
// first exception a job throws stops handing out indexes and is rethrown here after the others end.
// The helper threads share the caller's job stop flag (job_stop.h): a stop ends the run with
// JobStopped before the next index.
void parallelFor(std::size_t count, unsigned threads, const std::function<void(std::size_t)>& job);

}  // namespace platform
