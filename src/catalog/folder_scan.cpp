#include "catalog/folder_scan.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <system_error>
#include <unordered_set>

#include "catalog/audio_file_reader.h"
#include "catalog/catalog_order.h"
#include "catalog/library_links.h"
#include "rules/sample_name.h"
#include "model/ascii.h"
#include "model/utf8_text.h"
#include "platform/os/file_system.h"
#include "platform/os/folder_walk.h"
#include "platform/os/parallel_for.h"
#include "platform/os/paths.h"
#include "rules/sound_ids.h"

namespace km {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kSoundExtension = ".wav";
constexpr std::string_view kHiddenLegacyGroup = "legacy";

using LinkMap = std::map<fs::path, fs::path, CatalogPathLess>;  // listed file -> its audio

// "lib" + digits + ":" begins a saved library reference; such file names would read as one.
bool isReservedName(const std::string& name) {
    if (name.compare(0, 3, "lib") != 0) return false;
    std::size_t i = 3;
    while (i < name.size() && name[i] >= '0' && name[i] <= '9') ++i;
    return i > 3 && i < name.size() && name[i] == ':';
}

std::string slashed(std::string text) {
    std::replace(text.begin(), text.end(), '\\', '/');
    return text;
}

std::string findOr(const std::map<std::string, std::string>& table, const std::string& key) {
    const auto it = table.find(key);
    return it == table.end() ? std::string() : it->second;
}

// The group a library-3 folder rule gives a sound name: the group of the longest prefix the name
// starts with (followed by '_' or nothing), else the rule's bank.
std::string groupByFolderRule(const FolderRule& rule, const std::string& soundName) {
    std::string name = lowerAscii(soundName);
    std::replace(name.begin(), name.end(), '-', '_');
    std::replace(name.begin(), name.end(), ' ', '_');
    const std::string* best = nullptr;
    std::size_t bestLength = 0;
    for (const auto& [prefix, group] : rule.prefixes) {
        const bool matches = name == prefix || (name.size() > prefix.size() && name.compare(0, prefix.size(), prefix) == 0 &&
                                                name[prefix.size()] == '_');
        if (matches && (best == nullptr || prefix.size() > bestLength)) {
            best = &group;
            bestLength = prefix.size();
        }
    }
    return best != nullptr && !best->empty() ? *best : rule.bank;
}

std::string formatNumber(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

// A WAV sound a loop can use, or false with the reason it is refused; a sound longer than a
// one-shot is refused from its header, before its audio is decoded.
bool readUsableSound(const fs::path& audio, Sample& sound, std::string& message) {
    AudioFileInfo info;
    if (!probeWavFile(audio, info, message)) return false;
    if (info.frames == 0) {
        message = "no audio frames";
        return false;
    }
    if (info.sample_rate < kLowestSoundRate || info.sample_rate > kHighestSoundRate) {
        message = "sample rate " + std::to_string(info.sample_rate) + " Hz is outside " +
                  std::to_string(kLowestSoundRate) + ".." + std::to_string(kHighestSoundRate) + " Hz";
        return false;
    }
    if (info.length_ms > kOneShotMaxMs) {
        message = formatNumber(info.length_ms / 1000.0) + " s long, longer than a one-shot (" +
                  formatNumber(kOneShotMaxMs / 1000.0) + " s)";
        return false;
    }
    if (readWavFileWithin(audio, kOneShotMaxMs, sound, message) != AudioReadResult::ok)
        return false;
    if (sound.has_non_finite) {
        message = "holds samples that are not finite numbers";
        return false;
    }
    return true;
}

class FolderScan {
public:
    FolderScan(Catalog& catalog, const fs::path& folder, const std::vector<std::string>& bankNames, const Rules& rules,
               ScanKind kind, SoundMeasures* measures)
        : catalog_(catalog), folder_(folder), bankNames_(bankNames), rules_(rules), mySounds_(kind == ScanKind::mySounds),
          library3_(!mySounds_ && rules.libraryVersion >= 3), measures_(measures) {
        for (const Sample& entry : catalog.entries) ids_.insert(entry.id);
    }

    // Placing the files is quick and stays in file order; reading and measuring them, the costly
    // part, runs on several threads into one slot per file; the slots are then taken in file order,
    // so the catalog is the same whatever the number of threads.
    void run(unsigned threads) {
        std::vector<fs::path> files = walk();
        if (!mySounds_) addLinkedFiles(files);
        std::sort(files.begin(), files.end(), CatalogPathLess());
        std::vector<Step> steps;
        steps.reserve(files.size());
        for (const fs::path& file : files) plan(file, steps);
        platform::parallelFor(steps.size(), threads, [&](std::size_t i) { measureStep(steps[i]); });
        for (Step& step : steps) settle(step);
    }

private:
    struct Placement {
        std::string group;
        const LegacySound* legacy = nullptr;
    };

    std::vector<fs::path> walk() {
        if (!platform::isDirectory(folder_)) return {};  // a missing My Sounds is no news
        platform::FolderWalk walked = platform::walkFolder(folder_);
        for (const std::string& line : walked.skipped) catalog_.warnings.push_back(escapeInvalidUtf8(line));
        catalog_.skipped_count += static_cast<std::int32_t>(walked.skipped.size());
        return std::move(walked.files);
    }

    void addLinkedFiles(std::vector<fs::path>& files) {
        const std::set<fs::path, CatalogPathLess> walked(files.begin(), files.end());
        for (const LibraryLink& link : readLibraryLinks(folder_, &catalog_.warnings)) {
            const fs::path listed = folder_ / platform::pathFromUtf8(link.path);
            if (walked.count(listed) != 0 || links_.count(listed) != 0) continue;  // a real file wins
            LinkedSound sound;
            std::string warning;
            if (!resolveLibraryLink(folder_, link, sound, warning)) {
                catalog_.warnings.push_back(warning);
                continue;
            }
            links_[listed] = sound.audio;
            files.push_back(listed);
        }
    }

    // One file in scan order: a warning to keep in its place, or a placed sound to read.
    struct Step {
        std::string warning;
        bool sound = false;
        Placement placement;
        SampleName parsed;
        std::string stem;
        std::string relative;
        fs::path file;
        fs::path audio;
        bool linked = false;
        // Filled by measureStep, on any thread.
        FileStamp stamp;
        bool stamped = false;
        bool kept = false;  // the measures file holds this sound unchanged
        bool usable = false;
        std::string message;
        Sample measured;
    };

    void plan(const fs::path& file, std::vector<Step>& steps) {
        const std::string name = platform::pathToUtf8(file.filename());
        if (name.size() <= kSoundExtension.size() || !endsWithIgnoringAsciiCase(name, kSoundExtension) || name[0] == '.')
            return;
        const std::string relative = slashed(platform::pathToUtf8(file.lexically_relative(folder_)));
        if (!isValidUtf8(relative)) {
            // Such a name could never be saved in a loop or an index (decision D1).
            Step step;
            step.warning = escapeInvalidUtf8(relative) + ": the file name is not UTF-8, rename it";
            steps.push_back(std::move(step));
            return;
        }
        const std::string parentName = platform::pathToUtf8(file.parent_path().filename());
        if (!mySounds_ && std::find(rules_.ignoredFolders.begin(), rules_.ignoredFolders.end(), parentName) !=
                              rules_.ignoredFolders.end())
            return;
        if (isReservedName(name)) {
            catalog_.scan_notes.push_back(name + ": rename it (\"lib<number>:\" is reserved)");
            return;
        }

        const std::string stem = name.substr(0, name.size() - kSoundExtension.size());
        const SampleName parsed = parseSampleName(stem);
        const std::optional<Placement> placement = library3_ ? placeByLibrary3Rules(file, relative, name, stem, parsed)
                                                             : placeByName(parentName, name, parsed);
        if (!placement) return;
        if (parsed.pre_too_long) catalog_.scan_notes.push_back(name + ": pre-transient over 500 ms, not applied");
        if (ids_.count(stem) != 0) return;  // an earlier scan's sound keeps the id

        Step step;
        step.sound = true;
        step.placement = *placement;
        step.parsed = parsed;
        step.stem = stem;
        step.relative = relative;
        step.file = file;
        const auto link = links_.find(file);
        step.linked = link != links_.end();
        step.audio = step.linked ? link->second : file;
        steps.push_back(std::move(step));
    }

    // Reads only the step and the measures file (which nobody changes meanwhile). A sound whose id
    // an earlier file of this scan takes is measured all the same and dropped by settle().
    void measureStep(Step& step) const {
        if (!step.sound) return;
        // Taken before the file is read: a file that changes meanwhile is measured again next time.
        step.stamped = measures_ != nullptr && fileStampOf(step.audio, step.stamp);
        step.kept = step.stamped && measures_->holds(step.audio, step.stamp);
        if (step.kept) return;
        Sample& sound = step.measured;
        step.usable = readUsableSound(step.audio, sound, step.message);
        if (!step.usable) return;
        sound.measure();
        sound.path = step.audio;
        sound.releasePcm();  // reads only the audio and the measures, so it may come before fill()
    }

    void settle(Step& step) {
        if (!step.sound) {
            catalog_.warnings.push_back(std::move(step.warning));
            return;
        }
        if (ids_.count(step.stem) != 0) return;  // the first in catalog order keeps the id
        Sample sound;
        if (step.kept) {
            measures_->restore(step.audio, step.stamp, sound);
        } else if (!step.usable) {
            catalog_.warnings.push_back(step.relative + ": " + step.message);
            return;
        } else {
            sound = std::move(step.measured);
        }
        fill(sound, step.placement, step.parsed, step.stem);
        sound.path = step.audio;
        if (step.linked) sound.listed_path = step.file;
        count(sound, step.placement);
        sound.releasePcm();
        if (step.stamped && !step.kept) measures_->remember(step.audio, step.stamp, sound);
        ids_.insert(sound.id);
        catalog_.entries.push_back(std::move(sound));
    }

    // Library 3: the legacy table for the legacy folder, the folder rules for every other file.
    std::optional<Placement> placeByLibrary3Rules(const fs::path& file, const std::string& relative,
                                                  const std::string& name, const std::string& stem,
                                                  const SampleName& parsed) {
        const fs::path rel = file.lexically_relative(folder_);
        const std::string top = rel.empty() ? std::string() : platform::pathToUtf8(*rel.begin());
        Placement placement;
        if (equalsIgnoringAsciiCase(top, rules_.legacyFolder)) {  // decision D23
            const auto legacy = rules_.legacySounds.find(stem);
            if (legacy == rules_.legacySounds.end()) {
                catalog_.unplaced.push_back(rules_.legacyFolder + "/" + name);
                return std::nullopt;
            }
            placement.legacy = &legacy->second;
            placement.group = legacy->second.bank.empty() ? std::string(kHiddenLegacyGroup) : legacy->second.bank;
            return placement;
        }
        const std::string key = normalizeFolderKey(slashed(platform::pathToUtf8(rel.parent_path())));
        const auto rule = rules_.library3Folders.find(key);
        if (rule != rules_.library3Folders.end())
            placement.group = groupByFolderRule(rule->second, parsed.base.empty() ? stem : parsed.base);
        if (placement.group.empty()) {
            catalog_.unplaced.push_back(relative);
            return std::nullopt;
        }
        return placement;
    }

    // Library 2 and My Sounds: folder banks, then the name and its aliases, then group folders.
    std::optional<Placement> placeByName(const std::string& parentName, const std::string& name,
                                         const SampleName& parsed) {
        Placement placement;
        if (!mySounds_) placement.group = findOr(rules_.folderBanks, parentName);
        if (placement.group.empty()) placement.group = groupOfWavName(bankNames_, name);
        if (placement.group.empty() && !parsed.base.empty())
            placement.group = findOr(rules_.nameAliases, lowerAscii(parsed.base));
        if (placement.group.empty() && !mySounds_) {
            placement.group = findOr(rules_.groupFolders, parentName);
            if (!placement.group.empty()) catalog_.scan_notes.push_back(name + ": placed by its folder");
        }
        if (placement.group.empty()) {
            if (!mySounds_) catalog_.unplaced.push_back(name);
            return std::nullopt;
        }
        return placement;
    }

    void fill(Sample& sound, const Placement& placement, const SampleName& parsed, const std::string& stem) const {
        sound.id = stem;
        sound.group = placement.group;
        sound.category = placement.legacy != nullptr ? placement.legacy->category : rules_.categoryOfGroup(placement.group);
        if (placement.legacy != nullptr && placement.legacy->bank.empty()) {
            sound.has_folder_group = true;
            sound.folder_group = placement.legacy->home;
        }
        sound.own_sound = mySounds_;
        sound.pre_ms = parsed.pre_ms;
        sound.note = parsed.note;
        sound.pitch_class = parsed.pitch_class;
        sound.shaker_kind = parsed.shaker_kind;
        sound.gain = levelGain(sound.rms);
    }

    void count(const Sample& sound, const Placement& placement) {
        if (mySounds_) {
            ++catalog_.my_sounds_count;
        } else if (sound.has_folder_group) {
            ++catalog_.legacy_hidden_count;
        } else {
            ++catalog_.group_counts[sound.group];
        }
        if (placement.legacy != nullptr && !placement.legacy->bank.empty()) ++catalog_.legacy_placed_count;
    }

    Catalog& catalog_;
    const fs::path& folder_;
    const std::vector<std::string>& bankNames_;
    const Rules& rules_;
    const bool mySounds_;
    const bool library3_;
    SoundMeasures* const measures_;
    std::unordered_set<std::string> ids_;
    LinkMap links_;
};

}  // namespace

void scanSoundFolder(Catalog& catalog, const fs::path& folder, const std::vector<std::string>& bankNames,
                     const Rules& rules, ScanKind kind, SoundMeasures* measures, unsigned threads) {
    FolderScan(catalog, folder, bankNames, rules, kind, measures).run(threads);
}

}  // namespace km
