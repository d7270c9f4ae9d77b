// Starting other programs: always from an argument vector, never through a shell, so no text
// from outside can change what runs.
#pragma once

#include <string>
#include <vector>

namespace platform {

struct ProgramRun {
    bool finished = false;  // ended within the wait
    int exitCode = -1;      // when finished: its exit status (-1 when killed by a signal)
};

// Starts argv[0] (looked up on PATH) with the given arguments and waits up to `waitMs` for it to
// end. False, with a message, when it could not be started. A program still running after the
// wait is left to run.
bool runProgram(const std::vector<std::string>& argv, int waitMs, ProgramRun& run, std::string& error);

}  // namespace platform
