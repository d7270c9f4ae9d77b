// Loading the sound library in the background and handing the catalog to the plug-in: one worker
// per request computes the content key (fingerprints of the library folder and My Sounds and the
// index file's stamp) and the folder key, asks the process-wide catalog cache, builds the catalog
// only when no instance holds one of that content, and leaves it in a hand-over slot that the
// plug-in's tick takes on the user-interface thread. Two instances with the same folders share one
// catalog object; a failed build (running out of memory included) hands over an empty catalog and
// the status line's word on it, never none, and nothing it throws leaves the worker. A close
// never waits on a file system that stopped answering: the worker shares only its own state with
// the loader, and one still blocked in the kernel after a short wait is left to end by itself.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "catalog/catalog.h"
#include "platform/os/worker_thread.h"

namespace km {

// What the worker loads; copies taken on the user-interface thread at the request.
struct LibraryLoadJob {
    std::string libraryFolder;  // UTF-8
    bool useLibraries = true;   // indexed sounds of the user's folders join the catalog
    std::string indexPath;      // km::libraryIndexPath()
    std::string mySoundsFolder;  // km::mySoundsFolder()
    std::filesystem::path measuresFile;  // kept sound measures; empty keeps none
    unsigned threads = 0;        // measuring threads, 0 for every core
};

// The job of a request: the folder and switch with the standard places of the index file, My
// Sounds and the kept sound measures.
LibraryLoadJob libraryLoadJob(const std::string& libraryFolder, bool useLibraries);

// "-" when the switch is off or the index file is not a regular file, else "<size>:<ticks>" with
// the file's last-write time in 100 ns ticks since 1601.
std::string indexStamp(const LibraryLoadJob& job);
// Library fingerprint, My Sounds fingerprint and index stamp, one line each.
std::string libraryContentKey(const LibraryLoadJob& job);
// The two folder texts and "libs" or "-", one line each.
std::string libraryFolderKey(const LibraryLoadJob& job);

// Catalog of the library folder and My Sounds with the index's confident one-shots merged when the
// switch is on; every sound's audio released.
std::shared_ptr<const Catalog> buildLibraryCatalog(const LibraryLoadJob& job);
// The catalog of a missing library: no entries, library version 2.
std::shared_ptr<const Catalog> makeEmptyCatalog();

class LibraryLoader {
public:
    using Builder = std::function<std::shared_ptr<const Catalog>(const LibraryLoadJob&)>;

    // `build` and `start` stand in for buildLibraryCatalog and a plain thread (tests).
    explicit LibraryLoader(Builder build = buildLibraryCatalog, platform::ThreadStarter start = platform::startThread);
    ~LibraryLoader();  // stops the worker and ends as stopAndJoin() does

    LibraryLoader(const LibraryLoader&) = delete;
    LibraryLoader& operator=(const LibraryLoader&) = delete;

    // User-interface thread. Starts a load of job.libraryFolder; false while a load runs (the
    // request is dropped and the folder not stored) or when the worker could not start (decision
    // D20: the busy flag is lowered again and `message` says why).
    bool request(const LibraryLoadJob& job, std::string& message);
    bool loading() const;
    // A load runs or its catalog waits for the tick's take().
    bool busy() const;
    // Asks a running load to end at once (another library was chosen): its walk ends at its next
    // entry and it hands over an empty catalog; the next request starts as ever.
    void cancel();
    // The same when the instrument closes: no later request starts a load.
    void requestStop();
    // Stops a running load and waits for its worker, at most kCloseWait: a worker that has not
    // ended by then (blocked in a call to a file system that stopped answering) is left running on
    // its own state, with this code kept loaded, and ends when the call returns.
    void stopAndJoin();
    static constexpr std::chrono::milliseconds kCloseWait{1000};
    // The folder of the last accepted request.
    const std::string& libraryFolder() const { return folder_; }

    struct HandOver {
        std::shared_ptr<const Catalog> catalog;
        std::string folderKey;
        std::string failure;  // the status line's text when the load failed, else empty
    };
    // The tick's install step: the handed-over catalog once, joining a finished worker; none when
    // nothing waits. Never waits for a running load. A catalog that another instance loaded for the same folders is looked up at
    // most once a second (through `installedKey`) and handed over when it differs from `installed`.
    std::optional<HandOver> take(const std::string& installedKey, const std::shared_ptr<const Catalog>& installed);
    // For a custom clock in tests: the look-up for another instance's catalog runs now.
    std::optional<HandOver> take(const std::string& installedKey, const std::shared_ptr<const Catalog>& installed,
                                 bool lookUpShared);

private:
    // What the worker uses: the loader may be gone before a worker blocked in the kernel ends.
    struct Shared;
    static void run(Shared& shared, const LibraryLoadJob& job) noexcept;
    void joinIfDone();

    platform::ThreadStarter start_;
    std::shared_ptr<Shared> shared_;
    std::string folder_;
    std::thread thread_;
    std::atomic<bool> closed_{false};  // the instrument closes
    std::chrono::steady_clock::time_point lastLookUp_{};
};

}  // namespace km
