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

    void run() {
        std::vector<fs::path> files = walk();
        if (!mySounds_) addLinkedFiles(files);
        std::sort(files.begin(), files.end(), CatalogPathLess());
        for (const fs::path& file : files) scanFile(file);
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

    void scanFile(const fs::path& file) {
        const std::string name = platform::pathToUtf8(file.filename());
        if (name.size() <= kSoundExtension.size() || !endsWithIgnoringAsciiCase(name, kSoundExtension) || name[0] == '.')
            return;
        const std::string relative = slashed(platform::pathToUtf8(file.lexically_relative(folder_)));
        if (!isValidUtf8(relative)) {
            // Such a name could never be saved in a loop or an index (decision D1).
            catalog_.warnings.push_back(escapeInvalidUtf8(relative) + ": the file name is not UTF-8, rename it");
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
        if (ids_.count(stem) != 0) return;  // the first in catalog order keeps the id

        const auto link = links_.find(file);
        const fs::path audio = link != links_.end() ? link->second : file;
        Sample sound;
        // Taken before the file is read: a file that changes meanwhile is measured again next time.
        FileStamp stamp;
        const bool stamped = measures_ != nullptr && fileStampOf(audio, stamp);
        const bool kept = stamped && measures_->restore(audio, stamp, sound);
        if (!kept) {
            std::string message;
            if (!readUsableSound(audio, sound, message)) {
                catalog_.warnings.push_back(relative + ": " + message);
                return;
            }
            sound.measure();
        }
        fill(sound, *placement, parsed, stem);
        sound.path = audio;
        if (link != links_.end()) sound.listed_path = file;
        count(sound, *placement);
        sound.releasePcm();
        if (stamped && !kept) measures_->remember(audio, stamp, sound);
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
                     const Rules& rules, ScanKind kind, SoundMeasures* measures) {
    FolderScan(catalog, folder, bankNames, rules, kind, measures).run();
}

}  // namespace km
