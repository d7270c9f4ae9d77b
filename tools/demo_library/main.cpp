// km_demo_library: writes the synthesized demo sound library, or one audition WAV of it.
//
//   km_demo_library <library folder> [--library 2|3] [--per-group N | --inventory-counts] [--threads N]
//   km_demo_library --audition <file.wav> [--library 2|3]

#include "demo_library/demo_library.h"
#include "rules/rulebook.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

namespace {

void usage() {
    std::fprintf(stderr,
                 "usage: km_demo_library <library folder> [--library 2|3] [--per-group N | --inventory-counts] "
                 "[--threads N]\n"
                 "       km_demo_library --audition <file.wav> [--library 2|3]\n"
                 "Writes the synthesized demo sound library into an empty or missing folder: two sounds per\n"
                 "sample group (--per-group N for more, --inventory-counts for as many as the rulebook lists).\n"
                 "--audition writes one WAV with the first sound of every group, one after another.\n");
}

bool readCount(const char* text, int& out) {
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (!end || *end != '\0' || v < 0 || v > 1000) return false;
    out = static_cast<int>(v);
    return true;
}

int run(int argc, char** argv) {
    km::demo::DemoOptions options;
    std::string folder, audition;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        int value = 0;
        if (arg == "--library" && hasValue && readCount(argv[i + 1], value) && (value == 2 || value == 3)) {
            options.libraryVersion = value;
            ++i;
        } else if (arg == "--per-group" && hasValue && readCount(argv[i + 1], value) && value > 0) {
            options.soundsPerGroup = value;
            ++i;
        } else if (arg == "--inventory-counts") {
            options.soundsPerGroup = 0;
        } else if (arg == "--threads" && hasValue && readCount(argv[i + 1], value)) {
            options.threads = static_cast<unsigned>(value);
            ++i;
        } else if (arg == "--audition" && hasValue) {
            audition = argv[++i];
        } else if (!arg.empty() && arg[0] != '-' && folder.empty()) {
            folder = arg;
        } else {
            usage();
            return 2;
        }
    }
    if (folder.empty() == audition.empty()) {
        usage();
        return 2;
    }

    std::string message;
    if (!audition.empty()) {
        std::vector<km::demo::AuditionCue> cues;
        if (!km::demo::writeAudition(audition, km::rules(), options.libraryVersion, cues, message)) {
            std::fprintf(stderr, "km_demo_library: %s\n", message.c_str());
            return 1;
        }
        for (const km::demo::AuditionCue& cue : cues) {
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
