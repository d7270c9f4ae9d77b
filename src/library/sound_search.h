// The sound search: one indexing run over the user's sound folders on a worker thread, with a
// stop request, progress counters the libraries panel draws, and a summary the plug-in's tick
// takes over once the worker has ended. The plug-in owns one and calls start, finish and stop.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "catalog/catalog.h"
#include "library/library_indexing.h"
#include "platform/os/worker_thread.h"

namespace km {

inline constexpr const char* kSearchRunningText = "Looking for sounds ...";

// "Your sound libraries: <summary>." for the status line.
std::string soundSearchStatusLine(const std::string& summary);

class SoundSearch {
public:
    // `start` stands in for a plain thread (tests).
    explicit SoundSearch(platform::ThreadStarter start = platform::startThread) : start_(std::move(start)) {}
    ~SoundSearch();  // closes: stops the worker at once and joins it
    SoundSearch(const SoundSearch&) = delete;
    SoundSearch& operator=(const SoundSearch&) = delete;

    // User-interface thread. Ignored (false, no message) while a search runs or without folders.
    // `catalog` (may be null) is kept alive for the whole run. False with `message` when the
    // worker could not start (decision D20: busy is lowered again and the status says so).
    bool start(const std::vector<std::string>& folders, std::shared_ptr<const Catalog> catalog,
               const std::string& cachePath, std::string& message);
    // Every tick: once the worker has ended, joins it, takes its summary as the status and returns
    // it; none while it runs or when no worker is attached.
    std::optional<std::string> finish();
    void requestStop() { stop_.exchange(true); }
    // The instrument closes: the run ends at once, in the middle of a file if need be, and
    // leaves no summary worth showing.
    void requestClose() {
        stop_.exchange(true);
        closing_.exchange(true);
    }
    void closeAndJoin();

    bool busy() const { return busy_.load(); }
    std::uint64_t progress() const { return progress_.load(); }
    std::uint64_t total() const { return total_.load(); }  // 0 until the walk has ended
    // "Looking for sounds ..." while running, afterwards the summary.
    const std::string& status() const { return status_; }
    // The status with the files counted so far while running, so a long search is seen moving:
    // "Looking for sounds ... 1200 files found", then "Looking for sounds ... 300 of 1200 files".
    std::string progressLine() const;
    // The limits of the next start (tests use small ones).
    IndexLimits limits;

private:
    struct Job {
        std::vector<std::filesystem::path> folders;
        std::shared_ptr<const Catalog> catalog;
        std::string cachePath;
        IndexLimits limits;
    };
    void run(std::shared_ptr<Job> job);

    platform::ThreadStarter start_;
    std::thread thread_;
    std::atomic<bool> busy_{false};
    std::atomic<bool> stop_{false};
    std::atomic<bool> closing_{false};
    std::atomic<std::uint64_t> progress_{0};
    std::atomic<std::uint64_t> total_{0};
    std::atomic<std::uint64_t> walked_{0};
    std::string status_;
    std::string result_;  // written by the worker before it lowers busy
};

}  // namespace km
