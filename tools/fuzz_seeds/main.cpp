// Rewrites the committed seed corpus of the fuzz targets: km_fuzz_seeds_write tools/fuzz/corpus
#include <iostream>
#include <string>

#include "fuzz_seeds/fuzz_seeds.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: km_fuzz_seeds_write <corpus folder>\n";
        return 2;
    }
    std::string message;
    if (!kmtools::writeFuzzSeeds(argv[1], message)) {
        std::cerr << "km_fuzz_seeds_write: " << message << "\n";
        return 1;
    }
    return 0;
}
