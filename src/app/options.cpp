/*
 * Reads argv once from left to right into an Options, printing nothing and leaving it to the
 * caller to act on help or an error.
 */
#include "app/options.h"

#include <string_view>

namespace app {

const char* const kUsage =
    "usage: Kestomar [--no-io] [--screenshot PATH]\n"
    "  --no-io            run without audio device and MIDI ports\n"
    "  --screenshot PATH  write a PNG of the window once its first loop is drawn, then quit\n"
    "  --startup-times PATH  at the end, write the seconds from the start to the first frame\n"
    "                     and to the first loop drawn into PATH\n";

Options parseOptions(int argc, const char* const* argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--screenshot") {
            // The next argument is taken as the path whatever it looks like: "--screenshot
            // --no-io" names a picture "--no-io".
            options.screenshot = i + 1 < argc ? argv[++i] : "";
            if (options.screenshot.empty()) options.error = "--screenshot needs the path of the picture";
        } else if (arg == "--startup-times") {
            if (i + 1 < argc) options.startupTimes = argv[++i];
        } else if (arg == "--no-io") {
            options.noIo = true;
        } else if (arg == "--help" || arg == "-h") {
            options.help = true;
        }
    }
    // Done after the loop, so the order of the arguments does not matter.
    if (!options.screenshot.empty()) options.noIo = true;
    return options;
}

}  // namespace app
