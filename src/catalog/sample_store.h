// The bounded store of loaded audio of one catalog. Catalog entries keep no audio once measured;
// whoever needs a sound's audio asks the catalog, which reads the file again through this store.
// The store shares one loaded copy per sound among all holders, keeps the most recently used
// sounds alive up to a byte budget, and is never locked while a file is read.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>

#include "catalog/sample.h"
#include "model/keyed_hash.h"

namespace km {

constexpr std::uint64_t kPcmStoreBudgetBytes = 32ull * 1024 * 1024;
// Past this many keys a new store sweeps out the keys of sounds nobody holds any more.
constexpr std::size_t kPcmStoreSweepKeys = 4096;

// Reads the file of a catalog entry into a fresh record. The store's own reader refuses, from
// the header alone, a file much longer than the entry's sound; tests put in their own.
using SoundFileReader = std::function<bool(const Sample& entry, Sample& read, std::string& message)>;

// How much longer than its entry a file may claim to be before it is refused unread.
constexpr double kReloadLengthSlackMs = 1.0;

class PcmStore {
public:
    explicit PcmStore(std::uint64_t budgetBytes = kPcmStoreBudgetBytes, SoundFileReader reader = {});
    PcmStore(const PcmStore&) = delete;
    PcmStore& operator=(const PcmStore&) = delete;

    // The live sound stored under `key`, made most recently used; null when there is none.
    std::shared_ptr<const Sample> find(const std::string& key);
    // Stores a newly loaded sound under `key`, unless another caller stored a live one meanwhile:
    // the stored sound is returned either way, made most recently used.
    std::shared_ptr<const Sample> store(const std::string& key, std::shared_ptr<const Sample> sound);

    bool readFile(const Sample& entry, Sample& read, std::string& message) const;

    std::uint64_t budget() const { return budget_; }
    std::uint64_t bytesHeld() const;
    std::size_t recentCount() const;
    std::size_t keyCount() const;
    bool lockIsFree() const;  // for checks that nothing waits on the store while reading

private:
    void touch(const std::shared_ptr<const Sample>& sound);  // lock held
    void sweepDeadKeys();                                    // lock held

    mutable std::mutex mutex_;
    KeyedMap<std::weak_ptr<const Sample>> loaded_;
    std::list<std::shared_ptr<const Sample>> recent_;  // most recent first
    std::uint64_t bytesHeld_ = 0;
    const std::uint64_t budget_;
    const SoundFileReader reader_;
};

std::shared_ptr<PcmStore> makePcmStore(std::uint64_t budgetBytes = kPcmStoreBudgetBytes, SoundFileReader reader = {});

// Bytes a loaded sound's audio takes: 4 for every float of both sides.
std::uint64_t pcmBytes(const Sample& sound);

// The store's key of a catalog entry: its audio path (UTF-8), a line feed, its id.
std::string pcmStoreKey(const Sample& entry);

}  // namespace km
