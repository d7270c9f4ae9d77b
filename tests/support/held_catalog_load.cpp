/*
 * Blocks a cache load inside its own loader callback, on a condition variable, until release()
 * sets the flag or the wait times out.
 */
#include "support/held_catalog_load.h"

#include <chrono>
#include <memory>

#include "catalog/catalog_cache.h"

namespace kmtest {

HeldCatalogLoad::HeldCatalogLoad(std::string contentKey) {
    thread_ = std::thread([this, key = std::move(contentKey)] {
        km::sharedCatalogCache(
            key,
            [this]() -> std::shared_ptr<const km::Catalog> {
                std::unique_lock lock(mutex_);
                started_ = true;
                changed_.notify_all();
                // Waiting gives up mutex_, which lets the constructor and release() take it.
                changed_.wait_for(lock, std::chrono::minutes(1), [this] { return released_; });
                return nullptr;  // the waiters run their own load afterwards
            },
            "");
        ended_.store(true);
    });
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return started_; });
}

HeldCatalogLoad::~HeldCatalogLoad() {
    // Without this first, join() would sit out the rest of the minute.
    release();
    thread_.join();
}

void HeldCatalogLoad::release() {
    const std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
}

}  // namespace kmtest
