// Runs a check once on every vector path the engine has (plain SSE2, AVX, AVX-512), each as far
// as this processor allows, and gives the widest back afterwards.
#pragma once

#include <functional>

namespace kmtest {

// `run` gets a short name of the path ("sse2", "avx", "avx512") for its messages.
void forEachVectorPath(const std::function<void(const char* path)>& run);

}  // namespace kmtest
