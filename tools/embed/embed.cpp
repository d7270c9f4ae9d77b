// Turns a file into a C++ source holding its bytes, so that data the program needs at run time
// (the rulebook, network weights, fonts) is compiled in and never read from the source tree.
// Usage: km_embed_tool <input> <output.cpp> <symbol>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <input> <output.cpp> <symbol>\n", argv[0]);
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "km_embed_tool: cannot open %s\n", argv[1]);
        return 1;
    }
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string symbol = argv[3];
    const std::string tmp = std::string(argv[2]) + ".tmp";
    std::FILE* out = std::fopen(tmp.c_str(), "wb");
    if (!out) {
        std::fprintf(stderr, "km_embed_tool: cannot write %s\n", tmp.c_str());
        return 1;
    }
    // The file's name only: a path would differ between checkouts and defeat the compiler cache.
    std::fprintf(out, "// Generated from %s; do not edit.\n#include <cstddef>\n",
                 std::filesystem::path(argv[1]).filename().c_str());
    std::fprintf(out, "namespace km::embedded {\n");
    // One extra zero byte keeps the array non-empty; the size below is the file's own length.
    std::fprintf(out, "extern const unsigned char %s[] = {\n", symbol.c_str());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        std::fprintf(out, "%u,", bytes[i]);
        if (i % 32 == 31) std::fputc('\n', out);
    }
    std::fprintf(out, "0};\nextern const std::size_t %sSize = %zu;\n}\n", symbol.c_str(), bytes.size());
    const bool ok = std::fflush(out) == 0 && !std::ferror(out);
    if (std::fclose(out) != 0 || !ok || std::rename(tmp.c_str(), argv[2]) != 0) {
        std::remove(tmp.c_str());
        std::fprintf(stderr, "km_embed_tool: failed writing %s\n", argv[2]);
        return 1;
    }
    return 0;
}
