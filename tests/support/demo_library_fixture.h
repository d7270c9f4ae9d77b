// The synthesized demo sound library as a test fixture, for tests that need a whole, real library
// on disk. Under ctest it is written once for the whole run (the fixture test "fixtures/demo_libraries"
// names its folder in KM_TEST_DEMO_LIBRARIES); a program run by hand writes its own, once.
#pragma once

#include <cstdint>
#include <filesystem>

namespace kmtest {

// The folder of the demo library of `libraryVersion` (2 or 3) for the embedded rulebook, two
// sounds per group. Throws when it cannot be written. Tests only read it.
const std::filesystem::path& demoLibrary(std::int32_t libraryVersion);

// The instrument keeps the measures of the sounds it loaded in `measuresFile` (its
// "sound-measures.bin"). Once one instrument has measured the demo library, later ones start from
// that file and restore the sounds instead of measuring them again, as on a user's second start.
void keepDemoLibraryMeasures(std::int32_t libraryVersion, const std::filesystem::path& measuresFile);
void startWithDemoLibraryMeasures(std::int32_t libraryVersion, const std::filesystem::path& measuresFile);

}  // namespace kmtest
