// Indexed one-shots joining a catalog: which entries are taken, in which order within the
// quotas, the checks that the file is unchanged, and that the same audio is taken once.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "catalog/catalog.h"
#include "catalog/wav_writer.h"
#include "library/indexed_sounds.h"
#include "rules/rulebook.h"
#include "rules/rules.h"
#include "support/sound_library.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Walks the rulebook's groups and returns the first whose mapped bank belongs to the category, so
// the tests need no fixed group names. An unknown category gives an empty string, which the
// callers assert against before relying on it.
std::string groupOfCategory(const std::string& category) {
    for (const std::string& group : km::rules().allGroups()) {
        if (km::rules().categoryOfGroup(km::rules().mapBank(group)) == category) return group;
    }
    return {};
}

// Size and time are read from the file itself, so it must exist before this is called;
// fs::file_size throws otherwise. The length is only what the entry claims, not a measurement,
// which lets tests set lengths freely. The defaults, 90 and 30 ms, pass the checks, so a test
// changes just what it is about.
km::IndexEntry indexedEntry(const fs::path& file, const std::string& category, std::int32_t confidence = 90,
                            float lengthMs = 30.0f) {
    km::IndexEntry e;
    e.path = file.string();
    e.size = fs::file_size(file);
    e.mtime = km::indexFileTime(file);
    e.ok = true;
    e.category = category;
    e.group = groupOfCategory(category);
    e.confidence = confidence;
    e.length_ms = lengthMs;
    return e;
}

// Keeps the catalog's order, so the result also shows the order in which the sounds were added.
std::vector<std::string> addedPaths(const km::Catalog& catalog) {
    std::vector<std::string> paths;
    for (const km::Sample& s : catalog.entries) {
        if (s.indexed) paths.push_back(s.path.filename().string());
    }
    return paths;
}

// The confidence floor is fixed at 70 here. The default quotas are far larger than a few 30 ms
// sounds need, so they matter only in tests that pass their own.
std::int32_t mergeInto(km::Catalog& catalog, const std::vector<km::IndexEntry>& entries, std::uint64_t perCategory = 80,
                       double seconds = 900.0) {
    return km::addIndexedSounds(catalog, entries, km::rules(), 70, perCategory, seconds);
}

TEST(IndexedSounds, IdIsGroupAndPathHash) {
    km::IndexEntry e;
    e.path = "/s/Kick 1.wav";
    e.group = "Kick_Main";
    // The ids are written out in full because any change to the hashing would give a known file a
    // new id. The hash part has twelve hex digits with leading zeros kept, and an empty path still
    // yields one, as the second case shows.
    EXPECT_EQ(km::indexedSoundId(e), "lib_Kick_Main_59bca40845f7");
    e.path.clear();
    e.group = "G";
    EXPECT_EQ(km::indexedSoundId(e), "lib_G_0fb0739d0383");
}

TEST(IndexedSounds, OnlyConfidentUsableOneShotsOfTheirGroupsCategory) {
    const kmtest::TempDir dir("km-indexed");
    // With no group found, each refusal below would happen for the missing group and prove nothing
    // about its own case.
    ASSERT_FALSE(groupOfCategory("KICK").empty());
    // Each change is applied to an entry that is otherwise acceptable, so a refusal comes from
    // that change. The first row sits exactly on both limits, 70 and 4000 ms, and is still taken;
    // 69 and 4001 ms are not.
    struct Case {
        const char* name;
        void (*change)(km::IndexEntry&);
        bool added;
    };
    const Case cases[] = {
        {"confidence 70, 4000 ms", [](km::IndexEntry& e) { e.confidence = 70; e.length_ms = 4000.0f; }, true},
        {"confidence 69", [](km::IndexEntry& e) { e.confidence = 69; }, false},
        {"left out", [](km::IndexEntry& e) { e.left_out = "Vocal"; }, false},
        {"a loop", [](km::IndexEntry& e) { e.loop = true; }, false},
        {"not usable", [](km::IndexEntry& e) { e.ok = false; }, false},
        {"no group", [](km::IndexEntry& e) { e.group.clear(); }, false},
        {"length 0", [](km::IndexEntry& e) { e.length_ms = 0.0f; }, false},
        {"4001 ms", [](km::IndexEntry& e) { e.length_ms = 4001.0f; }, false},
        {"other category", [](km::IndexEntry& e) { e.category = "SNARE"; }, false},
        {"touched since", [](km::IndexEntry& e) { e.mtime -= 60; }, false},
        {"other size", [](km::IndexEntry& e) { e.size += 1; }, false},
        {"moved away", [](km::IndexEntry& e) { e.path += ".moved"; }, false},
    };
    const fs::path file = kmtest::writeOneShot(dir.path(), "Kick 1.wav", 3);
    for (const Case& c : cases) {
        // A fresh catalog for each case, since a sound added by an earlier one would block the
        // next through its id or its audio.
        km::Catalog catalog;
        km::IndexEntry e = indexedEntry(file, "KICK");
        c.change(e);
        EXPECT_EQ(mergeInto(catalog, {e}), c.added ? 1 : 0) << c.name;
    }
}

TEST(IndexedSounds, AddedSoundIsTheUsersOwnIndexedSound) {
    const kmtest::TempDir dir("km-indexed");
    const fs::path file = kmtest::writeOneShot(dir.path(), "Kick 1.wav", 3);
    km::Catalog catalog;
    // Starting at 2 shows that adding a sound raises the count to 3 rather than setting it to the
    // number added.
    catalog.my_sounds_count = 2;
    const km::IndexEntry e = indexedEntry(file, "KICK");
    ASSERT_EQ(mergeInto(catalog, {e}), 1);
    ASSERT_EQ(catalog.entries.size(), 1u);
    const km::Sample& s = catalog.entries[0];
    EXPECT_EQ(s.id, km::indexedSoundId(e));
    EXPECT_EQ(s.category, "KICK");
    // The catalog holds the mapped bank, not the group name as it stands in the index entry.
    EXPECT_EQ(s.group, km::rules().mapBank(e.group));
    EXPECT_EQ(s.path, file);
    EXPECT_TRUE(s.own_sound);
    EXPECT_TRUE(s.indexed);
    // The entry carries no level, so the gain has to follow from the rms measured on the file
    // itself.
    EXPECT_EQ(s.gain, km::levelGain(s.rms));
    EXPECT_TRUE(s.pcm_released);
    EXPECT_NE(s.fingerprint, 0u);
    EXPECT_EQ(catalog.my_sounds_count, 3);
    EXPECT_EQ(catalog.indexOf(s.id), 0);
    // The same entry again: its id is taken.
    EXPECT_EQ(mergeInto(catalog, {e}), 0);
}

TEST(IndexedSounds, MostConfidentThenShortestWithinTheQuota) {
    const kmtest::TempDir dir("km-indexed");
    struct Row {
        const char* name;
        std::int32_t confidence;
        float length;
    };
    // Expected order: e at 95, then the tie at 90 goes to the shorter one, c (20 ms) before b (40
    // ms). That fills the quota of 3, so a at 80 and d at 75 stay out, although d is the shortest
    // of all.
    const Row rows[] = {{"a.wav", 80, 30}, {"b.wav", 90, 40}, {"c.wav", 90, 20}, {"d.wav", 75, 10}, {"e.wav", 95, 50}};
    std::vector<km::IndexEntry> entries;
    // A new seed for each file keeps the audio different; equal sounds would be dropped as copies
    // before the quota is reached.
    std::uint64_t seed = 10;
    for (const Row& row : rows)
        entries.push_back(indexedEntry(kmtest::writeOneShot(dir.path(), row.name, ++seed), "KICK", row.confidence, row.length));
    km::Catalog catalog;
    EXPECT_EQ(mergeInto(catalog, entries, 3), 3);
    EXPECT_EQ(addedPaths(catalog), (std::vector<std::string>{"e.wav", "c.wav", "b.wav"}));
}

TEST(IndexedSounds, LongCandidatePassedOverForTheTotalWhileShorterOnesFit) {
    const kmtest::TempDir dir("km-indexed");
    km::Catalog catalog;
    const std::vector<km::IndexEntry> entries = {
        indexedEntry(kmtest::writeOneShot(dir.path(), "long.wav", 1), "KICK", 95, 60.0f),
        indexedEntry(kmtest::writeOneShot(dir.path(), "short.wav", 2), "KICK", 90, 30.0f),
    };
    // The total is 0.05 s, or 50 ms. long.wav comes first with 95 but its 60 ms do not fit; it is
    // skipped without ending the search, and short.wav with 30 ms is taken.
    EXPECT_EQ(mergeInto(catalog, entries, 80, 0.05), 1);
    EXPECT_EQ(addedPaths(catalog), std::vector<std::string>{"short.wav"});
}

TEST(IndexedSounds, SameAudioIsTakenOnce) {
    const kmtest::TempDir dir("km-indexed");
    // The same seed gives the same audio in two folders. The paths differ, and so do the ids,
    // which leaves the audio as the reason the second one is refused.
    const fs::path one = kmtest::writeOneShot(dir / "a", "Kick 1.wav", 7);
    const fs::path two = kmtest::writeOneShot(dir / "b", "Kick 1.wav", 7);
    km::Catalog catalog;
    EXPECT_EQ(mergeInto(catalog, {indexedEntry(one, "KICK"), indexedEntry(two, "KICK")}), 1);

    // A copy of a sound the library already has adds nothing.
    km::Catalog library;
    // This sound has an id of its own and was not added from an index, so the comparison covers
    // whatever the catalog already holds.
    km::Sample held = kmtest::synthOneShot(7);
    held.id = "Kick_1";
    library.entries.push_back(held);
    EXPECT_EQ(mergeInto(library, {indexedEntry(two, "KICK")}), 0);
}

TEST(IndexedSounds, OldIndexEntriesPassTheOneShotCheckFirst) {
    const kmtest::TempDir dir("km-indexed");
    // A hard-clipped square: no clean snare hit.
    std::vector<float> square(4410);
    // The sign flips every 20 samples, a period of 40, so this is a full-scale square of about
    // 1100 Hz lasting 0.1 s.
    for (std::size_t i = 0; i < square.size(); ++i) square[i] = (i / 20) % 2 == 0 ? 1.0f : -1.0f;
    const fs::path file = dir / "Snare 1.wav";
    std::string message;
    ASSERT_TRUE(km::writeWav24(file, 44100, square, square, km::WavRounding::HalvesAwayFromZero, message));
    km::IndexEntry e = indexedEntry(file, "SNARE");
    ASSERT_FALSE(e.group.empty());
    // The same file and entry are refused with valid false and taken with valid true. The audio
    // check therefore runs only for entries not yet marked valid, and a marked one is accepted on
    // the strength of its index row.
    e.valid = false;
    km::Catalog old;
    EXPECT_EQ(mergeInto(old, {e}), 0);
    e.valid = true;
    km::Catalog current;
    EXPECT_EQ(mergeInto(current, {e}), 1);
}

}  // namespace
