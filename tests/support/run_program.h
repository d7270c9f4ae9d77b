// Runs one of our programs as a child process with an argument vector (no shell) and collects its
// exit code and both output streams, for tests of command-line behaviour.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kmtest {

struct ProgramRun {
    int exit_code = -1;  // -1 when it did not exit normally
    std::string out;
    std::string err;
};

// `program` is a path or a name looked up on PATH; `input`, when given, is its standard input.
// Throws when it cannot be started.
ProgramRun runProgram(const std::string& program, const std::vector<std::string>& args,
                      const std::filesystem::path& input = {});

// Runs xdotool with `args` as a person's hands on the test's display; a failure fails the test.
bool xdotool(const std::vector<std::string>& args);

// A program left running while the test talks to it (through its window, its files). A test
// that ends early kills it rather than waiting for an end that may never come.
class RunningProgram {
public:
    // Throws when it cannot be started.
    RunningProgram(const std::string& program, const std::vector<std::string>& args);
    ~RunningProgram();
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;

    // Waits up to `seconds` for the end; false (and the program killed) when it did not come.
    bool finish(double seconds);
    // What it printed and how it ended, once finish() returned.
    const ProgramRun& run() const { return run_; }
    bool ended() const;

private:
    pid_t pid_ = -1;
    ProgramRun run_;
    mutable std::mutex mutex_;
    bool reaped_ = false;  // under mutex_: the pid may name another process from then on
    std::thread collector_;
};

}  // namespace kmtest
