// One number that stands for many results of the deterministic math, so that two builds of it
// (different optimisation levels, different machines) can be compared.
#pragma once

#include <cstdint>

namespace km::test {

struct DetMathFunctions {
    double (*exp)(double);
    double (*log)(double);
    double (*sin)(double);
    double (*cos)(double);
    double (*pow)(double, double);
};

// Digest of the given functions over a fixed sample of arguments from every range they handle.
std::uint64_t detMathDigest(const DetMathFunctions& fns);

// The same digest over a copy of the functions built without optimisation.
std::uint64_t detMathDigestUnoptimised();

}  // namespace km::test
