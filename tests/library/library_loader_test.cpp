// Loading the library in the background: the two keys, sharing one catalog between instances,
// dropped requests, a failed build, a refused thread, a close that leaves a blocked load behind (and
// the exit of its process), and another instance's reload seen by the tick.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>

#include "library/indexed_sounds.h"
#include "library/library_index.h"
#include "library/library_loader.h"
#include "library/library_status.h"
#include "catalog/sound_measures.h"
#include "platform/os/job_stop.h"
#include "platform/os/standard_folders.h"
#include "rules/rulebook.h"
#include "engine/allocation_counter.h"
#include "support/files.h"
#include "support/held_catalog_load.h"
#include "support/sound_library.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

std::string firstKickGroup() {
    for (const std::string& group : km::rules().allGroups()) {
        if (km::rules().categoryOfGroup(group) == "KICK") return group;
    }
    return "none";
}

// A library sound of the first kick group.
void writeLibraryKick(const fs::path& library, int number) {
    const std::string group = firstKickGroup();
    kmtest::writeOneShot(library, group + "/" + group + "_" + std::to_string(number) + ".wav",
                         static_cast<std::uint64_t>(number));
}

struct LoaderFolders {
    kmtest::TempDir dir{"km-loader"};
    km::LibraryLoadJob job;
    LoaderFolders() {
        writeLibraryKick(dir / "Library", 1);
        writeLibraryKick(dir / "Library", 2);
        fs::create_directories(dir / "My Sounds");
        job.libraryFolder = (dir / "Library").string();
        job.mySoundsFolder = (dir / "My Sounds").string();
        job.indexPath = (dir / "app" / "library-index.json").string();
        job.measuresFile = dir / "app" / "sound-measures.bin";
    }
};

// A kick outside the library, indexed with confidence enough to join the catalog; nothing when
// the index cannot be written.
km::IndexEntry writeIndexedKick(const LoaderFolders& f) {
    const fs::path outside = kmtest::writeOneShot(f.dir / "Samples", "Kick 9.wav", 9);
    km::IndexEntry e;
    e.path = outside.string();
    e.size = fs::file_size(outside);
    e.mtime = km::indexFileTime(outside);
    e.ok = true;
    e.category = "KICK";
    e.group = firstKickGroup();
    e.confidence = 90;
    e.length_ms = 30.0f;
    if (!km::writeLibraryIndex(f.job.indexPath, {e})) return {};
    return e;
}

// The tick's install step until a hand-over comes, or none after a few seconds.
std::optional<km::LibraryLoader::HandOver> awaitHandOver(km::LibraryLoader& loader) {
    for (int i = 0; i < 2000; ++i) {
        if (auto handed = loader.take("", nullptr, false)) return handed;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return std::nullopt;
}

TEST(LibraryLoader, KeysFollowTheSwitchAndTheIndexFile) {
    LoaderFolders f;
    f.job.useLibraries = false;
    EXPECT_EQ(km::indexStamp(f.job), "-");
    EXPECT_EQ(km::libraryFolderKey(f.job), f.job.libraryFolder + "\n" + f.job.mySoundsFolder + "\n-");
    const std::string off = km::libraryContentKey(f.job);
    ASSERT_TRUE(km::writeLibraryIndex(f.job.indexPath, {}));
    EXPECT_EQ(km::libraryContentKey(f.job), off);  // never read while the switch is off

    f.job.useLibraries = true;
    EXPECT_TRUE(km::libraryFolderKey(f.job).ends_with("\nlibs"));
    const std::string stamp = std::to_string(fs::file_size(f.job.indexPath)) + ":" +
                              std::to_string(*km::fileTimeTicks(f.job.indexPath));
    EXPECT_EQ(km::indexStamp(f.job), stamp);
    EXPECT_TRUE(km::libraryContentKey(f.job).ends_with("\n" + stamp));
    EXPECT_EQ(std::count(off.begin(), off.end(), '\n'), 2);
}

TEST(LibraryLoader, TwoInstancesShareOneCatalogObject) {
    LoaderFolders f;
    std::atomic<int> builds{0};
    const auto counting = [&](const km::LibraryLoadJob& job) {
        ++builds;
        return km::buildLibraryCatalog(job);
    };
    km::LibraryLoader first(counting);
    km::LibraryLoader second(counting);
    std::string message;
    ASSERT_TRUE(first.request(f.job, message));
    const auto one = awaitHandOver(first);
    ASSERT_TRUE(one && one->catalog);
    EXPECT_EQ(one->catalog->entries.size(), 2u);
    EXPECT_EQ(one->folderKey, km::libraryFolderKey(f.job));
    ASSERT_TRUE(second.request(f.job, message));
    const auto two = awaitHandOver(second);
    ASSERT_TRUE(two);
    EXPECT_EQ(two->catalog.get(), one->catalog.get());
    EXPECT_EQ(builds.load(), 1);
    EXPECT_FALSE(first.loading());
}

TEST(LibraryLoader, RequestWhileLoadingIsDropped) {
    LoaderFolders f;
    std::mutex lock;
    std::condition_variable changed;
    bool release = false;
    km::LibraryLoader loader([&](const km::LibraryLoadJob&) {
        std::unique_lock<std::mutex> hold(lock);
        changed.wait(hold, [&] { return release; });
        return km::makeEmptyCatalog();
    });
    std::string message;
    ASSERT_TRUE(loader.request(f.job, message));
    EXPECT_TRUE(loader.loading());
    km::LibraryLoadJob other = f.job;
    other.libraryFolder = (f.dir / "Other").string();
    EXPECT_FALSE(loader.request(other, message));
    EXPECT_TRUE(message.empty());
    EXPECT_EQ(loader.libraryFolder(), f.job.libraryFolder);
    EXPECT_EQ(km::libraryStatusText(nullptr, loader.loading()), "Loading library...");
    {
        const std::lock_guard<std::mutex> hold(lock);
        release = true;
    }
    changed.notify_all();
    ASSERT_TRUE(awaitHandOver(loader));
    EXPECT_FALSE(loader.loading());
}

// A build that throws, running out of memory included, hands over an empty catalog and the status
// line's word on why.
TEST(LibraryLoader, FailedBuildHandsOverAnEmptyCatalog) {
    LoaderFolders f;
    f.job.libraryFolder = (f.dir / "Failing").string();  // a content key no other test loads
    const struct {
        std::function<void()> fail;
        std::string failure;
    } cases[] = {
        {[] { throw std::runtime_error("disk on fire"); }, "The library could not be loaded: disk on fire"},
        {[] { throw std::bad_alloc(); }, "The library could not be loaded: out of memory"},
    };
    for (const auto& c : cases) {
        km::LibraryLoader loader([&](const km::LibraryLoadJob&) -> std::shared_ptr<const km::Catalog> {
            c.fail();
            return nullptr;
        });
        std::string message;
        ASSERT_TRUE(loader.request(f.job, message));
        const auto handed = awaitHandOver(loader);
        ASSERT_TRUE(handed && handed->catalog);
        EXPECT_TRUE(handed->catalog->entries.empty());
        EXPECT_EQ(handed->catalog->library_version, 2);
        EXPECT_EQ(km::libraryStatusText(handed->catalog.get(), false), "No sounds found in this folder");
        EXPECT_EQ(handed->failure, c.failure);
    }
}

// Decision D63: running out of memory anywhere on the worker (the fingerprints, the cache, the walk,
// the scan) ends that load with an empty catalog, told when memory allows, and never the process; the
// worker's allocations fail from the nth on, once or for good.
TEST(LibraryLoader, RunningOutOfMemoryOnTheWorkerEndsTheLoadWithItsWord) {
    LoaderFolders f;
    int told = 0;
    for (const std::uint64_t nth : {1, 2, 3, 5, 8, 13, 21, 34, 55, 89, 144, 233, 377, 610, 987, 1597, 2584, 4181}) {
        for (const bool once : {true, false}) {
            SCOPED_TRACE("allocation " + std::to_string(nth) + (once ? " fails" : " and all after fail"));
            bool hit = false;
            std::optional<km::LibraryLoader::HandOver> handed;
            {
                km::LibraryLoader loader(km::buildLibraryCatalog, [&](std::function<void()> body) {
                    return std::thread([body = std::move(body), nth, once, &hit] {
                        const kmtest::AllocationFailure failing(nth, once);
                        body();
                        hit = failing.hit();
                    });
                });
                std::string message;
                ASSERT_TRUE(loader.request(f.job, message));
                handed = awaitHandOver(loader);
            }
            ASSERT_TRUE(handed && handed->catalog);
            if (!hit) {
                EXPECT_EQ(handed->catalog->entries.size(), 2u);
            }
            if (handed->failure.empty()) continue;
            EXPECT_EQ(handed->failure, "The library could not be loaded: out of memory");
            EXPECT_TRUE(handed->catalog->entries.empty());
            ++told;
        }
    }
    EXPECT_GT(told, 0);
}

TEST(LibraryLoader, ThreadThatCannotStartLowersTheBusyFlag) {
    LoaderFolders f;
    int attempts = 0;
    km::LibraryLoader loader(km::buildLibraryCatalog, [&](std::function<void()> body) {
        if (++attempts == 1) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        return std::thread(std::move(body));
    });
    std::string message;
    EXPECT_FALSE(loader.request(f.job, message));
    EXPECT_FALSE(loader.loading());
    EXPECT_NE(message.find("could not be loaded"), std::string::npos);
    EXPECT_EQ(loader.libraryFolder(), "");
    EXPECT_TRUE(loader.request(f.job, message));  // the next request is not dropped
    EXPECT_TRUE(awaitHandOver(loader));
}

// A load waiting behind another's load of the same folders, or reading a library, ends at once
// when stopped (the instrument closes): it hands over an empty catalog and takes no new request.
TEST(LibraryLoader, AStopEndsALoadAtOnce) {
    LoaderFolders f;
    kmtest::HeldCatalogLoad held(km::libraryContentKey(f.job));
    km::LibraryLoader loader;
    std::string message;
    ASSERT_TRUE(loader.request(f.job, message));
    loader.stopAndJoin();
    EXPECT_TRUE(held.holding()) << "the load ended without waiting for the other";
    const auto handOver = loader.take("", nullptr, false);
    ASSERT_TRUE(handOver);
    EXPECT_TRUE(handOver->catalog->entries.empty());
    EXPECT_EQ(handOver->failure, "") << "a stop is no failure to tell";
    EXPECT_FALSE(loader.request(f.job, message));

    // A job stop inside the build: reading the library ends with JobStopped.
    std::atomic<bool> stop{true};
    const platform::JobStopScope scope(&stop);
    EXPECT_THROW(km::buildLibraryCatalog(f.job), platform::JobStopped);
}

// Decision D63: a close never waits on a file system that stopped answering. The build here waits,
// deaf to the stop flag, until the test lets it go, as a load blocked in the kernel on a network
// drive whose server stopped does. The loader is destroyed meanwhile (on a thread of its own, so
// that a close that waits fails the test rather than hanging it); the load, let go afterwards,
// ends by itself on its own state and touches nothing of the freed loader (the sanitizer build
// would see it).
TEST(LibraryLoader, ACloseNeverWaitsForALoadBlockedInTheSystem) {
    LoaderFolders f;
    f.job.libraryFolder = (f.dir / "Stalled").string();  // a content key no other test loads
    struct Blocked {
        std::mutex lock;
        std::condition_variable changed;
        bool entered = false;
        bool released = false;
    };
    const auto blocked = std::make_shared<Blocked>();
    auto loader = std::make_unique<km::LibraryLoader>([blocked](const km::LibraryLoadJob&) {
        std::unique_lock<std::mutex> hold(blocked->lock);
        blocked->entered = true;
        blocked->changed.notify_all();
        blocked->changed.wait(hold, [&] { return blocked->released; });
        return km::makeEmptyCatalog();
    });
    std::string message;
    ASSERT_TRUE(loader->request(f.job, message));
    {
        std::unique_lock<std::mutex> hold(blocked->lock);
        ASSERT_TRUE(blocked->changed.wait_for(hold, std::chrono::seconds(30), [&] { return blocked->entered; }));
    }

    std::mutex lock;
    std::condition_variable changed;
    bool closed = false;
    std::thread closer([&] {
        loader.reset();
        const std::lock_guard<std::mutex> hold(lock);
        closed = true;
        changed.notify_all();
    });
    bool closedWhileBlocked = false;
    {
        std::unique_lock<std::mutex> hold(lock);
        closedWhileBlocked = changed.wait_for(hold, std::chrono::seconds(20), [&] { return closed; });
    }
    {
        const std::lock_guard<std::mutex> hold(blocked->lock);
        blocked->released = true;
        blocked->changed.notify_all();
    }
    closer.join();
    EXPECT_TRUE(closedWhileBlocked) << "the close waited for a load blocked in the system";

    // The load let go ends by itself, and its state with it (the build is the last holder of `blocked`).
    for (int i = 0; i < 6000 && blocked.use_count() > 1; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(blocked.use_count(), 1) << "the load left behind never ended";
}

// A load that a close left behind, let go only in the last step of its process's exit, once
// every static object of the program has been destroyed. Never freed: it outlives them all.
struct LateLoad {
    std::mutex lock;
    std::condition_variable changed;
    bool entered = false;
    bool released = false;
    bool ended = false;
    fs::path folders;  // removed once the load ended: the exit leaves no destructor to do it
};
LateLoad* lateLoad = nullptr;

// Runs after the exit's destructors, with the sanitizer's runtime still there to see what the
// load then touches; the main thread waits for the load's end (a failed exit when it never comes).
__attribute__((destructor)) void releaseLateLoad() {
    if (lateLoad == nullptr) return;
    std::unique_lock<std::mutex> hold(lateLoad->lock);
    lateLoad->released = true;
    lateLoad->changed.notify_all();
    const bool ended = lateLoad->changed.wait_for(hold, std::chrono::seconds(20), [] { return lateLoad->ended; });
    std::error_code ignored;
    fs::remove_all(lateLoad->folders, ignored);
    if (!ended) std::_Exit(3);
}

// The other half of a close that never waits: a load still running when the process ends (the
// program quit during its first load, and a blocked call returns as it exits) uses nothing that
// the exit frees. Past its block it builds a whole catalog, deaf to the stop flag as the stretch
// between two of its checks is, while the exit's destructors have run; in a child process, where
// the sanitizer build reports any use of freed memory as a failed exit.
TEST(LibraryLoader, ALoadLeftRunningUsesNothingTheExitFrees) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            auto* f = new LoaderFolders;  // the exit runs no destructor of the test's own
            if (writeIndexedKick(*f).path.empty()) std::exit(4);
            kmtest::writeOneShot(f->job.mySoundsFolder, "Kick_House_Deep_1.wav", 7);
            // Every static object a load uses made beforehand, as by the program's loads before:
            // the exit destroys them.
            km::LibraryLoadJob warm = f->job;
            warm.measuresFile.clear();
            if (km::buildLibraryCatalog(warm)->entries.size() != 4) std::exit(5);
            lateLoad = new LateLoad;
            lateLoad->folders = f->dir.path();
            // Ends when the loader's state goes, after the worker's last step.
            struct Ended {
                ~Ended() {
                    const std::lock_guard<std::mutex> hold(lateLoad->lock);
                    lateLoad->ended = true;
                    lateLoad->changed.notify_all();
                }
            };
            auto loader = std::make_unique<km::LibraryLoader>([ended = std::make_shared<Ended>()](
                                                                  const km::LibraryLoadJob& job) {
                {
                    std::unique_lock<std::mutex> hold(lateLoad->lock);
                    lateLoad->entered = true;
                    lateLoad->changed.notify_all();
                    lateLoad->changed.wait(hold, [] { return lateLoad->released; });
                }
                const platform::JobStopScope deaf(nullptr);
                km::libraryContentKey(job);  // the walks before the build, a stalled one woken late
                return km::buildLibraryCatalog(job);
            });
            std::string message;
            if (!loader->request(f->job, message)) std::exit(1);
            {
                std::unique_lock<std::mutex> hold(lateLoad->lock);
                if (!lateLoad->changed.wait_for(hold, std::chrono::seconds(30), [] { return lateLoad->entered; }))
                    std::exit(2);
            }
            loader.reset();  // left running after the close's wait
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(LibraryLoader, AnotherInstancesReloadIsPickedUp) {
    LoaderFolders f;
    km::LibraryLoader mine;
    km::LibraryLoader theirs;
    std::string message;
    ASSERT_TRUE(mine.request(f.job, message));
    const auto installed = awaitHandOver(mine);
    ASSERT_TRUE(installed);
    EXPECT_FALSE(mine.take(installed->folderKey, installed->catalog, true));  // nothing newer yet

    writeLibraryKick(f.dir / "Library", 3);
    ASSERT_TRUE(theirs.request(f.job, message));
    const auto reloaded = awaitHandOver(theirs);
    ASSERT_TRUE(reloaded);
    EXPECT_EQ(reloaded->catalog->entries.size(), 3u);
    const auto picked = mine.take(installed->folderKey, installed->catalog, true);
    ASSERT_TRUE(picked);
    EXPECT_EQ(picked->catalog.get(), reloaded->catalog.get());
    EXPECT_EQ(picked->folderKey, installed->folderKey);
}

TEST(LibraryLoader, IndexedOneShotsJoinWhenTheSwitchIsOn) {
    LoaderFolders f;
    const km::IndexEntry e = writeIndexedKick(f);
    ASSERT_FALSE(e.path.empty());

    f.job.useLibraries = false;
    const auto without = km::buildLibraryCatalog(f.job);
    EXPECT_EQ(without->entries.size(), 2u);
    f.job.useLibraries = true;
    const auto with = km::buildLibraryCatalog(f.job);
    ASSERT_EQ(with->entries.size(), 3u);
    EXPECT_EQ(with->entries[2].id, km::indexedSoundId(e));
    EXPECT_EQ(km::libraryStatusText(with.get(), false), "2 sounds + 1 yours");
}

}  // namespace

namespace {

TEST(LibraryLoader, RequestJobTakesTheStandardPlaces) {
    const km::LibraryLoadJob job = km::libraryLoadJob("/music/Library", false);
    EXPECT_EQ(job.libraryFolder, "/music/Library");
    EXPECT_FALSE(job.useLibraries);
    EXPECT_EQ(job.indexPath, km::libraryIndexPath());
    EXPECT_EQ(job.mySoundsFolder, km::mySoundsFolder());
    EXPECT_EQ(job.measuresFile, km::soundMeasuresPath());
    EXPECT_EQ(fs::path(job.indexPath).parent_path(), job.measuresFile.parent_path());
}

}  // namespace

namespace {

TEST(LibraryLoader, ReloadDuringTheHandOverNeverBlocksTheInstall) {
    LoaderFolders f;
    std::mutex lock;
    std::condition_variable changed;
    bool release = false;
    std::atomic<int> builds{0};
    km::LibraryLoader loader([&](const km::LibraryLoadJob& job) {
        if (++builds == 2) {
            std::unique_lock<std::mutex> hold(lock);
            changed.wait(hold, [&] { return release; });
        }
        return km::buildLibraryCatalog(job);
    });
    std::string message;
    ASSERT_TRUE(loader.request(f.job, message));
    while (loader.loading()) std::this_thread::sleep_for(std::chrono::milliseconds(2));

    // Handed over but not installed yet: a reload of another folder is accepted.
    km::LibraryLoadJob other = f.job;
    other.libraryFolder = (f.dir / "Empty").string();
    ASSERT_TRUE(loader.request(other, message));
    const auto first = loader.take("", nullptr, false);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->catalog->entries.size(), 2u);
    EXPECT_TRUE(loader.loading());
    {
        const std::lock_guard<std::mutex> hold(lock);
        release = true;
    }
    changed.notify_all();
    const auto second = awaitHandOver(loader);
    ASSERT_TRUE(second);
    EXPECT_TRUE(second->catalog->entries.empty());
    EXPECT_EQ(second->folderKey, km::libraryFolderKey(other));
}

}  // namespace
