// Outside programs for tests (openssl, ssh-keygen, python3), started from an argument vector with
// their output kept out of the test log.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace kmtest {

// Runs the program to its end; its exit status, or -1 when it could not start or was killed.
// `input` (when not empty) becomes its standard input; `output` (when not empty) gets its standard
// output, else it goes nowhere. Its error output goes nowhere.
int runQuietly(const std::vector<std::string>& argv, const std::filesystem::path& input = {},
               const std::filesystem::path& output = {});

}  // namespace kmtest
