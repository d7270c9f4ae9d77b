// Programs no one here wrote, run on files a test wrote: sox for WAV, Debian's python3 with mido
// for MIDI. A test fails when one is missing: scripts/deps --tests installs them.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace kmtest {

bool soxInstalled();

// Whether `sox --i` reads the file as 24-bit signed stereo PCM of this rate and frame count.
::testing::AssertionResult soxSeesStereo24(const std::filesystem::path& wav, int rate, std::uint64_t frames);

bool midoInstalled();

// Runs a python script with Debian's python3 (where python3-mido lives), with `args` as
// sys.argv[1:]; its exit code and its output and error streams together.
int runPython(const std::string& script, const std::vector<std::string>& args, std::string& output);

}  // namespace kmtest
