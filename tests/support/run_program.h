// Runs one of our programs as a child process with an argument vector (no shell) and collects its
// exit code and both output streams, for tests of command-line behaviour.
#pragma once

#include <filesystem>
#include <string>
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

}  // namespace kmtest
