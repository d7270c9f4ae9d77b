// Programs no one here wrote, run on files a test wrote (sox for WAV, python3 for MIDI), with an
// argument vector and no shell.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace kmtest {

// The program's exit status with its standard output and error in `output`; -1 when it cannot
// be started (not installed) or did not exit normally.
int runProgram(const std::vector<std::string>& argv, std::string& output);

bool soxInstalled();

// Whether `sox --i` reads the file as 24-bit signed stereo PCM of this rate and frame count.
::testing::AssertionResult soxSeesStereo24(const std::filesystem::path& wav, int rate, std::uint64_t frames);

}  // namespace kmtest
