// The synthesized demo sound library as a test fixture: written once per test program into a
// temporary folder, for tests that need a whole, real library on disk.
#pragma once

#include <cstdint>
#include <filesystem>

namespace kmtest {

// The folder of the demo library of `libraryVersion` (2 or 3) for the embedded rulebook, two
// sounds per group. Written on first use and removed when the program ends; throws when it
// cannot be written.
const std::filesystem::path& demoLibrary(std::int32_t libraryVersion);

}  // namespace kmtest
