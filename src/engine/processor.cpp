/*
 * Lets a vector path run only when both the processor, tested once, and the current ceiling permit
 * it; on x86 the ceiling is read on each query, so a change affects later ones.
 */
#include "engine/processor.h"

#include <atomic>

namespace km {

namespace {

std::atomic<VectorCeiling> ceilingInUse{VectorCeiling::Avx512};

// Rests on VectorCeiling listing its levels from narrowest to widest.
bool allowed(VectorCeiling level) { return ceilingInUse.load(std::memory_order_relaxed) >= level; }

}  // namespace

bool processorHasAvx() {
#if defined(__x86_64__) || defined(__i386__)
    static const bool has = __builtin_cpu_supports("avx");
    return has && allowed(VectorCeiling::Avx);
#else
    return false;
#endif
}

bool processorHasAvx512() {
#if defined(__x86_64__) || defined(__i386__)
    static const bool has = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl");
    return has && allowed(VectorCeiling::Avx512);
#else
    return false;
#endif
}

void setVectorCeiling(VectorCeiling ceiling) { ceilingInUse.store(ceiling, std::memory_order_relaxed); }

}  // namespace km
