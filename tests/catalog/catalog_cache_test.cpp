/*
 * Checks how a keyed cache of catalogs shares loads between callers, and how the fingerprint of a
 * library folder follows changes on disk. The cache tests pass in small loaders that count their
 * runs or block on a promise, so the test thread decides when a load ends while another caller
 * waits for the same key. The fingerprint tests build a two-file library in a temporary folder and
 * compare hashes around each edit, putting back whatever the next comparison relies on.
 */
#include "catalog/catalog_cache.h"

#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "platform/os/job_stop.h"
#include "support/sound_library.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Each call makes a distinct object, so equal pointers in the tests prove that one load was
// shared.
std::shared_ptr<const km::Catalog> newCatalog() { return std::make_shared<const km::Catalog>(); }

// Calls `get` on another thread and waits until that call has had time to start waiting.
std::future<std::shared_ptr<const km::Catalog>> getLater(km::CatalogCache& cache, const std::string& key,
                                                         km::CatalogLoader loader) {
    // The key and loader are copied because the caller's temporaries may be gone before the thread
    // runs; the cache is held by reference and must outlive the future.
    auto result = std::async(std::launch::async, [&cache, key, loader] { return cache.get(key, loader, ""); });
    // The order of two callers rests on this pause: without it the second could reach the cache
    // first and become the one that loads.
    std::this_thread::sleep_for(100ms);
    return result;
}

TEST(CatalogCache, OneLoaderRunsForCallersOfTheSameKey) {
    km::CatalogCache cache;
    std::atomic<int> loads{0};
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    const km::CatalogLoader loader = [&] {
        ++loads;
        released.wait();
        return newCatalog();
    };
    auto first = getLater(cache, "key", loader);
    auto second = getLater(cache, "key", loader);
    auto other = getLater(cache, "other key", [] { return newCatalog(); });
    // Checked before the release, while "key" is still loading: if one load blocked every key,
    // this would hang.
    EXPECT_NE(other.get(), nullptr) << "another key is not held up";
    release.set_value();
    const auto a = first.get();
    const auto b = second.get();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b);
    EXPECT_EQ(loads, 1);
    // The pointers a and b keep the catalog alive, so this is a hit; running the loader would make
    // the count 2.
    EXPECT_EQ(cache.get("key", [&] { ++loads; return newCatalog(); }, ""), a);
    EXPECT_EQ(loads, 1);
}

// The loader's exception comes out to its own caller, with its reason, once the key is free again.
TEST(CatalogCache, AFailedLoadPassesTheKeyToTheNextWaiter) {
    km::CatalogCache cache;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    // The return type is spelled out because a body that only throws would be deduced as void.
    auto failing = getLater(cache, "key", [released]() -> std::shared_ptr<const km::Catalog> {
        released.wait();
        throw std::runtime_error("bad marker");
    });
    std::atomic<int> secondLoads{0};
    auto waiting = getLater(cache, "key", [&] {
        ++secondLoads;
        return newCatalog();
    });
    release.set_value();
    EXPECT_THROW(failing.get(), std::runtime_error);
    EXPECT_NE(waiting.get(), nullptr);
    // One run shows that the waiter used its own loader instead of receiving the first caller's
    // exception.
    EXPECT_EQ(secondLoads, 1);
    EXPECT_EQ(cache.get("empty", [] { return std::shared_ptr<const km::Catalog>(); }, ""), nullptr);
}

TEST(CatalogCache, CatalogsLiveOnlyWhileSomeoneHoldsThem) {
    km::CatalogCache cache;
    int loads = 0;
    const km::CatalogLoader loader = [&] {
        ++loads;
        return newCatalog();
    };
    auto held = cache.get("key", loader, "folders");
    EXPECT_EQ(cache.findByAlias("folders"), held);
    EXPECT_EQ(cache.findByAlias("other"), nullptr);
    // This was the last owner, so the catalog dies here; the cache itself does not keep it alive,
    // and the next get loads again.
    held.reset();
    EXPECT_EQ(cache.findByAlias("folders"), nullptr);
    held = cache.get("key", loader, "");
    EXPECT_EQ(loads, 2);
}

TEST(CatalogCache, TheAliasFollowsTheCatalogLastHandedOut) {
    km::CatalogCache cache;
    const auto before = cache.get("old state", [] { return newCatalog(); }, "folders");
    const auto after = cache.get("new state", [] { return newCatalog(); }, "folders");
    EXPECT_EQ(cache.findByAlias("folders"), after);
    // The old catalog is still held, so this hit returns it without loading, yet still moves the
    // alias back to it.
    EXPECT_EQ(cache.get("old state", [] { return newCatalog(); }, "folders"), before);
    EXPECT_EQ(cache.findByAlias("folders"), before);
    cache.get("failing", [] { return std::shared_ptr<const km::Catalog>(); }, "folders");
    EXPECT_EQ(cache.findByAlias("folders"), before) << "a failed load leaves the alias";
}

TEST(CatalogCache, TheProcessWideCacheIsShared) {
    // This cache outlives the test, so the key and alias are ones no other test here uses.
    const auto catalog = km::sharedCatalogCache("process-wide test key", [] { return newCatalog(); }, "process alias");
    EXPECT_EQ(km::findSharedCatalog("process alias"), catalog);
    EXPECT_EQ(km::sharedCatalogCache("process-wide test key", [] { return newCatalog(); }, ""), catalog);
}

class LibraryFingerprint : public ::testing::Test {
protected:
    // Files at two depths make the walk enter a subfolder. Each test gets its own fixture, so it
    // may rename or edit them freely.
    LibraryFingerprint() {
        kmtest::writeText(dir.path(), "lib/Kick/Kick_1.wav", "kick");
        kmtest::writeText(dir.path(), "lib/Clap_1.wav", "clap");
    }
    fs::path library() const { return dir / "lib"; }
    std::string print() const { return km::libraryFingerprint(library()); }

    kmtest::TempDir dir;
};

TEST_F(LibraryFingerprint, AnyChangeOfAFileChangesIt) {
    const std::string original = print();
    EXPECT_EQ(original.size(), 64u);
    EXPECT_EQ(print(), original);
    std::string bytes;
    std::ifstream(library() / "Clap_1.wav") >> bytes;  // reading changes nothing
    EXPECT_EQ(print(), original);

    // A rename keeps size and write time, so only the name can change the hash; renaming back must
    // restore it.
    fs::rename(library() / "Clap_1.wav", library() / "Clap_2.wav");
    const std::string renamed = print();
    EXPECT_NE(renamed, original);
    fs::rename(library() / "Clap_2.wav", library() / "Clap_1.wav");
    EXPECT_EQ(print(), original);

    const auto time = fs::last_write_time(library() / "Clap_1.wav");
    fs::last_write_time(library() / "Clap_1.wav", time + 1s);
    EXPECT_NE(print(), original) << "touched";
    fs::last_write_time(library() / "Clap_1.wav", time);
    EXPECT_EQ(print(), original);

    kmtest::writeText(library(), "Clap_1.wav", "clap!");
    // Writing set a new time; putting the old one back leaves the growth from four to five bytes
    // to be noticed.
    fs::last_write_time(library() / "Clap_1.wav", time);
    EXPECT_NE(print(), original) << "resized";

    kmtest::writeText(library(), "deep/er/new.wav", "x");
    const std::string added = print();
    fs::remove_all(library() / "deep");
    // Compared with a fresh hash, not the original, because Clap_1.wav is still five bytes long.
    EXPECT_NE(added, print());
}

TEST_F(LibraryFingerprint, TheFoldersPlaceCountsToo) {
    const std::string original = print();
    fs::copy(library(), dir / "copy", fs::copy_options::recursive);
    // A copy gets new write times; matching them leaves the folder's path as the only difference.
    for (const fs::path& file : {fs::path("Kick/Kick_1.wav"), fs::path("Clap_1.wav")})
        fs::last_write_time(dir / "copy" / file, fs::last_write_time(library() / file));
    EXPECT_NE(km::libraryFingerprint(dir / "copy"), original);
    fs::rename(library(), dir / "moved");
    EXPECT_NE(km::libraryFingerprint(dir / "moved"), original);
}

// A missing folder has no files: its path alone tells it from another, as for an empty one.
TEST_F(LibraryFingerprint, AMissingFolderIsHashedFromItsPathAlone) {
    const fs::path missing = dir / "missing";
    const std::string print = km::libraryFingerprint(missing);
    EXPECT_EQ(print.size(), 64u);
    EXPECT_NE(km::libraryFingerprint(dir / "other"), print);
    fs::create_directory(missing);
    EXPECT_EQ(km::libraryFingerprint(missing), print);
}

// A stopped job ends the walk at the next entry, files or not: a library of nothing but folders
// is no longer walked to its end (decision D63).
TEST_F(LibraryFingerprint, AStopEndsItAtTheNextEntryEvenAmongEmptyFolders) {
    // With no files at all, a stop checked only per file would never be noticed.
    for (int i = 0; i < 100; ++i) fs::create_directories(library() / "empty" / std::to_string(i));
    std::atomic<bool> stop{true};
    const platform::JobStopScope scope(&stop);
    EXPECT_THROW(km::libraryFingerprint(library() / "empty"), platform::JobStopped);
}

}  // namespace
