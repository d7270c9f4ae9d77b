/*
 * Frees the audio of measured catalog entries and brings it back on request. Releasing first
 * records what a reload is checked against, then empties both sides; a later request looks in the
 * store and, on a miss, reads the file again, compares it with the entry and stores the copy. The
 * store keeps two views of loaded sounds under one mutex: weak references by key, which find a
 * sound as long as anyone holds it, and a recency list of strong ones, which keeps sounds alive
 * within the byte budget.
 */
#include "catalog/sample_store.h"

#include <utility>

#include "catalog/sound_features.h"
#include "catalog/sound_fingerprint.h"
#include "catalog/energy_envelope.h"
#include "catalog/audio_file_reader.h"
#include "catalog/catalog.h"
#include "platform/os/file_system.h"
#include "platform/os/paths.h"

namespace km {

namespace {

// A file that changed into something far longer must not cost its whole length in memory
// before the frame check refuses it.
bool readEntryFile(const Sample& entry, Sample& read, std::string& message) {
    // For 44100 frames at 44100 Hz this is 1000 ms, so the limit passed on is 1001 ms; the exact
    // frame count is compared after reading.
    const double expectedMs =
        entry.sample_rate > 0 ? static_cast<double>(entry.frames) * 1000.0 / static_cast<double>(entry.sample_rate) : 0.0;
    return readAudioFileWithin(entry.path, expectedMs + kReloadLengthSlackMs, read, message) == AudioReadResult::ok;
}

}  // namespace

PcmStore::PcmStore(std::uint64_t budgetBytes, SoundFileReader reader)
    : budget_(budgetBytes), reader_(reader ? std::move(reader) : SoundFileReader(readEntryFile)) {}

std::shared_ptr<const Sample> PcmStore::find(const std::string& key) {
    std::lock_guard lock(mutex_);
    const auto it = loaded_.find(key);
    if (it == loaded_.end()) return nullptr;
    std::shared_ptr<const Sample> sound = it->second.lock();
    if (sound) touch(sound);
    return sound;
}

std::shared_ptr<const Sample> PcmStore::store(const std::string& key, std::shared_ptr<const Sample> sound) {
    std::lock_guard lock(mutex_);
    std::weak_ptr<const Sample>& slot = loaded_[key];
    // Two callers can miss the same key and both read the file, since reading holds no lock. The
    // first to store wins and the second gets that copy, so both share one.
    if (std::shared_ptr<const Sample> earlier = slot.lock()) {
        touch(earlier);
        return earlier;  // the caller's copy is dropped
    }
    slot = sound;
    touch(sound);
    if (loaded_.size() > kPcmStoreSweepKeys) sweepDeadKeys();
    return sound;
}

bool PcmStore::readFile(const Sample& entry, Sample& read, std::string& message) const {
    return reader_(entry, read, message);
}

// Takes the sound out before putting it in front, so its bytes count once. A sound dropped from
// the list stays findable while someone else holds it, and returns to the list on its next use.
// Ten seconds of stereo at 44100 Hz take 3,528,000 bytes, so nine such sounds fit the default
// budget.
void PcmStore::touch(const std::shared_ptr<const Sample>& sound) {
    for (auto it = recent_.begin(); it != recent_.end(); ++it) {
        if (*it == sound) {
            bytesHeld_ -= pcmBytes(**it);
            recent_.erase(it);
            break;
        }
    }
    recent_.push_front(sound);
    bytesHeld_ += pcmBytes(*sound);
    // The most recent sound always stays, even alone above the budget.
    while (recent_.size() >= 2 && bytesHeld_ > budget_) {
        bytesHeld_ -= pcmBytes(*recent_.back());
        recent_.pop_back();
    }
}

void PcmStore::sweepDeadKeys() {
    std::erase_if(loaded_, [](const auto& slot) { return slot.second.expired(); });
}

std::uint64_t PcmStore::bytesHeld() const {
    std::lock_guard lock(mutex_);
    return bytesHeld_;
}

std::size_t PcmStore::recentCount() const {
    std::lock_guard lock(mutex_);
    return recent_.size();
}

std::size_t PcmStore::keyCount() const {
    std::lock_guard lock(mutex_);
    return loaded_.size();
}

bool PcmStore::lockIsFree() const {
    std::unique_lock lock(mutex_, std::try_to_lock);
    return lock.owns_lock();
}

std::shared_ptr<PcmStore> makePcmStore(std::uint64_t budgetBytes, SoundFileReader reader) {
    return std::make_shared<PcmStore>(budgetBytes, std::move(reader));
}

std::uint64_t pcmBytes(const Sample& sound) { return 4ull * (sound.left.size() + sound.right.size()); }

// The id is part of the key because a loaded record copies its entry's fields, so two entries on
// one file need separate records.
std::string pcmStoreKey(const Sample& entry) { return platform::pathToUtf8(entry.path) + "\n" + entry.id; }

void Sample::releasePcm() {
    if (pcm_released || left.empty() || path.empty()) return;
    // A sound whose file is not a regular file could not be read again: it keeps its audio.
    if (!platform::isRegularFile(path)) return;
    // These four values are computed from the audio, so they must be filled before the swaps below
    // empty it.
    frames = left.size();
    fingerprint = soundFingerprint(*this);
    active_ms = activeLengthMs(left.data(), rightOrLeft().data(), frames, sample_rate);
    features = soundFeatures(*this).toVector();
    std::vector<float>().swap(left);
    std::vector<float>().swap(right);
    pcm_released = true;
}

void Catalog::releasePcm() {
    for (Sample& entry : entries) entry.releasePcm();
}

std::shared_ptr<const Sample> Catalog::sample(std::int32_t index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= entries.size()) return nullptr;
    return loadPcm(entries[static_cast<std::size_t>(index)]);
}

std::shared_ptr<const Sample> Catalog::loadPcm(const Sample& entry) const {
    // An entry that kept its audio is handed out itself; holding it keeps the catalog alive.
    if (!entry.pcm_released) return std::shared_ptr<const Sample>(weak_from_this().lock(), &entry);

    const std::string key = pcmStoreKey(entry);
    if (std::shared_ptr<const Sample> held = pcm_store->find(key)) return held;

    // Read without the store's lock: other sounds stay available meanwhile.
    auto sound = std::make_shared<Sample>(entry);
    sound->pcm_released = false;
    Sample read;
    std::string message;
    // A file replaced since the entry was measured may still read well; the frame count, rate and
    // fingerprint tell it apart. An entry with fingerprint 0 skips the last test.
    const bool good = pcm_store->readFile(entry, read, message) && read.left.size() == entry.frames &&
                      read.sample_rate == entry.sample_rate &&
                      (entry.fingerprint == 0 || soundFingerprint(read) == entry.fingerprint);
    // The caller gets a record with empty sides and zero frames, not null, so a null test alone
    // does not show that audio is there.
    if (!good) {
        // Not remembered: the next request reads the file again.
        sound->frames = 0;
        return sound;
    }
    sound->left = std::move(read.left);
    sound->right = std::move(read.right);
    return pcm_store->store(key, std::move(sound));
}

}  // namespace km
