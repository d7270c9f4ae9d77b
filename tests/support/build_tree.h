// Files of the build tree that tests run or read (our tools, LV2 bundles, committed seeds), found
// from the test program's own place. No absolute path is compiled into a test, so a checkout in
// another folder reuses the compiler cache; CMake passes the paths relative to the build folder.
#pragma once

namespace kmtest {

// `relative` (to the build folder, the parent of the folder that holds the test program) as an
// absolute path that lives as long as the program. Throws when the program cannot find itself.
const char* inBuildTree(const char* relative);

}  // namespace kmtest
