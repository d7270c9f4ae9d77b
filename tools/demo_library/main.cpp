// km_demo_library: writes the synthesized demo sound library, or one audition WAV of it.
//
//   km_demo_library <library folder> [--library 2|3] [--per-group N | --inventory-counts] [--threads N]
//   km_demo_library --audition <file.wav> [--library 2|3]
//   km_demo_library --install

#include "demo_library/demo_library.h"
#include "cli/tool_args.h"
#include "platform/os/standard_folders.h"
#include "platform/os/file_system.h"
#include "rules/rulebook.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <exception>
#include <string>

namespace {

// Prefix for messages about a bad command line. Failures of the work itself spell the name out in
// their format strings, so a rename has to touch both.
constexpr const char* kTool = "km_demo_library";

void usage() {
    std::printf("usage: km_demo_library <library folder> [--library 2|3] [--per-group N | --inventory-counts] "
                "[--threads N]\n"
                "       km_demo_library --audition <file.wav> [--library 2|3]\n"
                "       km_demo_library --install\n"
                "Writes the synthesized demo sound library into an empty or missing folder: two sounds per\n"
                "sample group (--per-group N for more, --inventory-counts for as many as the rulebook lists).\n"
                "--library picks the edition; the default is 3, the current one, which scripts/run installs.\n"
                "--audition writes one WAV with the first sound of every group, one after another.\n"
                "--install writes the current edition into your library folder (Documents/KESTO MAR/Library)\n"
                "when neither it nor the system-wide library has sounds, and says which library is used.\n");
}

// Reports a command-line mistake and hands back the exit status for it, so run can leave in one
// statement. Status 2 means wrong arguments, 1 means the work failed, 0 means success, help
// included.
int refuse(const std::string& line) {
    std::fprintf(stderr, "%s\n", line.c_str());
    return 2;
}

// Why a file cannot be written in its folder, if the folder alone tells.
std::optional<std::string> folderProblem(const std::filesystem::path& file) {
    std::error_code ec;
    // A bare name such as demo.wav has no parent path, and an empty path is not a directory, so
    // the current folder stands in.
    const std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
    if (!std::filesystem::is_directory(folder, ec)) return "the folder " + folder.string() + " does not exist";
    // Asks about the folder, not the file. An empty result therefore means no obstacle was found
    // here, not that the write will succeed.
    if (::access(folder.c_str(), W_OK) != 0) return "no permission to write in " + folder.string();
    return std::nullopt;
}

// Reads the arguments, settles on one of three jobs and returns the process exit status. A
// repeated option overrides its earlier value, and nothing is written until the whole command line
// has been accepted.
int run(int argc, char** argv) {
    km::demo::DemoOptions options;
    options.libraryVersion = 3;
    std::string folder, audition;
    bool install = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            usage();
            return 0;
        }
        const bool takesValue = arg == "--library" || arg == "--per-group" || arg == "--threads" || arg == "--audition";
        // Checked once for the four options that take a value, so each argv[++i] below has an
        // element to read. The next argument is taken as the value even if it begins with a dash.
        if (takesValue && i + 1 >= argc) return refuse(std::string(kTool) + ": " + arg + " needs a value");
        std::uint64_t value = 0;
        if (arg == "--library") {
            const std::string text = argv[++i];
            if (!kmtool::readWhole(text, 2, 3, value)) return refuse(kmtool::badValue(kTool, arg, "2 or 3", text));
            options.libraryVersion = static_cast<int>(value);
        } else if (arg == "--per-group") {
            const std::string text = argv[++i];
            if (!kmtool::readWhole(text, 1, 1000, value))
                return refuse(kmtool::badValue(kTool, arg, "a whole number 1..1000", text));
            options.soundsPerGroup = static_cast<int>(value);
        } else if (arg == "--inventory-counts") {
            // Zero asks for the rulebook's own counts, which is why --per-group starts at 1. Both
            // options set this field, so the later one wins.
            options.soundsPerGroup = 0;
        } else if (arg == "--threads") {
            const std::string text = argv[++i];
            if (!kmtool::readWhole(text, 0, 1000, value))
                return refuse(kmtool::badValue(kTool, arg, "a whole number 0..1000", text));
            options.threads = static_cast<unsigned>(value);
        } else if (arg == "--audition") {
            audition = argv[++i];
        } else if (arg == "--install") {
            install = true;
        } else if (!arg.empty() && arg[0] == '-') {
            // Caught ahead of the folder case, so a mistyped option does not become a folder to
            // write into. A folder whose name starts with a dash can be given as ./-name.
            return refuse(std::string(kTool) + ": unknown option \"" + arg + "\" (--help lists them)");
        } else if (folder.empty()) {
            folder = arg;
        } else {
            return refuse(std::string(kTool) + ": one library folder only, not also \"" + arg + "\"");
        }
    }
    // Each bool turns into 0 or 1, so the sum counts the jobs asked for: a folder together with
    // --install gives 2 and is refused.
    if (int(!folder.empty()) + int(!audition.empty()) + int(install) > 1)
        return refuse(std::string(kTool) + ": give one of a library folder, --audition and --install");
    // The user's library is looked at first, then the system-wide one; if either has content, its
    // path is printed and nothing is written. Otherwise the user folder becomes the target and the
    // code goes on as if it had been typed.
    if (install) {
        for (const std::filesystem::path& library : {km::userLibraryFolder(), km::systemLibraryFolder()}) {
            if (platform::isNonEmptyDirectory(library)) {
                std::printf("Sound library: %s\n", library.string().c_str());
                return 0;
            }
        }
        folder = km::userLibraryFolder().string();
        std::printf("No sound library yet: writing the synthesized demo library into %s\n", folder.c_str());
        // Piped stdout is buffered; flushing shows the line before the work begins, not after it.
        std::fflush(stdout);
    }
    // Has to follow the install branch, which fills in folder; placed earlier, it would refuse
    // --install alone.
    if (folder.empty() && audition.empty())
        return refuse(std::string(kTool) + ": give a library folder or --audition <file.wav> (--help shows how)");

    std::string message;
    if (!audition.empty()) {
        // Said before the sounds are made, not after.
        if (const std::optional<std::string> problem = folderProblem(audition)) {
            std::fprintf(stderr, "km_demo_library: %s: cannot write: %s\n", audition.c_str(), problem->c_str());
            return 1;
        }
        std::vector<km::demo::AuditionCue> cues;
        if (!km::demo::writeAudition(audition, km::rules(), options.libraryVersion, cues, message)) {
            std::fprintf(stderr, "km_demo_library: %s: %s\n", audition.c_str(), message.c_str());
            return 1;
        }
        for (const km::demo::AuditionCue& cue : cues) {
            // Splits the time for display: 65.25 seconds gives 1 minute and 5.25, printed as
            // 1:05.250 because the width of 6 pads with zeros.
            const int minutes = static_cast<int>(cue.seconds / 60.0);
            std::printf("%2d:%06.3f  %-10s  %s\n", minutes, cue.seconds - 60.0 * minutes, cue.category.c_str(),
                        cue.group.c_str());
        }
        std::printf("wrote %s: the first sound of %zu groups of library %d\n", audition.c_str(), cues.size(),
                    options.libraryVersion);
        return 0;
    }

    km::demo::WriteSummary summary;
    if (!km::demo::writeDemoLibrary(folder, km::rules(), options, summary, message)) {
        std::fprintf(stderr, "km_demo_library: %s\n", message.c_str());
        return 1;
    }
    std::printf("wrote %zu sounds (%.1f MB) of demo library %d into %s in %.2f s\n", summary.files,
                static_cast<double>(summary.bytes) / 1e6, options.libraryVersion, folder.c_str(), summary.seconds);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "km_demo_library: %s\n", e.what());
        return 1;
    }
}
