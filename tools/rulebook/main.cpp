// Writes the rulebook text to the file named on the command line (resources/rules.json).
// Usage: km_rulebook_gen <output.json>
#include <cstdio>
#include <exception>
#include <string>

#include "rulebook_text.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output.json>\n", argv[0]);
        return 2;
    }
    std::string text;
    try {
        text = km::rulebook::rulebookText();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "km_rulebook_gen: %s\n", e.what());
        return 1;
    }
    // Written beside the target and renamed over it, so a failed run leaves the old file.
    const std::string target = argv[1];
    const std::string tmp = target + ".tmp";
    std::FILE* out = std::fopen(tmp.c_str(), "wb");
    if (!out) {
        std::fprintf(stderr, "km_rulebook_gen: cannot write %s\n", tmp.c_str());
        return 1;
    }
    const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size() && std::fflush(out) == 0;
    if (std::fclose(out) != 0 || !written || std::rename(tmp.c_str(), target.c_str()) != 0) {
        std::remove(tmp.c_str());
        std::fprintf(stderr, "km_rulebook_gen: failed writing %s\n", target.c_str());
        return 1;
    }
    std::printf("km_rulebook_gen: wrote %s (%zu bytes)\n", target.c_str(), text.size());
    return 0;
}
