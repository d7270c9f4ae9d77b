// A load of one content key held in the process-wide catalog cache on a thread of its own, so that
// every library load of the same folders waits behind it: a load that lasts as long as a test
// needs, without a slow library. The held load ends when released, or by itself after a minute so
// that a test whose waiter never stops still ends.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace kmtest {

class HeldCatalogLoad {
public:
    // Returns once the held load runs.
    explicit HeldCatalogLoad(std::string contentKey);
    ~HeldCatalogLoad();  // releases and joins
    HeldCatalogLoad(const HeldCatalogLoad&) = delete;
    HeldCatalogLoad& operator=(const HeldCatalogLoad&) = delete;

    void release();
    // Whether the held load is still running: a waiter that returned meanwhile stopped waiting.
    bool holding() const { return !ended_.load(); }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool started_ = false;
    bool released_ = false;
    std::atomic<bool> ended_{false};
    std::thread thread_;
};

}  // namespace kmtest
