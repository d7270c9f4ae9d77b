/*
 * Turns the offered sounds of a Loop to kit result into files in My Sounds by way of a private
 * work folder. The export filters the found sounds, writes each kept one as a WAV file and builds
 * a record that points at it. Two parallel lists carry the records and the indexes they came from,
 * so that a name saved by the import can be tied back to its found sound. The work folder has to
 * outlive the import, because the records hold paths into it.
 */
#include "library/loop_kit_slices.h"

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <system_error>
#include <utility>

#include "analysis/classify_sound.h"
#include "analysis/genre_suggestions.h"
#include "analysis/pad_classes.h"
#include "catalog/wav_writer.h"
#include "library/import_writer.h"
#include "platform/os/paths.h"
#include "platform/os/temp_dir.h"
#include "rules/rules.h"

namespace km {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kMaxSuggestedGenres = 200;
// Names tried when the clock's name is taken (another run in the same nanosecond, or a leftover).
constexpr int kWorkFolderAttempts = 100;

std::uint64_t steadyNanoseconds() {
    using namespace std::chrono;
    return static_cast<std::uint64_t>(duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count());
}

// A fresh private folder of our own; its name is the work prefix and the clock in hex.
bool makeWorkFolder(fs::path& folder) {
    // The clock is read once and the attempt number is added to it, so a taken name leads to the
    // next value: digits ending in 0f are followed by digits ending in 10.
    const std::uint64_t now = steadyNanoseconds();
    for (int attempt = 0; attempt < kWorkFolderAttempts; ++attempt) {
        // The 11 characters of the prefix, 16 digits and the terminator need 28 bytes.
        char name[48];
        std::snprintf(name, sizeof name, "%s%016" PRIx64, kLoopKitWorkPrefix, now + static_cast<std::uint64_t>(attempt));
        std::error_code error;
        if (platform::createPrivateWorkFolder(name, folder, error)) return true;
        // Only a taken name is worth another try; other errors end the search at once.
        if (error != std::errc::file_exists) return false;
    }
    return false;
}

SoundClassification sliceRecord(const LoopKitSound& sound, const fs::path& file, const std::string& loopName,
                                float tempoBpm, const Rules& rules) {
    SoundClassification record;
    record.path = file;
    // Not the name of the file at `path`, which is just "part" and a number; this one has no
    // extension.
    record.fileName = loopName + " - " + percDisplayName(sound.role, sound.group);
    record.ok = true;
    record.chosen = true;
    record.category = sound.role;
    record.group = sound.group;
    record.confidence = sound.confidence;
    record.foundBy = "loop";
    // A sample without a usable rate is measured at 44100, which keeps the division defined: 22050
    // frames then last 500 ms.
    const double rate = sound.sample.sample_rate > 0 ? sound.sample.sample_rate : 44100.0;
    record.lengthMs = static_cast<double>(sound.sample.left.size()) * 1000.0 / rate;
    record.bpm = tempoBpm;
    record.genres = suggestGenresForSound(rules, sound.role, sound.group, kMaxSuggestedGenres);
    return record;
}

// Removes the work folder with everything in it when the call ends, however it ends.
class WorkFolderRemoval {
public:
    explicit WorkFolderRemoval(fs::path folder) : folder_(std::move(folder)) {}
    ~WorkFolderRemoval() {
        std::error_code ignored;
        // The overload with an error code reports a failed removal without throwing, as an
        // exception leaving a destructor would end the program. A folder that cannot be removed
        // stays behind silently.
        fs::remove_all(folder_, ignored);
    }
    WorkFolderRemoval(const WorkFolderRemoval&) = delete;
    WorkFolderRemoval& operator=(const WorkFolderRemoval&) = delete;

private:
    fs::path folder_;
};

}  // namespace

bool offersLoopKitSound(const LoopKitSound& sound, const Rules& rules) {
    return sound.add && !sound.sample.left.empty() && sound.duplicateOf.empty() && !sound.group.empty() &&
           rules.categoryOfGroup(sound.group) == sound.role;
}

std::string loopKitLoopName(const std::string& loopFileName) {
    // Folders and the last extension are dropped: "a/Break.v2.wav" gives "Break.v2".
    const std::string stem = platform::pathToUtf8(platform::pathFromUtf8(loopFileName).filename().stem());
    return stem.empty() ? "Loop" : stem;
}

int exportLoopKitSlices(const LoopKitResult& result, const fs::path& mySounds, const Rules& rules,
                        const std::string& loopFileName, std::string& message,
                        std::vector<std::pair<int, std::string>>* added) {
    message.clear();
    if (!platform::privateTempFolder()) {
        message = kLoopKitNoTempFolder;
        return 0;
    }
    fs::path work;
    if (!makeWorkFolder(work)) {
        message = kLoopKitCannotWriteTemp;
        return 0;
    }
    // Needs a name to live until the function returns; an unnamed temporary would remove the
    // folder on this very line. Made only after the folder exists, so a failed attempt removes
    // nothing.
    const WorkFolderRemoval removal(work);

    const std::string loopName = loopKitLoopName(loopFileName);
    std::vector<SoundClassification> records;
    std::vector<int> soundOfRecord;
    for (std::size_t i = 0; i < result.sounds.size(); ++i) {
        const LoopKitSound& sound = result.sounds[i];
        if (!offersLoopKitSound(sound, rules)) continue;
        // Numbered by the place in `result.sounds`, so two sounds of the same role and group still
        // get separate files.
        const fs::path file = work / ("part" + std::to_string(i) + ".wav");
        std::string ignored;
        // A sound that cannot be written is passed over and the others go on.
        if (!writeWav24(file, sound.sample, ignored)) continue;
        records.push_back(sliceRecord(sound, file, loopName, result.tempoBpm, rules));
        // Pushed together with its record, so both lists keep the same length: when sounds 0 and 3
        // are kept, record 1 belongs to sound 3.
        soundOfRecord.push_back(static_cast<int>(i));
    }

    int count = 0;
    // Also the case when sounds were offered but none of them could be written.
    if (records.empty()) {
        message = kLoopKitNoNewSounds;
    } else {
        count = importSounds(records, mySounds, rules, message);
        // Pairs are appended, so what the caller already had in `added` stays. A record with an
        // empty saved name gives no pair.
        if (added)
            for (std::size_t r = 0; r < records.size(); ++r)
                if (!records[r].savedName.empty()) added->emplace_back(soundOfRecord[r], records[r].savedName);
    }
    return count;
}

}  // namespace km
