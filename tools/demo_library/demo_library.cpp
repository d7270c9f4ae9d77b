#include "demo_library/demo_library.h"

#include "catalog/library_version.h"
#include "catalog/sample.h"
#include "rules/sample_name.h"
#include "catalog/wav_writer.h"
#include "demo_library/sound_recipes.h"
#include "model/ascii.h"
#include "platform/os/file_io.h"
#include "rules/sound_ids.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cmath>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include <unistd.h>

namespace km::demo {

namespace fs = std::filesystem;

namespace {

// Library-2 sounds sit in one folder per category, then one per group.
const std::map<std::string, std::string>& categoryFolders() {
    static const std::map<std::string, std::string> folders{
        {"CLAP", "Clap"},       {"CLOSED_HAT", "Hat Closed"}, {"CRASH", "Crash"}, {"KICK", "Kick"},
        {"OPEN_HAT", "Hat Open"}, {"PERC", "Perc"},           {"RIDE", "Ride"},   {"SHAKER", "Shaker"},
        {"SNAP", "Snap"},       {"SNARE", "Snare"},           {"TOM", "Tom"},
    };
    return folders;
}

// Silence between the sounds of the audition file.
constexpr double kAuditionGapMs = 350.0;
// Legacy sounds take variations far from the numbers of a group's own sounds.
constexpr std::int32_t kLegacyVariantBase = 1000;

std::string underscoresToBlanks(std::string text) {
    std::replace(text.begin(), text.end(), '_', ' ');
    return text;
}

bool equalsIgnoringCase(const std::string& a, const std::string& b) { return lowerAscii(a) == lowerAscii(b); }

// Sounds per group: the option's number, or the inventory's.
std::int32_t countFor(const DemoOptions& options, std::int32_t expected) {
    return options.soundsPerGroup > 0 ? options.soundsPerGroup : std::max(expected, 0);
}

bool ignored(const Rules& r, const std::string& folderName) {
    return std::find(r.ignoredFolders.begin(), r.ignoredFolders.end(), folderName) != r.ignoredFolders.end();
}

// A library-2 folder name keeps a group's files in that group: the folder tables either do
// not know it or name the same group, and the scan does not skip it.
bool keepsGroup(const Rules& r, const std::string& folderName, const std::string& group) {
    const auto bank = r.folderBanks.find(folderName);
    return !ignored(r, folderName) && (bank == r.folderBanks.end() || bank->second == group);
}

// The library-2 group folder: the rulebook's own folder for the group when it has one, else
// the group name with blanks.
std::string groupFolderV2(const Rules& r, const std::string& group) {
    for (const auto& [folder, g] : r.groupFolders)
        if (g == group && keepsGroup(r, folder, group)) return folder;
    const std::string blanks = underscoresToBlanks(group);
    return keepsGroup(r, blanks, group) ? blanks : group;
}

bool planV2(const Rules& r, const DemoOptions& options, LibraryPlan& plan, std::string& message) {
    for (const auto& [category, groups] : r.inventory) {
        const auto known = categoryFolders().find(category);
        const std::string top = known != categoryFolders().end() ? known->second : category;
        for (const auto& [group, expected] : groups) {
            const std::string folder = groupFolderV2(r, group);
            if (!keepsGroup(r, folder, group)) {
                message = "no folder keeps the sounds of " + group;
                return false;
            }
            for (std::int32_t k = 0; k < countFor(options, expected); ++k)
                plan.sounds.push_back({category, group, group, k, fs::path(top) / folder,
                                       group + "_" + std::to_string(k + 1), false});
        }
    }
    return true;
}

// The group a library-3 folder rule gives a file whose base name is `name` (lower case).
std::string groupOfRule(const FolderRule& rule, const std::string& name) {
    std::string best;
    std::size_t bestLength = 0;
    bool found = false;
    for (const auto& [prefix, group] : rule.prefixes) {
        const bool matches = name == prefix || (name.size() > prefix.size() && name.compare(0, prefix.size(), prefix) == 0 &&
                                                name[prefix.size()] == '_');
        if (matches && (!found || prefix.size() > bestLength)) {
            best = group;
            bestLength = prefix.size();
            found = true;
        }
    }
    return found && !best.empty() ? best : rule.bank;
}

std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find(separator, start);
        if (end == std::string::npos) end = text.size();
        parts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// A folder name for a lower-case key part, spelled as the inventory spells its words
// ("clap hh & lofi" -> "Clap HH & LoFi").
std::string spellFolder(const std::string& keyPart, const std::map<std::string, std::string>& spelling) {
    std::string out, word;
    auto flush = [&] {
        if (word.empty()) return;
        const auto known = spelling.find(word);
        if (known != spelling.end()) {
            out += known->second;
        } else {
            word[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(word[0])));
            out += word;
        }
        word.clear();
    };
    for (char c : keyPart) {
        if (c == ' ') {
            flush();
            out += ' ';
        } else {
            word.push_back(c);
        }
    }
    flush();
    return out;
}

bool planV3(const Rules& r, const DemoOptions& options, LibraryPlan& plan, std::string& message) {
    std::map<std::string, std::string> spelling;  // lower-case word -> the inventory's spelling
    for (const auto& [category, groups] : r.inventory)
        for (const auto& [group, expected] : groups)
            for (const std::string& word : split(group, '_'))
                if (!word.empty()) spelling.emplace(lowerAscii(word), word);

    // Folder rules that file each group's names under that group.
    std::map<std::string, std::vector<std::string>> candidates;  // group -> folder keys
    std::map<std::string, std::map<std::string, int>> topUse;     // category -> top folder -> uses
    for (const auto& [category, groups] : r.inventory)
        for (const auto& [group, expected] : groups) {
            (void)expected;
            for (const auto& [key, rule] : r.library3Folders) {
                const std::vector<std::string> parts = split(key, '/');
                if (groupOfRule(rule, lowerAscii(group)) != group || equalsIgnoringCase(parts.front(), r.legacyFolder))
                    continue;
                candidates[group].push_back(key);
                ++topUse[category][parts.front()];
            }
        }

    // The group and number of each legacy name ("Closed_Hat_Clean_3" of "Closed_Hat_Clean_3_(12ms)").
    std::set<std::string> legacyNumbers;
    for (const auto& [stem, legacy] : r.legacySounds) {
        const std::string base = parseSampleName(stem).base;
        if (base.empty()) continue;
        const std::string rest = stem.substr(base.size() + 1);
        legacyNumbers.insert(base + "_" + rest.substr(0, rest.find('_')));
    }

    // Per group: a folder named after the group, then the top folder its category uses most.
    for (const auto& [category, groups] : r.inventory)
        for (const auto& [group, expected] : groups) {
            const auto found = candidates.find(group);
            if (found == candidates.end()) {
                message = "no library-3 folder files its sounds under " + group;
                return false;
            }
            const std::string own = lowerAscii(underscoresToBlanks(group));
            auto rank = [&](const std::string& key) {
                const std::vector<std::string> parts = split(key, '/');
                return std::make_pair(parts.back() == own ? 1 : 0, topUse[category][parts.front()]);
            };
            std::string key = found->second.front();
            for (const std::string& k : found->second)
                if (rank(k) > rank(key)) key = k;

            fs::path folder;
            for (const std::string& part : split(key, '/')) folder /= spellFolder(part, spelling);
            if (normalizeFolderKey(folder.generic_string()) != key || ignored(r, folder.filename().string())) {
                message = "cannot spell the folder " + key;
                return false;
            }
            std::int32_t placedLegacy = 0;
            for (const auto& [stem, legacy] : r.legacySounds) placedLegacy += legacy.bank == group ? 1 : 0;
            const std::int32_t count = options.soundsPerGroup > 0 ? options.soundsPerGroup
                                                                  : std::max(expected - placedLegacy, 0);
            // Numbers the legacy sounds already use would give two sounds one id; skip them.
            for (std::int32_t k = 0, number = 1; k < count; ++number) {
                const std::string stem = group + "_" + std::to_string(number);
                if (legacyNumbers.count(stem)) continue;
                plan.sounds.push_back({category, group, group, k++, folder, stem, false});
            }
        }

    // The library-2 sounds a library-3 folder keeps in its legacy folder, under their own names.
    std::map<std::string, std::int32_t> perHome;
    for (const auto& [stem, legacy] : r.legacySounds) {
        const std::string voice = legacy.bank.empty() ? legacy.home : legacy.bank;
        plan.sounds.push_back({legacy.category, legacy.bank.empty() ? "legacy" : legacy.bank, voice,
                               kLegacyVariantBase + perHome[voice]++, fs::path(r.legacyFolder), stem, true});
    }
    return true;
}

// Runs job(i) for i in 0..count-1 on `threads` threads (0: one per core).
template <class Job>
void parallelFor(std::size_t count, unsigned threads, Job job) {
    unsigned n = threads > 0 ? threads : std::max(1u, std::thread::hardware_concurrency());
    n = static_cast<unsigned>(std::min<std::size_t>(n, std::max<std::size_t>(count, 1)));
    std::atomic<std::size_t> next{0};
    auto worker = [&] {
        for (std::size_t i = next++; i < count; i = next++) job(i);
    };
    std::vector<std::thread> pool;
    for (unsigned t = 1; t < n; ++t) pool.emplace_back(worker);
    worker();
    for (std::thread& t : pool) t.join();
}

Sample toSample(const synth::DrumSound& sound) {
    Sample s;
    s.sample_rate = synth::kSampleRate;
    s.left = sound.left;
    s.right = sound.right;
    return s;
}

// Written last and atomically, so an interrupted run leaves a folder the scan does not take
// for a library.
// A hidden folder beside `target` that becomes `target` in one rename once it is complete;
// removed with everything in it unless it was moved into place.
class StagingFolder {
public:
    explicit StagingFolder(const fs::path& target) : target_(target.lexically_normal()) {
        if (!target_.has_filename()) target_ = target_.parent_path();  // "Library/" names "Library"
    }
    StagingFolder(const StagingFolder&) = delete;
    StagingFolder& operator=(const StagingFolder&) = delete;
    ~StagingFolder() {
        std::error_code ec;
        if (!path_.empty()) fs::remove_all(path_, ec);
    }

    bool make() {
        if (target_.filename().empty()) return false;
        std::error_code ec;
        const fs::path parent = target_.parent_path().empty() ? fs::path(".") : target_.parent_path();
        fs::create_directories(parent, ec);
        for (int attempt = 0; attempt < kStagingAttempts; ++attempt) {
            const fs::path candidate =
                parent / ("." + target_.filename().string() + ".partial-" + std::to_string(::getpid()) + "-" +
                          std::to_string(attempt));
            if (fs::create_directory(candidate, ec) && !ec) {
                path_ = candidate;
                return true;
            }
        }
        return false;
    }

    const fs::path& path() const { return path_; }

    // Replaces a missing or empty target folder.
    bool moveIntoPlace() {
        std::error_code ec;
        fs::rename(path_, target_, ec);
        if (ec) return false;
        path_.clear();
        return true;
    }

private:
    static constexpr int kStagingAttempts = 100;
    fs::path target_;
    fs::path path_;
};

bool writeMarker(const fs::path& folder, std::int32_t libraryVersion, std::string& message) {
    nlohmann::ordered_json marker;
    marker["product"] = std::string(kLibraryMarkerProduct);
    marker["library"] = libraryVersion;
    marker["name"] = "KESTO MAR demo library";
    marker["made_by"] = "km_demo_library: synthesized drum one-shots";
    const fs::path target = folder / kLibraryMarkerFile;
    if (!platform::writeFileAtomically(target, marker.dump(2) + "\n")) {
        message = "cannot write " + target.string();
        return false;
    }
    return true;
}

// A legacy sound keeps the rulebook's name, so its sound follows that name's tokens: the note it
// is tuned to and the time before its main transient.
synth::DrumSound renderToName(synth::SoundRecipe recipe, std::uint64_t seed, const std::string& stem) {
    const SampleName name = parseSampleName(stem);
    const double hz = synth::tonalHz(recipe.voice);
    if (name.pitch_class >= 0 && hz > 0.0) {
        // The note of that name nearest to where the voice already sits.
        const int near = synth::nearestNote(hz);
        int note = near - ((near - name.pitch_class) % 12 + 12) % 12;
        if (near - note > 6) note += 12;
        synth::retune(recipe.voice, note);
    }
    if (auto* shaker = std::get_if<synth::ShakerVoice>(&recipe.voice); shaker && name.pre_ms > 0.0f)
        shaker->attackMs = name.pre_ms;
    synth::DrumSound sound = synth::renderDrum(recipe.voice, recipe.finish, seed);
    if (auto* clap = std::get_if<synth::ClapVoice>(&recipe.voice); clap && name.pre_ms > 0.0f && sound.preMs > 0.0) {
        // The flams scale with their spacing: a second pass puts the main hand where the name says.
        clap->spacingMs *= name.pre_ms / sound.preMs;
        sound = synth::renderDrum(recipe.voice, recipe.finish, seed);
    }
    return sound;
}

}  // namespace

const Rules* rulesForVersion(const Rules& rules, std::int32_t libraryVersion) {
    if (libraryVersion <= 2) return &rules;
    if (rules.library3) return rules.library3.get();
    return rules.libraryVersion >= 3 ? &rules : nullptr;
}

bool planLibrary(const Rules& rules, const DemoOptions& options, LibraryPlan& plan, std::string& message) {
    plan = LibraryPlan{};
    const Rules* r = rulesForVersion(rules, options.libraryVersion);
    if (!r) {
        message = "the rulebook has no library " + std::to_string(options.libraryVersion);
        return false;
    }
    plan.libraryVersion = options.libraryVersion >= 3 ? 3 : 2;
    if (r->inventory.empty()) {
        message = "the rulebook's inventory is empty";
        return false;
    }
    return plan.libraryVersion >= 3 ? planV3(*r, options, plan, message) : planV2(*r, options, plan, message);
}

DemoSound renderPlannedSound(const PlannedSound& planned) {
    const synth::SoundRecipe recipe = synth::recipeFor(planned.category, planned.voiceGroup, planned.variant);
    const std::uint64_t seed = synth::soundSeed(planned.voiceGroup, planned.variant);
    DemoSound out;
    out.fileName = planned.stem;
    if (planned.fixedName) {
        out.sound = renderToName(recipe, seed, planned.stem);
    } else {
        out.sound = synth::renderDrum(recipe.voice, recipe.finish, seed);
        if (recipe.noteToken && out.sound.midiNote >= 0) out.fileName += "_(" + synth::noteName(out.sound.midiNote) + ")";
        const long pre = std::lround(out.sound.preMs);
        if (recipe.preToken && pre >= 1) out.fileName += "_(" + std::to_string(pre) + "ms)";
    }
    out.fileName += ".wav";
    return out;
}

bool writeDemoLibrary(const fs::path& folder, const Rules& rules, const DemoOptions& options,
                      WriteSummary& summary, std::string& message) {
    const auto start = std::chrono::steady_clock::now();
    summary = WriteSummary{};
    LibraryPlan plan;
    if (!planLibrary(rules, options, plan, message)) return false;

    std::error_code ec;
    if (fs::exists(folder, ec) && !fs::is_empty(folder, ec)) {
        message = "the folder is not empty: " + folder.string();
        return false;
    }
    // The library is written beside its place and moved there whole, so an interrupted or
    // failed run never leaves a half library that would pass for the user's own.
    StagingFolder staging(folder);
    if (!staging.make()) {
        message = "cannot make the folder " + folder.string();
        return false;
    }
    std::set<fs::path> folders;
    for (const PlannedSound& p : plan.sounds) folders.insert(staging.path() / p.folder);
    for (const fs::path& f : folders) fs::create_directories(f, ec);

    std::mutex failure;
    std::string firstError;
    std::atomic<std::uint64_t> bytes{0};
    parallelFor(plan.sounds.size(), options.threads, [&](std::size_t i) {
        const PlannedSound& p = plan.sounds[i];
        const DemoSound d = renderPlannedSound(p);
        std::string error;
        if (!writeWav24(staging.path() / p.folder / d.fileName, toSample(d.sound), error)) {
            const std::lock_guard<std::mutex> lock(failure);
            if (firstError.empty()) firstError = (p.folder / d.fileName).generic_string() + ": " + error;
            return;
        }
        bytes += 44 + 6 * static_cast<std::uint64_t>(d.sound.left.size());
    });
    if (!firstError.empty()) {
        message = firstError;
        return false;
    }
    if (!writeMarker(staging.path(), plan.libraryVersion, message)) return false;
    if (!staging.moveIntoPlace()) {
        message = "cannot move the library into " + folder.string();
        return false;
    }

    summary.files = plan.sounds.size();
    summary.bytes = bytes;
    summary.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return true;
}

bool writeAudition(const fs::path& file, const Rules& rules, std::int32_t libraryVersion,
                   std::vector<AuditionCue>& cues, std::string& message) {
    DemoOptions options;
    options.libraryVersion = libraryVersion;
    options.soundsPerGroup = 1;
    LibraryPlan plan;
    if (!planLibrary(rules, options, plan, message)) return false;
    std::vector<PlannedSound> firsts;
    for (const PlannedSound& p : plan.sounds)
        if (!p.fixedName) firsts.push_back(p);

    std::vector<synth::DrumSound> sounds(firsts.size());
    parallelFor(firsts.size(), 0, [&](std::size_t i) { sounds[i] = renderPlannedSound(firsts[i]).sound; });

    Sample all;
    all.sample_rate = synth::kSampleRate;
    cues.clear();
    const std::size_t gap = synth::framesOf(kAuditionGapMs);
    for (std::size_t i = 0; i < firsts.size(); ++i) {
        cues.push_back({synth::timeOf(all.left.size()), firsts[i].category, firsts[i].group});
        all.left.insert(all.left.end(), sounds[i].left.begin(), sounds[i].left.end());
        all.right.insert(all.right.end(), sounds[i].right.begin(), sounds[i].right.end());
        all.left.resize(all.left.size() + gap, 0.0f);
        all.right.resize(all.right.size() + gap, 0.0f);
    }
    return writeWav24(file, all, message);
}

}  // namespace km::demo
