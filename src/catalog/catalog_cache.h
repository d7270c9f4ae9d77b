// The process-wide cache of loaded catalogs that every plug-in instance of a host shares. A key
// describes the folders' state on disk (their fingerprints); an alias key lets an instance find
// the catalog another instance loaded for the same folders after they changed. Catalogs are held
// weakly: one lives while some instance or render state holds it.
#pragma once

#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "catalog/catalog.h"

namespace km {

using CatalogLoader = std::function<std::shared_ptr<const Catalog>()>;

// SHA-256 (hex) over the folder's canonical path, the number of files under it and the sum of their
// own digests (each of its path below the folder, size and modification time). The sum is the same
// in any order, so nothing is kept a file while the folder is walked; no file is read. Fails only by
// a job stop (job_stop.h), which the walk asks at every entry.
std::string libraryFingerprint(const std::filesystem::path& folder);

class CatalogCache {
public:
    // The live catalog of `key`, or the one `loader` makes; at most one loader per key runs at a
    // time in the whole cache and the others wait for it. Null when the loader returned nothing;
    // what it throws comes out here once the key is free again. Either way a waiter then runs the
    // loader itself. A waiter whose job is stopped (job_stop.h) ends its wait with JobStopped.
    std::shared_ptr<const Catalog> get(const std::string& key, const CatalogLoader& loader, const std::string& alias);
    // The live catalog last handed out for `alias`, or null.
    std::shared_ptr<const Catalog> findByAlias(const std::string& alias);

private:
    // A load of `key` ended with `catalog` (null: failed): the waiters may go on.
    void ended(const std::string& key, const std::shared_ptr<const Catalog>& catalog, const std::string& alias) noexcept;
    void sweep();  // lock held

    std::mutex mutex_;
    std::condition_variable loadEnded_;
    std::map<std::string, std::weak_ptr<const Catalog>> catalogs_;
    std::set<std::string> loading_;
    std::map<std::string, std::weak_ptr<const Catalog>> aliases_;
};

// The cache every instance of this process shares.
std::shared_ptr<const Catalog> sharedCatalogCache(const std::string& key, const CatalogLoader& loader,
                                                  const std::string& alias);
std::shared_ptr<const Catalog> findSharedCatalog(const std::string& alias);
// A load left running may still end in the cache while the process exits: it is not freed then.
void keepCatalogCachePastExit();

}  // namespace km
