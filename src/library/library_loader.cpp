#include "library/library_loader.h"

#include <condition_variable>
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
#include "platform/os/kept_code.h"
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

struct LibraryLoader::Shared {
    explicit Shared(Builder b) : build(std::move(b)), empty(makeEmptyCatalog()) {}

    const Builder build;
    // Handed over when a load fails: made beforehand, so a load that ran out of memory needs none.
    const std::shared_ptr<const Catalog> empty;
    std::atomic<bool> loading{false};
    std::atomic<bool> ready{false};
    std::atomic<bool> stop{false};  // the running load's stop flag
    std::mutex slotLock;  // the hand-over slot; the flags above keep the order
    std::condition_variable ended;  // a load ended (with slotLock)
    std::shared_ptr<const Catalog> pending;
    std::string pendingKey;
    std::string pendingFailure;
};

LibraryLoader::LibraryLoader(Builder build, platform::ThreadStarter start)
    : start_(std::move(start)), shared_(std::make_shared<Shared>(std::move(build))) {}

LibraryLoader::~LibraryLoader() { stopAndJoin(); }

bool LibraryLoader::loading() const { return shared_->loading.load(); }

bool LibraryLoader::busy() const { return shared_->loading.load() || shared_->ready.load(); }

void LibraryLoader::cancel() { shared_->stop.exchange(true); }

void LibraryLoader::requestStop() {
    closed_.exchange(true);
    shared_->stop.exchange(true);
}

void LibraryLoader::stopAndJoin() {
    requestStop();
    if (!thread_.joinable()) return;
    bool ended = false;
    {
        std::unique_lock<std::mutex> hold(shared_->slotLock);
        ended = shared_->ended.wait_for(hold, kCloseWait, [&] { return !shared_->loading.load(); });
    }
    if (ended) {
        thread_.join();
        return;
    }
    // Still in a call that does not return (a network drive or a disk that stopped answering): the
    // worker owns what it uses and ends by itself once the call returns, in code that stays loaded,
    // with the process's rules and catalog cache, which an exit meanwhile leaves to it.
    platform::keepThisCodeLoaded();
    keepRulesPastExit();
    keepCatalogCachePastExit();
    thread_.detach();
}

void LibraryLoader::joinIfDone() {
    if (thread_.joinable() && !shared_->loading.load()) thread_.join();
}

bool LibraryLoader::request(const LibraryLoadJob& job, std::string& message) {
    if (shared_->loading.load() || closed_.load()) return false;
    joinIfDone();
    shared_->stop.exchange(false);  // a cancelled load's flag; no worker runs now
    shared_->loading.exchange(true);
    try {
        thread_ = start_([shared = shared_, job] { run(*shared, job); });
    } catch (const std::exception& e) {
        shared_->loading.exchange(false);  // decision D20: later requests are not dropped for ever
        message = std::string(kLoadFailedText) + e.what();
        return false;
    }
    folder_ = job.libraryFolder;
    return true;
}

void LibraryLoader::run(Shared& shared, const LibraryLoadJob& job) noexcept {
    const platform::JobStopScope stopScope(&shared.stop);
    std::shared_ptr<const Catalog> catalog;
    std::string folderKey;
    std::string failure;
    platform::runJob(
        [&] {
            folderKey = libraryFolderKey(job);
            const std::string contentKey = libraryContentKey(job);
            catalog = sharedCatalogCache(contentKey, [&] { return shared.build(job); }, folderKey);
        },
        [&](std::string_view reason) {
            catalog = nullptr;  // decision D20: the load ends with an empty catalog, never with none
            if (!shared.stop.load()) failure = std::string(kLoadFailedText) + std::string(reason);
        });
    {
        const std::lock_guard<std::mutex> hold(shared.slotLock);
        shared.pending = catalog ? std::move(catalog) : shared.empty;
        shared.pendingKey = std::move(folderKey);
        shared.pendingFailure = std::move(failure);
        shared.ready.exchange(true);
        shared.loading.exchange(false);
    }
    shared.ended.notify_all();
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
    Shared& shared = *shared_;
    if (shared.ready.exchange(false)) {
        // A reload started since the hand-over is not waited for: the user-interface thread never
        // blocks on a load. The catalog at hand is installed now, the newer one at its own hand-over.
        joinIfDone();
        const std::lock_guard<std::mutex> hold(shared.slotLock);
        if (!shared.pending) return std::nullopt;
        HandOver handOver{std::move(shared.pending), std::move(shared.pendingKey), std::move(shared.pendingFailure)};
        shared.pending.reset();
        shared.pendingKey.clear();
        shared.pendingFailure.clear();
        return handOver;
    }
    if (!lookUpShared || installedKey.empty() || shared.loading.load()) return std::nullopt;
    std::shared_ptr<const Catalog> other = findSharedCatalog(installedKey);
    if (!other || other == installed) return std::nullopt;
    return HandOver{std::move(other), installedKey, {}};
}

}  // namespace km
