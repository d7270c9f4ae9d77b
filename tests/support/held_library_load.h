// A library load that stays under way until the test lets it end: another loader of the same
// content holds the process-wide catalog cache, so the instrument's load waits there (header
// only: it needs the instrument).
#pragma once

#include <future>
#include <string>
#include <thread>

#include "catalog/catalog_cache.h"
#include "library/library_loader.h"
#include "plugin/kestomar.h"

namespace kmtest {

class HeldLibraryLoad {
public:
    // Starts the instrument's load of `folder` and returns while it waits.
    HeldLibraryLoad(Kestomar& plugin, const std::string& folder) {
        const km::LibraryLoadJob job = km::libraryLoadJob(folder, plugin.useLibraries);
        holder_ = std::thread([this, job] {
            km::sharedCatalogCache(
                km::libraryContentKey(job),
                [this] {
                    entered_.set_value();
                    release_.get_future().wait();
                    return km::makeEmptyCatalog();
                },
                km::libraryFolderKey(job));
        });
        entered_.get_future().wait();
        plugin.LoadLibraryAsync(folder);
    }
    // Lets the load end with an empty catalog.
    ~HeldLibraryLoad() { release(); }
    void release() {
        if (!holder_.joinable()) return;
        release_.set_value();
        holder_.join();
    }

private:
    std::promise<void> entered_;
    std::promise<void> release_;
    std::thread holder_;
};

}  // namespace kmtest
