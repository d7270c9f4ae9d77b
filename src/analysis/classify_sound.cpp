/*
 * Takes each file through a chain of early exits: size, decoding, silence, duplicate, loop,
 * length. Only a file that survives them gets a type, genres and the one-shot check. The library's
 * fingerprints and reference sounds are gathered once per run, and each file adds its own
 * fingerprint when it passes the duplicate test, so the order of the files decides which of two
 * equal ones is refused. A type comes from names first; the vote by sound fills in a missing group
 * or, with no name to go by, the whole type.
 */
#include "analysis/classify_sound.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <system_error>

#include "analysis/genre_suggestions.h"
#include "analysis/one_shot_check.h"
#include "analysis/pitch_estimate.h"
#include "analysis/reference_votes.h"
#include "analysis/sound_map.h"
#include "analysis/sound_name_parse.h"
#include "catalog/audio_file_reader.h"
#include "catalog/catalog.h"
#include "catalog/sound_features.h"
#include "catalog/sound_fingerprint.h"
#include "model/ascii.h"
#include "platform/os/paths.h"
#include "rules/rulebook.h"
#include "rules/rules.h"
#include "rules/sample_name.h"

namespace km {

namespace {

namespace fs = std::filesystem;

// Peaks up to -100 dB of full scale count as silence.
constexpr float kSilentPeak = 0.00001f;
constexpr double kLoopTestFromMs = 2000.0;     // only longer files are tested as loops
// Applied after the loop test, so a 20 s loop is reported as a loop and not as too long.
constexpr double kLongestHitMs = 12000.0;
constexpr std::int32_t kFolderLevels = 2;

// Loop test: 10 ms blocks, onsets at 30 % of the peak that double the block before, 80 ms apart.
constexpr std::int32_t kLoopBlocksPerSecond = 100;
// The threshold follows the file's own peak, so a quiet loop is judged like a loud one: a peak of
// 0.8 gives 0.24.
constexpr double kOnsetShareOfPeak = 0.3;
constexpr float kOnsetRise = 2.0f;
constexpr std::size_t kOnsetGapBlocks = 8;
constexpr int kLoopOnsets = 4;

// Tempo estimate: 5 ms envelope, whole tempos 70..180.
constexpr std::int32_t kEnvelopePerSecond = 200;
constexpr int kSlowestTempo = 70;
constexpr int kFastestTempo = 180;

// These four all lie above kChosenConfidence, so a file typed by name or folder starts chosen once
// it passes the check. Only a type found by sound alone can fall below that line.
constexpr std::int32_t kConfidenceFolder = 70;
constexpr std::int32_t kConfidenceName = 80;
constexpr std::int32_t kConfidenceFolderAndSound = 80;
constexpr std::int32_t kConfidenceNameAndSound = 90;
// Caps a type found by sound alone at 85, and it takes about 58.3 % of the vote to reach the 50
// that starts a file chosen.
constexpr double kSoundOnlyShare = 0.85;

using Scores = std::map<std::string, double>;

// The best-scored name: the first in text order among equal scores.
std::string bestOf(const Scores& scores) {
    std::string best;
    double bestScore = 0.0;
    // Lets the first entry win even with a score of 0; an empty map gives an empty name.
    bool any = false;
    for (const auto& [name, score] : scores) {
        if (!any || score > bestScore) {
            best = name;
            bestScore = score;
            any = true;
        }
    }
    return best;
}

// What a run builds once from the catalog.
struct RunData {
    // The value is what a duplicate is reported against: a library entry's id, or the name of an
    // earlier file of this run.
    std::map<std::uint64_t, std::string> fingerprints;
    SoundReferenceSet references;
};

// Without a catalog both parts start empty, yet the fingerprints still fill up during the run, so
// repeats among the files themselves are found.
RunData prepare(const Catalog* catalog) {
    RunData data;
    if (catalog == nullptr) return data;
    std::vector<ReferenceSound> references;
    for (const Sample& entry : catalog->entries) {
        // An entry skipped here neither votes nor makes a file a duplicate.
        if (!hasSoundAudio(entry) || entry.indexed || entry.has_folder_group) continue;
        data.fingerprints.emplace(soundFingerprint(entry), entry.id);
        // Own sounds the user never confirmed may be typed wrongly: they do not vote.
        if (!entry.own_sound || entry.confirmed)
            references.push_back({soundFeatures(entry), entry.category, entry.group});
    }
    data.references = SoundReferenceSet(std::move(references));
    return data;
}

// Category and group from the file's name, else from up to two of its folders' names (a loops
// folder gives none). True in `fromFolder` when a folder gave the category.
std::string typeFromNames(const fs::path& path, const std::string& fileName, const Rules& rules, std::string& group,
                          bool& fromFolder) {
    // `group` is filled by the same roleFromName call that gives the category, so a caller must
    // pass it in empty to tell whether a name supplied it.
    fromFolder = false;
    std::string category = roleFromName(fileName, rules, group);
    fs::path folder = path.parent_path();
    // Nearest folder first: for Kicks/Vol 1/a01.wav, level 0 reads "Vol 1" and, if that gives no
    // category, level 1 reads "Kicks".
    for (std::int32_t level = 0; level < kFolderLevels && category.empty(); ++level) {
        if (folder.filename().empty()) break;
        const std::string name = platform::pathToUtf8(folder.filename());
        // Ends the whole search rather than skipping one level: in Kicks/Loops/x.wav the "Kicks"
        // above is not read either.
        if (lowerAscii(name).find("loop") != std::string::npos) break;
        category = roleFromName(name, rules, group);
        fromFolder = !category.empty();
        const fs::path parent = folder.parent_path();
        if (parent == folder) break;
        folder = parent;
    }
    return category;
}

// The guard's groups whose allowances apply only to sounds named for them.
bool guardedGroup(const std::string& group) {
    // The guard is derived from the shared rules(), not from the Rules passed to the classifier.
    const Rules& guard = oneShotGuardRules(rules());
    return guard.tonalBanks.count(group) > 0 || guard.bodyKickBanks.count(group) > 0 ||
           guard.clipBanks.count(group) > 0 || guard.maxLengthMs.count(group) > 0;
}

// Leaves `ok` and `chosen` untouched at false. A corrupt file is the one refusal here that the
// user can't override.
void refuseByCheck(SoundClassification& record, const std::string& verdict) {
    record.leftOut = verdict;
    record.problem = verdict;
    record.canAddAnyway = verdict != kVerdictCorrupt;
}

// Type, pitch, note, genres and the one-shot check of a file that is not a loop and not too long.
void typeAndCheck(SoundClassification& record, Sample& sample, const std::string& key, const Rules& rules,
                  const RunData& run) {
    // Only a vote reads the features; a pure function, so they are computed when one is held.
    std::optional<SoundFeatures> measured;
    auto features = [&]() -> const SoundFeatures& {
        if (!measured) measured = soundFeatures(sample);
        return *measured;
    };
    std::string group;
    bool fromFolder = false;
    std::string category = typeFromNames(record.path, record.fileName, rules, group, fromFolder);
    // Noted now because record.group may later be filled by a vote or by the rulebook, and the
    // check below has to know where the group came from.
    const bool groupFromNames = !group.empty();

    if (!category.empty()) {
        record.category = category;
        record.foundBy = fromFolder ? "folder" : "name";
        record.confidence = fromFolder ? kConfidenceFolder : kConfidenceName;
        if (!group.empty()) {
            record.group = group;
        } else if (!run.references.empty()) {
            Scores scores;
            // The vote is held within the category the name gave, so it can add a group but can't
            // overrule the name. Agreement raises the confidence by ten: 80 to 90 for a name, 70
            // to 80 for a folder.
            const double total = voteReferenceGroups(run.references, features(), category, scores);
            if (total > 0.0 && !scores.empty()) {
                record.group = bestOf(scores);
                record.foundBy += " + sound";
                record.confidence = fromFolder ? kConfidenceFolderAndSound : kConfidenceNameAndSound;
            }
        }
    } else if (!run.references.empty()) {
        Scores groups;
        const double total = voteReferenceGroups(run.references, features(), "", groups);
        Scores categories;
        // Group scores are summed by category, so several middling groups can beat one strong one.
        // With 3 and 2 in one category, 4 in another and a total of 9, the first wins with 5/9,
        // and its confidence is 55.6 * 0.85 = 47, too low to start chosen.
        for (const auto& [name, score] : groups) categories[rules.categoryOfGroup(name)] += score;
        if (total > 0.0 && !categories.empty()) {
            category = bestOf(categories);
            record.category = category;
            record.confidence = static_cast<std::int32_t>(std::round(categories[category] * 100.0 / total * kSoundOnlyShare));
            record.foundBy = "sound";
            Scores within;
            // A second vote inside the winning category picks the group; the best group of the
            // open vote may belong to another category.
            voteReferenceGroups(run.references, features(), category, within);
            if (!within.empty()) record.group = bestOf(within);
        }
    }

    // A file without a type is still checked, so a verdict such as corrupt is reported in place of
    // "type unknown".
    if (category.empty()) {
        sample.group.clear();
        const std::string verdict = checkOneShot(sample, "", kFileVocalMs);
        record.leftOut = verdict;
        record.problem = verdict.empty() ? kTypeUnknownProblem : verdict;
        record.canAddAnyway = verdict != kVerdictCorrupt;
        return;
    }

    // The last resort for a group is the first one the rulebook lists for the category; if it
    // lists none, the group stays empty.
    if (record.group.empty()) {
        const auto listed = rules.inventory.find(category);
        if (listed != rules.inventory.end() && !listed->second.empty()) record.group = listed->second.begin()->first;
    }
    // Other categories keep pitchHz at 0, so their note rests on the key in the file name.
    if (category == "TOM" || category == "KICK" || category == "PERC" || category == "SNARE")
        record.pitchHz = estimatePitchHz(sample);
    record.note = !key.empty() ? key : pitchNoteName(record.pitchHz);
    record.genres = suggestGenresForSound(rules, category, record.group, kGenreSuggestionLimit);
    // The check sees a guarded group only when a name supplied it. One that came from the vote or
    // the rulebook is blanked for the check, so a guess can't claim that group's allowances, while
    // the record still shows it.
    sample.group = !groupFromNames && guardedGroup(record.group) ? std::string() : record.group;
    const std::string verdict = checkOneShot(sample, category, kFileVocalMs);
    if (verdict.empty()) {
        record.ok = true;
        record.chosen = record.confidence >= kChosenConfidence;
    } else {
        refuseByCheck(record, verdict);
    }
}

// `run` is changed here: a file that passes the duplicate test is registered for the files after
// it.
SoundClassification classifyOne(const fs::path& path, const Rules& rules, RunData& run) {
    SoundClassification record;
    record.path = path;
    record.fileName = platform::pathToUtf8(path.filename());

    std::error_code error;
    // The overload with an error code doesn't throw on a missing or unreadable file, so one bad
    // path costs one record and not the run.
    const std::uintmax_t size = fs::file_size(path, error);
    if (error) {
        record.problem = "cannot read";
        return record;
    }
    if (size > kClassifyMaxFileBytes) {
        record.problem = "file over 64 MB";
        return record;
    }

    Sample sample;
    std::string message;
    if (!readAudioFile(path, sample, message)) {
        record.problem = message;
        record.leftOut = kVerdictCorrupt;
        return record;
    }
    // Comes before the length and peak are read from the sample below.
    sample.measure();
    const SampleName parsed = parseSampleName(nameStem(record.fileName));
    sample.pre_ms = parsed.pre_ms;
    sample.note = parsed.note;
    sample.pitch_class = parsed.pitch_class;
    sample.shaker_kind = parsed.shaker_kind;
    record.lengthMs = sample.length_ms;
    record.bpm = tempoFromName(record.fileName);
    const std::string key = keyFromName(record.fileName);

    if (sample.peak <= kSilentPeak) {
        record.problem = "silent";
        record.leftOut = kVerdictSilence;
        return record;
    }

    // Tested before loop and length, so the second copy of a refused loop is reported as a
    // duplicate. Silent files return earlier and are not registered.
    const std::uint64_t fingerprint = soundFingerprint(sample);
    if (const auto seen = run.fingerprints.find(fingerprint); seen != run.fingerprints.end()) {
        record.duplicateOf = seen->second;
        record.problem = "the same sound as " + seen->second;
        return record;
    }
    run.fingerprints.emplace(fingerprint, record.fileName);

    if (record.lengthMs > kLoopTestFromMs && soundsLikeLoop(sample)) {
        record.loop = true;
        // A tempo written in the name wins; the estimate runs only when the name gave 0.
        if (record.bpm == 0.0f) record.bpm = estimateLoopTempo(sample);
        record.note = key;
        record.problem = "a loop - KESTO MAR uses single hits";
        record.leftOut = "Loop";
        return record;
    }
    if (record.lengthMs > kLongestHitMs) {
        record.problem = "longer than 12 s - not a single hit";
        record.leftOut = "Too long";
        return record;
    }
    typeAndCheck(record, sample, key, rules, run);
    return record;
}

}  // namespace

bool soundsLikeLoop(const Sample& sample) {
    // 441 samples at 44.1 kHz. A rate below 100 gives 0 and the sample is taken for no loop.
    const std::int32_t block = sample.sample_rate / kLoopBlocksPerSecond;
    const std::vector<float>& left = sample.left;
    const std::vector<float>& right = sample.rightOrLeft();
    const std::size_t n = left.size();
    if (block < 1 || n < static_cast<std::size_t>(block)) return false;
    const auto b = static_cast<std::size_t>(block);
    const double threshold = kOnsetShareOfPeak * std::max(sample.peak, 0.000001f);
    float previous = 0.0f;
    int counted = 0;
    std::size_t lastCounted = 0;
    // Whole blocks only: a shorter rest at the end is dropped.
    for (std::size_t k = 0; (k + 1) * b <= n; ++k) {
        float e = 0.0f;
        for (std::size_t i = k * b; i < (k + 1) * b; ++i) e = std::max(e, std::fabs((left[i] + right[i]) * 0.5f));
        // With a peak of 0.8, a block at 0.5 after one at 0.2 is an onset: above 0.24 and more
        // than twice 0.2. The test for `counted == 0` lets the first onset fall within the first
        // eight blocks, where the gap to the initial lastCounted would reject it.
        if (e > threshold && e > kOnsetRise * previous && (counted == 0 || k - lastCounted >= kOnsetGapBlocks)) {
            ++counted;
            lastCounted = k;
        }
        // Updated on every block, counted or not, so a held sound gives one onset and not a
        // series.
        previous = e;
    }
    return counted >= kLoopOnsets;
}

// Takes the RMS level of each hop, keeps only its rises, and scores each tempo by how well those
// rises repeat one beat and two beats later.
float estimateLoopTempo(const Sample& sample) {
    const std::int32_t hop = sample.sample_rate / kEnvelopePerSecond;
    if (hop <= 0) return 0.0f;
    const std::vector<float>& left = sample.left;
    const std::vector<float>& right = sample.rightOrLeft();
    const auto h = static_cast<std::size_t>(hop);
    std::vector<double> envelope;
    for (std::size_t start = 0; start + h <= left.size(); start += h) {
        double sum = 0.0;
        for (std::size_t i = start; i < start + h; ++i) {
            const float mid = (left[i] + right[i]) * 0.5f;
            sum += static_cast<double>(mid) * mid;
        }
        envelope.push_back(std::sqrt(sum / static_cast<double>(h)));
    }
    const std::size_t n = envelope.size();
    std::vector<double> onset(n, 0.0);
    // Falling levels become 0, so decays add nothing to the score.
    if (n >= 2)
        for (std::size_t i = 1; i < n; ++i) onset[i] = std::max(envelope[i] - envelope[i - 1], 0.0);

    auto lagScore = [&](std::size_t lag) {
        double score = 0.0;
        // A lag longer than the file scores 0, so a short loop may be judged on the one-beat lag
        // alone.
        if (lag >= n) return score;
        for (std::size_t i = 0; i + lag < n; ++i) score += onset[i + lag] * onset[i];
        return score;
    };
    int bestTempo = 0;
    double bestScore = 0.0;
    for (int tempo = kSlowestTempo; tempo <= kFastestTempo; ++tempo) {
        // The lags assume 200 envelope values a second whatever the rate.
        const double beat = 60.0 / tempo * kEnvelopePerSecond;
        // The two-beat lag is rounded from the exact beat, not doubled from the rounded one: at
        // 180 BPM the beat is 66.67 values, giving lags of 67 and 133.
        const double score = lagScore(static_cast<std::size_t>(std::round(beat))) +
                             lagScore(static_cast<std::size_t>(std::round(2.0 * beat)));
        if (score > bestScore) {
            bestScore = score;
            bestTempo = tempo;
        }
    }
    return static_cast<float>(bestTempo);
}

std::vector<SoundClassification> classifySoundFiles(const std::vector<std::filesystem::path>& files,
                                                    const Rules& rules, const Catalog* catalog,
                                                    const ClassifyProgress& progress) {
    std::vector<SoundClassification> records;
    if (files.empty()) return records;
    RunData run = prepare(catalog);
    records.reserve(files.size());
    for (const fs::path& path : files) {
        // Asked between files and not before the first, so a non-empty list yields at least one
        // record even if the run is stopped at once.
        if (!records.empty() && progress && !progress(records.size())) break;
        records.push_back(classifyOne(path, rules, run));
    }
    return records;
}

}  // namespace km
