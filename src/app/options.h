// What the standalone program takes from its command line (argv, never a shell's split).
#pragma once

#include <string>

namespace app {

struct Options {
    std::string screenshot;  // "--screenshot PATH": picture the editor into PATH, then quit
    bool noIo = false;       // "--no-io" (or a screenshot run): no audio device, no MIDI port
    bool help = false;       // "--help"
    std::string startupTimes;  // "--startup-times PATH": seconds to the first frame and loop, written at the end
    std::string error;         // why the command line cannot run (the program exits 2)
};

// Unknown arguments are ignored. "--screenshot" without a path (last, or "") is an error: a run
// meant to write a picture must never start the whole program with audio instead.
Options parseOptions(int argc, const char* const* argv);

extern const char* const kUsage;

}  // namespace app
