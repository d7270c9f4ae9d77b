/*
 * Works in two passes: a cheap one over the index fields picks and ranks candidates, then a costly
 * one opens files in rank order until the quotas are used up. Ids and fingerprints of the sounds
 * already in the catalog seed the duplicate checks, and each accepted sound joins them. The
 * catalog's lookups are rebuilt once, after the last append.
 */
#include "library/indexed_sounds.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <map>
#include <unordered_set>

#include "analysis/one_shot_check.h"
#include "catalog/audio_file_reader.h"
#include "catalog/catalog.h"
#include "catalog/folder_scan.h"
#include "catalog/sound_fingerprint.h"
#include "model/keyed_hash.h"
#include "platform/os/file_system.h"
#include "platform/os/paths.h"
#include "rules/rules.h"

namespace km {

namespace fs = std::filesystem;

namespace {

constexpr float kAudiblePeak = 0.00001f;
constexpr std::uint64_t kLow48Bits = (1ull << 48) - 1;

// FNV-1a with the sound-hash start value.
std::uint64_t soundHash64(const std::string& text) {
    std::uint64_t h = kFingerprintOffset;
    for (const char c : text) {
        h ^= static_cast<unsigned char>(c);
        h *= kFingerprintPrime;
    }
    return h;
}

// The stored group goes through `mapBank` first, and the group it maps to must still belong to the
// entry's category under these rules.
bool isCandidate(const IndexEntry& e, const Rules& rules, std::int32_t minConfidence) {
    return e.ok && !e.loop && e.left_out.empty() && e.confidence >= minConfidence && !e.group.empty() &&
           e.category == rules.categoryOfGroup(rules.mapBank(e.group)) && e.length_ms > 0.0f &&
           e.length_ms <= kIndexedLongestMs;
}

// The file as indexed, read and measured; false when it changed, cannot be read or is silent.
bool readIndexedSound(const IndexEntry& e, const fs::path& path, Sample& sound) {
    if (!platform::isRegularFile(path)) return false;
    const std::optional<std::uint64_t> size = platform::fileSize(path);
    // Confidence and category were judged on the file as it was then, so a different size or time
    // makes them void.
    if (!size || *size != e.size || indexFileTime(path) != e.mtime) return false;
    std::string message;
    // Bounded from the header (decision D14): the index said one-shot, the file may say otherwise.
    if (readAudioFileWithin(path, kOneShotMaxMs, sound, message) != AudioReadResult::ok) return false;
    sound.measure();
    // Written as a negation so that a NaN peak is rejected too.
    if (!(sound.peak > kAudiblePeak) || sound.left.empty()) return false;
    // An entry already marked valid skips the one-shot check; for others an empty result means it
    // passed.
    return e.valid || checkOneShot(sound, e.category, kFileVocalMs).empty();
}

}  // namespace

// Uses the group as stored, not as mapped, so a changed group mapping leaves the id alone. The 12
// digits and the terminator fit the 16-byte buffer.
std::string indexedSoundId(const IndexEntry& entry) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%012" PRIx64, soundHash64(entry.path) & kLow48Bits);
    return "lib_" + entry.group + "_" + digits;
}

std::int32_t addIndexedSounds(Catalog& catalog, const std::vector<IndexEntry>& entries, const Rules& rules,
                              std::int32_t minConfidence, std::uint64_t mostPerCategory, double mostSeconds) {
    std::vector<const IndexEntry*> candidates;
    for (const IndexEntry& e : entries) {
        if (isCandidate(e, rules, minConfidence)) candidates.push_back(&e);
    }
    // On equal confidence the shorter sound goes first, which fits more sounds into the allowed
    // seconds.
    std::stable_sort(candidates.begin(), candidates.end(), [](const IndexEntry* a, const IndexEntry* b) {
        if (a->confidence != b->confidence) return a->confidence > b->confidence;
        return a->length_ms < b->length_ms;
    });

    std::unordered_set<std::uint64_t, KeyedHash> fingerprints;
    KeyedSet ids;
    for (const Sample& entry : catalog.entries) {
        fingerprints.insert(soundFingerprint(entry));
        ids.insert(entry.id);
    }

    std::map<std::string, std::uint64_t> perCategory;
    double seconds = 0.0;
    std::int32_t added = 0;
    for (const IndexEntry* e : candidates) {
        if (perCategory[e->category] >= mostPerCategory) continue;
        // Goes on instead of stopping, since a shorter sound may still fit: with 898 of 900
        // seconds used, 3 seconds are passed over but 1.5 are taken.
        if (seconds + static_cast<double>(e->length_ms) / 1000.0 > mostSeconds) continue;
        const fs::path path = platform::pathFromUtf8(e->path);
        const std::string id = indexedSoundId(*e);
        if (ids.count(id) != 0) continue;
        Sample sound;
        if (!readIndexedSound(*e, path, sound)) continue;
        // Comes after reading because the fingerprint is taken from the loaded sound; it catches
        // copies under other paths, whose ids differ.
        if (!fingerprints.insert(soundFingerprint(sound)).second) continue;  // the same audio once

        sound.id = id;
        sound.category = e->category;
        sound.group = rules.mapBank(e->group);
        sound.path = path;
        sound.own_sound = true;
        sound.indexed = true;
        sound.gain = levelGain(sound.rms);
        sound.releasePcm();
        ++perCategory[e->category];
        ++catalog.my_sounds_count;
        seconds += sound.length_ms / 1000.0;
        ids.insert(id);
        catalog.entries.push_back(std::move(sound));
        ++added;
    }
    if (added > 0) catalog.finishIndex();
    return added;
}

}  // namespace km
