#include "library/library_loader.h"

#include <exception>
#include <limits>
#include <system_error>
#include <utility>
#include <vector>

#include "catalog/catalog_cache.h"
#include "catalog/catalog_load.h"
#include "catalog/library_version.h"
#include "catalog/sound_measures.h"
#include "library/indexed_sounds.h"
#include "library/library_index.h"
#include "platform/os/file_system.h"
#include "platform/os/job_stop.h"
#include "platform/os/paths.h"
#include "platform/os/standard_folders.h"
#include "platform/os/worker_thread.h"
#include "rules/rulebook.h"

namespace km {

namespace fs = std::filesystem;

namespace {

constexpr auto kSharedLookUpEvery = std::chrono::seconds(1);
constexpr const char* kLoadFailedText = "The library could not be loaded: ";

}  // namespace

LibraryLoadJob libraryLoadJob(const std::string& libraryFolder, bool useLibraries) {
    LibraryLoadJob job;
    job.libraryFolder = libraryFolder;
    job.useLibraries = useLibraries;
    job.indexPath = libraryIndexPath();
    job.mySoundsFolder = mySoundsFolder();
    job.measuresFile = soundMeasuresPath();
    return job;
}

std::string indexStamp(const LibraryLoadJob& job) {
    const fs::path index = platform::pathFromUtf8(job.indexPath);
    if (!job.useLibraries || !platform::isRegularFile(index)) return "-";
    const std::optional<std::int64_t> ticks = fileTimeTicks(index);
    const std::optional<std::uint64_t> size = platform::fileSize(index);
    return std::to_string(size ? *size : std::numeric_limits<std::uint64_t>::max()) + ":" +
           std::to_string(ticks ? *ticks : std::numeric_limits<std::int64_t>::min());
}

std::string libraryContentKey(const LibraryLoadJob& job) {
    const std::string stamp = indexStamp(job);
    const std::string mySounds = libraryFingerprint(platform::pathFromUtf8(job.mySoundsFolder));
    const std::string library = libraryFingerprint(platform::pathFromUtf8(job.libraryFolder));
    return library + "\n" + mySounds + "\n" + stamp;
}

std::string libraryFolderKey(const LibraryLoadJob& job) {
    return job.libraryFolder + "\n" + job.mySoundsFolder + "\n" + (job.useLibraries ? "libs" : "-");
}

std::shared_ptr<const Catalog> buildLibraryCatalog(const LibraryLoadJob& job) {
    std::shared_ptr<Catalog> catalog =
        loadCatalog(platform::pathFromUtf8(job.libraryFolder), rules(), platform::pathFromUtf8(job.mySoundsFolder),
                    job.measuresFile, job.threads);
    std::vector<IndexEntry> entries;
    if (job.useLibraries && readLibraryIndex(platform::pathFromUtf8(job.indexPath), entries, &catalog->warnings)) {
        platform::throwIfJobStopped();
        addIndexedSounds(*catalog, entries, rulesForCatalog(*catalog), kIndexedMinConfidence, kIndexedMostPerCategory,
                         kIndexedMostSeconds);
    }
    platform::throwIfJobStopped();
    catalog->releasePcm();
    return catalog;
}

std::shared_ptr<const Catalog> makeEmptyCatalog() { return std::make_shared<const Catalog>(); }

LibraryLoader::LibraryLoader(Builder build, platform::ThreadStarter start)
    : build_(std::move(build)), start_(std::move(start)), empty_(makeEmptyCatalog()) {}

LibraryLoader::~LibraryLoader() { stopAndJoin(); }

void LibraryLoader::stopAndJoin() {
    requestStop();
    if (thread_.joinable()) thread_.join();
}

void LibraryLoader::joinIfDone() {
    if (thread_.joinable() && !loading_.load()) thread_.join();
}

bool LibraryLoader::request(const LibraryLoadJob& job, std::string& message) {
    if (loading_.load() || closed_.load()) return false;
    joinIfDone();
    stop_.exchange(false);  // a cancelled load's flag; no worker runs now
    loading_.exchange(true);
    try {
        thread_ = start_([this, job] { run(job); });
    } catch (const std::exception& e) {
        loading_.exchange(false);  // decision D20: later requests are not dropped for ever
        message = std::string(kLoadFailedText) + e.what();
        return false;
    }
    folder_ = job.libraryFolder;
    return true;
}

void LibraryLoader::run(const LibraryLoadJob& job) noexcept {
    const platform::JobStopScope stopScope(&stop_);
    std::shared_ptr<const Catalog> catalog;
    std::string folderKey;
    std::string failure;
    platform::runJob(
        [&] {
            folderKey = libraryFolderKey(job);
            const std::string contentKey = libraryContentKey(job);
            catalog = sharedCatalogCache(contentKey, [&] { return build_(job); }, folderKey);
        },
        [&](std::string_view reason) {
            catalog = nullptr;  // decision D20: the load ends with an empty catalog, never with none
            if (!stop_.load()) failure = std::string(kLoadFailedText) + std::string(reason);
        });
    {
        const std::lock_guard<std::mutex> hold(slotLock_);
        pending_ = catalog ? std::move(catalog) : empty_;
        pendingKey_ = std::move(folderKey);
        pendingFailure_ = std::move(failure);
    }
    ready_.exchange(true);
    loading_.exchange(false);
}

std::optional<LibraryLoader::HandOver> LibraryLoader::take(const std::string& installedKey,
                                                           const std::shared_ptr<const Catalog>& installed) {
    const auto now = std::chrono::steady_clock::now();
    const bool lookUp = now - lastLookUp_ >= kSharedLookUpEvery;
    if (lookUp) lastLookUp_ = now;
    return take(installedKey, installed, lookUp);
}

std::optional<LibraryLoader::HandOver> LibraryLoader::take(const std::string& installedKey,
                                                           const std::shared_ptr<const Catalog>& installed,
                                                           bool lookUpShared) {
    if (ready_.exchange(false)) {
        // A reload started since the hand-over is not waited for: the user-interface thread never
        // blocks on a load. The catalog at hand is installed now, the newer one at its own hand-over.
        joinIfDone();
        const std::lock_guard<std::mutex> hold(slotLock_);
        if (!pending_) return std::nullopt;
        HandOver handOver{std::move(pending_), std::move(pendingKey_), std::move(pendingFailure_)};
        pending_.reset();
        pendingKey_.clear();
        pendingFailure_.clear();
        return handOver;
    }
    if (!lookUpShared || installedKey.empty() || loading_.load()) return std::nullopt;
    std::shared_ptr<const Catalog> shared = findSharedCatalog(installedKey);
    if (!shared || shared == installed) return std::nullopt;
    return HandOver{std::move(shared), installedKey, {}};
}

}  // namespace km
