/*
 * Runs a callback under each vector ceiling in turn, from narrowest to widest.
 */
#include "support/vector_paths.h"

#include "engine/processor.h"

namespace kmtest {

void forEachVectorPath(const std::function<void(const char* path)>& run) {
    // Restoring in a destructor gives the widest ceiling back even when `run` throws partway.
    struct Restore {
        ~Restore() { km::setVectorCeiling(km::VectorCeiling::Avx512); }
    } restore;
    const std::pair<km::VectorCeiling, const char*> paths[] = {
        {km::VectorCeiling::Sse2, "sse2"}, {km::VectorCeiling::Avx, "avx"}, {km::VectorCeiling::Avx512, "avx512"}};
    for (const auto& [ceiling, name] : paths) {
        km::setVectorCeiling(ceiling);
        run(name);
    }
}

}  // namespace kmtest
