#include "catalog/catalog_cache.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <limits>
#include <system_error>

#include "model/kept_past_exit.h"
#include "model/sha.h"
#include "platform/os/folder_walk.h"
#include "platform/os/job_stop.h"
#include "platform/os/paths.h"

namespace km {

namespace fs = std::filesystem;

namespace {

// A worker waiting for another's load looks at its own stop flag this often.
constexpr auto kStopCheckEvery = std::chrono::milliseconds(20);

// Stand-ins for a size or time that cannot be read.
constexpr std::uint64_t kUnknownSize = std::numeric_limits<std::uint64_t>::max();
constexpr std::int64_t kUnknownTime = std::numeric_limits<std::int64_t>::min();

std::string slashed(std::string text) {
    std::replace(text.begin(), text.end(), '\\', '/');
    return text;
}

// The sum, modulo 2^256, of the files' own digests: the same whatever order the walk meets them in.
struct DigestSum {
    std::array<std::uint64_t, 4> words{};  // little-endian
    std::uint64_t files = 0;

    void add(const std::uint8_t digest[32]) {
        std::uint64_t carry = 0;
        for (std::size_t i = 0; i < words.size(); ++i) {
            std::uint64_t word = 0;
            for (int b = 0; b < 8; ++b) word |= std::uint64_t(digest[8 * i + std::size_t(b)]) << (8 * b);
            const std::uint64_t added = word + carry;
            const std::uint64_t total = words[i] + added;
            carry = (added < word ? 1u : 0u) + (total < added ? 1u : 0u);
            words[i] = total;
        }
        ++files;
    }
};

// A file's digest: its path below the folder, its size and its last-write time.
void addFile(DigestSum& sum, const platform::WalkedFile& file) {
    platform::EntryStatus status;
    std::error_code ignored;
    const bool known = file.status(status, ignored);
    const std::string stamp = "\t" + std::to_string(known ? status.size : kUnknownSize) + "\t" +
                              std::to_string(known ? status.modifiedNs : kUnknownTime);
    Sha256 sha;
    sha256Init(sha);
    sha256Update(sha, file.below().data(), file.below().size());
    sha256Update(sha, stamp.data(), stamp.size());
    std::uint8_t digest[32];
    sha256Final(sha, digest);
    sum.add(digest);
}

KeptPastExit<CatalogCache>& processCacheHeld() {
    static KeptPastExit<CatalogCache> cache;
    return cache;
}

CatalogCache& processCache() { return *processCacheHeld(); }

}  // namespace

std::string libraryFingerprint(const fs::path& folder) {
    DigestSum sum;
    std::error_code ec;
    if (!folder.empty() && fs::is_directory(fs::status(folder, ec))) {
        platform::SkippedEntries skipped;  // a folder that cannot be read adds nothing
        platform::walkFolder(
            folder, [&](const platform::WalkedFile& file) { return addFile(sum, file), true; }, skipped);
    }

    ec.clear();
    fs::path canonical = fs::weakly_canonical(folder, ec);
    if (ec) canonical = folder;
    Sha256 sha;
    sha256Init(sha);
    const std::string head = slashed(platform::pathToUtf8(canonical)) + "\n" + std::to_string(sum.files) + "\n";
    sha256Update(sha, head.data(), head.size());
    for (const std::uint64_t word : sum.words) {
        std::uint8_t bytes[8];
        for (int b = 0; b < 8; ++b) bytes[b] = static_cast<std::uint8_t>(word >> (8 * b));
        sha256Update(sha, bytes, sizeof bytes);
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
        ended(key, nullptr, alias);  // a failed load leaves no trace; the next caller tries again
        throw;
    }
    ended(key, catalog, alias);
    return catalog;
}

void CatalogCache::ended(const std::string& key, const std::shared_ptr<const Catalog>& catalog,
                         const std::string& alias) noexcept {
    {
        const std::lock_guard lock(mutex_);
        loading_.erase(key);
        try {
            if (catalog) {
                catalogs_[key] = catalog;
                if (!alias.empty()) aliases_[alias] = catalog;
            }
        } catch (...) {
            // Out of memory: the catalog is not shared, and the next load of the key builds it again.
        }
        sweep();
    }
    loadEnded_.notify_all();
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

void keepCatalogCachePastExit() { processCacheHeld().keep(); }

}  // namespace km
