/*
 * Gives each catalog a PCM store and a serial, counted atomically from 1 so concurrent
 * constructions get different numbers.
 */
#include "catalog/catalog.h"

#include <atomic>

#include "catalog/sample_store.h"

namespace km {

namespace {

std::uint64_t nextCatalogSerial() {
    static std::atomic<std::uint64_t> last{0};
    return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

}  // namespace

Catalog::Catalog() : pcm_store(makePcmStore()), serial_(nextCatalogSerial()) {}

}  // namespace km
