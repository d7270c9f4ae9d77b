#include "catalog/catalog_cache.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <limits>
#include <system_error>
#include <vector>

#include "model/sha.h"
#include "platform/os/folder_walk.h"
#include "platform/os/job_stop.h"
#include "platform/os/paths.h"

namespace km {

namespace fs = std::filesystem;

namespace {

// A worker waiting for another's load looks at its own stop flag this often.
constexpr auto kStopCheckEvery = std::chrono::milliseconds(20);
// Files between two looks at the stop flag.
constexpr std::size_t kFilesPerStopCheck = 256;

// Stand-ins for a size or time that cannot be read.
constexpr std::uint64_t kUnknownSize = std::numeric_limits<std::uint64_t>::max();
constexpr std::int64_t kUnknownTime = std::numeric_limits<std::int64_t>::min();

std::string slashed(std::string text) {
    std::replace(text.begin(), text.end(), '\\', '/');
    return text;
}

std::string fileLine(const fs::path& file, const fs::path& folder) {
    std::error_code ec;
    std::uint64_t size = kUnknownSize;
    if (const std::uintmax_t bytes = fs::file_size(file, ec); !ec) size = bytes;
    ec.clear();
    std::int64_t time = kUnknownTime;
    if (const fs::file_time_type written = fs::last_write_time(file, ec); !ec)
        time = static_cast<std::int64_t>(written.time_since_epoch().count());
    return slashed(platform::pathToUtf8(file.lexically_relative(folder))) + "\t" + std::to_string(size) + "\t" +
           std::to_string(time);
}

CatalogCache& processCache() {
    static CatalogCache cache;
    return cache;
}

}  // namespace

std::string libraryFingerprint(const fs::path& folder) {
    std::vector<std::string> lines;
    std::error_code ec;
    if (!folder.empty() && fs::is_directory(fs::status(folder, ec))) {
        std::vector<std::string> skipped;  // a folder that cannot be read adds nothing
        platform::walkFolder(
            folder,
            [&](const fs::path& file) {
                if ((lines.size() + 1) % kFilesPerStopCheck == 0) platform::throwIfJobStopped();
                lines.push_back(fileLine(file, folder));
                return true;
            },
            skipped);
    }
    std::sort(lines.begin(), lines.end());

    ec.clear();
    fs::path canonical = fs::weakly_canonical(folder, ec);
    if (ec) canonical = folder;
    Sha256 sha;
    sha256Init(sha);
    const std::string head = slashed(platform::pathToUtf8(canonical)) + "\n";
    sha256Update(sha, head.data(), head.size());
    for (const std::string& line : lines) {
        sha256Update(sha, line.data(), line.size());
        sha256Update(sha, "\n", 1);
    }
    std::uint8_t digest[32];
    sha256Final(sha, digest);
    return toHex(digest, sizeof digest);
}

std::shared_ptr<const Catalog> CatalogCache::get(const std::string& key, const CatalogLoader& loader,
                                                 const std::string& alias) {
    std::unique_lock lock(mutex_);
    for (;;) {
        if (const auto found = catalogs_.find(key); found != catalogs_.end()) {
            if (std::shared_ptr<const Catalog> catalog = found->second.lock()) {
                if (!alias.empty()) aliases_[alias] = catalog;
                return catalog;
            }
            catalogs_.erase(found);
        }
        if (loading_.insert(key).second) break;
        // Another caller loads this key; check again when any load ends.
        loadEnded_.wait_for(lock, kStopCheckEvery);
        platform::throwIfJobStopped();
    }

    lock.unlock();
    std::shared_ptr<const Catalog> catalog;
    try {
        catalog = loader();
    } catch (...) {
        catalog = nullptr;  // a failed load leaves no trace; the next caller tries again
    }
    lock.lock();
    loading_.erase(key);
    if (catalog) {
        catalogs_[key] = catalog;
        if (!alias.empty()) aliases_[alias] = catalog;
    }
    sweep();
    lock.unlock();
    loadEnded_.notify_all();
    return catalog;
}

std::shared_ptr<const Catalog> CatalogCache::findByAlias(const std::string& alias) {
    std::lock_guard lock(mutex_);
    const auto found = aliases_.find(alias);
    return found == aliases_.end() ? nullptr : found->second.lock();
}

void CatalogCache::sweep() {
    std::erase_if(catalogs_, [](const auto& slot) { return slot.second.expired(); });
    std::erase_if(aliases_, [](const auto& slot) { return slot.second.expired(); });
}

std::shared_ptr<const Catalog> sharedCatalogCache(const std::string& key, const CatalogLoader& loader,
                                                  const std::string& alias) {
    return processCache().get(key, loader, alias);
}

std::shared_ptr<const Catalog> findSharedCatalog(const std::string& alias) { return processCache().findByAlias(alias); }

}  // namespace km
