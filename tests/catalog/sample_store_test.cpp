#include "catalog/sample_store.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <thread>

#include <gtest/gtest.h>

#include "catalog/sound_fingerprint.h"
#include "catalog/energy_envelope.h"
#include "catalog/audio_file_reader.h"
#include "catalog/catalog.h"
#include "support/sound_library.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// A catalog entry of a sound file, read, measured and released as the scan does it.
km::Sample releasedEntry(const fs::path& file, const std::string& id) {
    km::Sample entry;
    std::string message;
    if (!km::readAudioFile(file, entry, message)) throw std::runtime_error(message);
    entry.id = id;
    entry.path = file;
    entry.measure();
    entry.releasePcm();
    return entry;
}

// A reader that counts its calls and reads the real file.
struct CountingReader {
    std::shared_ptr<std::atomic<int>> reads = std::make_shared<std::atomic<int>>(0);
    km::SoundFileReader reader() const {
        auto counter = reads;
        return [counter](const km::Sample& entry, km::Sample& sample, std::string& message) {
            ++*counter;
            return km::readAudioFile(entry.path, sample, message);
        };
    }
};

class SampleStore : public ::testing::Test {
protected:
    SampleStore() : catalog(std::make_shared<km::Catalog>()) {
        catalog->pcm_store = km::makePcmStore(km::kPcmStoreBudgetBytes, counting.reader());
        catalog->entries.push_back(releasedEntry(kmtest::writeOneShot(dir.path(), "a.wav", 1), "a"));
        catalog->entries.push_back(releasedEntry(kmtest::writeOneShot(dir.path(), "b.wav", 2), "b"));
    }
    int reads() const { return counting.reads->load(); }

    kmtest::TempDir dir;
    CountingReader counting;
    std::shared_ptr<km::Catalog> catalog;
};

TEST_F(SampleStore, ReleasingKeepsWhatTheCatalogNeedsAndFreesTheAudio) {
    const km::Sample& entry = catalog->entries[0];
    EXPECT_TRUE(entry.pcm_released);
    EXPECT_TRUE(entry.left.empty());
    EXPECT_TRUE(entry.right.empty());
    EXPECT_EQ(entry.left.capacity(), 0u);
    EXPECT_EQ(entry.frames, static_cast<std::uint64_t>(kmtest::kOneShotSeconds * kmtest::kOneShotRate));
    EXPECT_EQ(entry.fingerprint, km::soundFingerprint(*catalog->sample(0)));
    EXPECT_GT(entry.active_ms, 0.0);
    EXPECT_EQ(entry.features.size(), 39u);

    km::Sample again = entry;
    again.releasePcm();  // a second release changes nothing
    EXPECT_EQ(again.fingerprint, entry.fingerprint);
    EXPECT_EQ(again.features, entry.features);
}

// Records from other callers may come with a short right side: the left stands in for it, as
// in every other walk over both sides, and nothing past the right side's end is read.
TEST_F(SampleStore, ReleasingASoundWithAShortRightSideMeasuresTheLeftTwice) {
    km::Sample entry;
    std::string message;
    const fs::path file = kmtest::writeOneShot(dir.path(), "short_right.wav", 3);
    ASSERT_TRUE(km::readAudioFile(file, entry, message)) << message;
    entry.id = "short_right";
    entry.path = file;
    const std::vector<float> left = entry.left;
    entry.right.resize(16);
    entry.right.shrink_to_fit();
    entry.releasePcm();
    ASSERT_TRUE(entry.pcm_released);
    EXPECT_EQ(entry.frames, left.size());
    EXPECT_EQ(entry.active_ms, km::activeLengthMs(left.data(), left.data(), left.size(), entry.sample_rate));
}

TEST_F(SampleStore, ASoundIsReadOnceAndSharedByEveryHolder) {
    const std::shared_ptr<const km::Sample> first = catalog->sample(0);
    ASSERT_NE(first, nullptr);
    EXPECT_FALSE(first->pcm_released);
    EXPECT_EQ(first->left.size(), catalog->entries[0].frames);
    EXPECT_EQ(first->right.size(), first->left.size());
    EXPECT_EQ(first->id, "a");
    EXPECT_EQ(catalog->sample(0), first);
    EXPECT_EQ(catalog->loadPcm(catalog->entries[0]), first);
    EXPECT_EQ(reads(), 1);
    EXPECT_EQ(catalog->pcm_store->bytesHeld(), km::pcmBytes(*first));
    EXPECT_TRUE(catalog->entries[0].left.empty()) << "the entry itself stays without audio";
}

TEST_F(SampleStore, IndexesOutOfRangeGiveNothing) {
    EXPECT_EQ(catalog->sample(-1), nullptr);
    EXPECT_EQ(catalog->sample(2), nullptr);
}

TEST_F(SampleStore, AChangedFileGivesNoAudioAndIsReadAgainNextTime) {
    struct Change {
        const char* what;
        double seconds;
        int rate;
        std::uint64_t seed;
    };
    const Change changes[] = {
        {"shortened", kmtest::kOneShotSeconds / 2, kmtest::kOneShotRate, 1},
        {"resampled", kmtest::kOneShotSeconds, kmtest::kOneShotRate * 2, 1},
        {"replaced by another sound of the same length", kmtest::kOneShotSeconds, kmtest::kOneShotRate, 5},
    };
    for (const Change& change : changes) {
        auto fresh = std::make_shared<km::Catalog>();
        fresh->pcm_store = km::makePcmStore(km::kPcmStoreBudgetBytes, counting.reader());
        fresh->entries.push_back(releasedEntry(kmtest::writeOneShot(dir.path(), "c.wav", 1), "c"));
        kmtest::writeOneShot(dir.path(), "c.wav", change.seed, change.seconds, change.rate);
        const int before = reads();
        const auto sound = fresh->sample(0);
        ASSERT_NE(sound, nullptr);
        EXPECT_EQ(sound->frames, 0u) << change.what;
        EXPECT_TRUE(sound->left.empty()) << change.what;
        EXPECT_EQ(sound->id, "c");
        fresh->sample(0);
        EXPECT_EQ(reads(), before + 2) << change.what << ": a failure is not remembered";
        EXPECT_EQ(fresh->pcm_store->recentCount(), 0u);
    }
    fs::remove(dir / "a.wav");
    EXPECT_EQ(catalog->sample(0)->frames, 0u) << "a missing file";
}

TEST_F(SampleStore, WithoutAStoredFingerprintLengthAndRateDecide) {
    km::Sample& entry = catalog->entries[1];
    entry.fingerprint = 0;
    kmtest::writeOneShot(dir.path(), "b.wav", 9);  // another sound, same length and rate
    EXPECT_EQ(catalog->sample(1)->left.size(), entry.frames);
}

TEST_F(SampleStore, AnEntryThatKeptItsAudioIsHandedOutItselfAndKeepsTheCatalogAlive) {
    km::Sample kept = kmtest::synthOneShot(3);
    kept.id = "kept";
    kept.path = dir / "not-a-file";
    kept.releasePcm();  // its file could not be read again, so it keeps its audio
    EXPECT_FALSE(kept.pcm_released);
    EXPECT_FALSE(kept.left.empty());
    catalog->entries.push_back(kept);

    const auto sound = catalog->sample(2);
    EXPECT_EQ(sound.get(), &catalog->entries[2]);
    const std::weak_ptr<km::Catalog> watch = catalog;
    catalog.reset();
    EXPECT_FALSE(watch.expired());
    EXPECT_EQ(sound->id, "kept");

    km::Catalog unowned;
    unowned.entries.push_back(kept);
    EXPECT_EQ(unowned.sample(0).get(), &unowned.entries[0]);
}

TEST(PcmStoreReader, AFileGrownFarLongerIsRefusedFromItsHeader) {
    kmtest::TempDir dir;
    km::Catalog catalog;  // the store's own reader
    catalog.entries.push_back(releasedEntry(kmtest::writeOneShot(dir.path(), "a.wav", 1), "a"));
    EXPECT_EQ(catalog.sample(0)->left.size(), catalog.entries[0].frames);
    catalog.entries.push_back(releasedEntry(kmtest::writeOneShot(dir.path(), "b.wav", 2), "b"));
    kmtest::writeOneShot(dir.path(), "b.wav", 2, 2.0);
    std::string message;
    km::Sample read;
    EXPECT_FALSE(km::makePcmStore()->readFile(catalog.entries[1], read, message));
    EXPECT_TRUE(read.left.empty());
    EXPECT_EQ(catalog.sample(1)->frames, 0u);
}

TEST(PcmStoreBudget, OnlyTheMostRecentSoundsStayWithinTheBudget) {
    auto sound = [](std::size_t frames) {
        auto s = std::make_shared<km::Sample>();
        s->left.assign(frames, 0.1f);
        s->right.assign(frames, 0.1f);
        return std::shared_ptr<const km::Sample>(s);
    };
    // Sounds of 20 units in a budget of 32: the second pushes the first out.
    km::PcmStore store(32 * 8);
    auto a = store.store("a", sound(20));
    EXPECT_EQ(store.bytesHeld(), 160u);
    auto b = store.store("b", sound(20));
    EXPECT_EQ(store.recentCount(), 1u);
    EXPECT_EQ(store.bytesHeld(), 160u);
    // Touching the front sound changes nothing.
    EXPECT_EQ(store.find("b"), b);
    EXPECT_EQ(store.recentCount(), 1u);
    EXPECT_EQ(store.bytesHeld(), 160u);
    // An evicted sound still held elsewhere is found again and comes back to the front.
    EXPECT_EQ(store.find("a"), a);
    EXPECT_EQ(store.recentCount(), 1u);
    // Nobody holds b any more once it is evicted: its key finds nothing.
    b.reset();
    EXPECT_EQ(store.find("b"), nullptr);
    // A single sound over the budget stays alone.
    auto big = store.store("big", sound(40));
    EXPECT_EQ(store.recentCount(), 1u);
    EXPECT_EQ(store.bytesHeld(), 320u);
    // A second store of a live key keeps the first sound.
    EXPECT_EQ(store.store("big", sound(1)), big);
}

TEST(PcmStoreBudget, DeadKeysAreSweptOnceTheMapGrowsLarge) {
    km::Catalog catalog;
    catalog.pcm_store = km::makePcmStore(8, [](const km::Sample&, km::Sample& sample, std::string&) {
        sample.left.assign(1, 0.0f);
        sample.right.assign(1, 0.0f);
        return true;
    });
    km::Sample entry;
    entry.pcm_released = true;
    entry.frames = 1;
    for (std::size_t i = 0; i <= km::kPcmStoreSweepKeys; ++i) {
        entry.id = std::to_string(i);
        catalog.loadPcm(entry);  // dropped at once; only the store's recent list holds it
    }
    EXPECT_EQ(catalog.pcm_store->keyCount(), 1u);
    EXPECT_EQ(catalog.pcm_store->budget(), 8u);
    EXPECT_EQ(km::makePcmStore()->budget(), 32u * 1024 * 1024);
}

TEST(PcmStoreThreads, LoadsOfOneSoundAtOnceShareOneObjectAndNeverHoldTheLock) {
    kmtest::TempDir dir;
    auto catalog = std::make_shared<km::Catalog>();
    std::mutex mutex;
    std::condition_variable changed;
    int reading = 0;
    std::atomic<bool> lockWasFree{true};
    km::PcmStore* store = nullptr;
    catalog->pcm_store = km::makePcmStore(km::kPcmStoreBudgetBytes, [&](const km::Sample& entry, km::Sample& sample,
                                                                        std::string& message) {
        {
            // Both callers read at the same time (or give up waiting after a while). When the
            // second arrives, the first is waiting here too: neither can hold the store's lock.
            std::unique_lock lock(mutex);
            if (++reading == 2 && !store->lockIsFree()) lockWasFree = false;
            changed.notify_all();
            changed.wait_for(lock, std::chrono::seconds(5), [&] { return reading >= 2; });
        }
        return km::readAudioFile(entry.path, sample, message);
    });
    store = catalog->pcm_store.get();
    catalog->entries.push_back(releasedEntry(kmtest::writeOneShot(dir.path(), "a.wav", 1), "a"));

    std::shared_ptr<const km::Sample> first, second;
    std::thread one([&] { first = catalog->sample(0); });
    std::thread two([&] { second = catalog->sample(0); });
    one.join();
    two.join();
    EXPECT_EQ(reading, 2);
    EXPECT_TRUE(lockWasFree);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    EXPECT_EQ(catalog->pcm_store->recentCount(), 1u);
}

}  // namespace
