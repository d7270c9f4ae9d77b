#include "catalog/folder_scan.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string_view>
#include <system_error>

#include "catalog/audio_file_reader.h"
#include "catalog/catalog_order.h"
#include "catalog/library_links.h"
#include "rules/sample_name.h"
#include "model/ascii.h"
#include "model/keyed_hash.h"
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

// A listed file, below the folder as its link names it -> its audio file.
using LinkMap = KeyedViewMap<std::size_t>;

// "lib" + digits + ":" begins a saved library reference; such file names would read as one.
bool isReservedName(const std::string& name) {
    if (name.compare(0, 3, "lib") != 0) return false;
    std::size_t i = 3;
    while (i < name.size() && name[i] >= '0' && name[i] <= '9') ++i;
    return i > 3 && i < name.size() && name[i] == ':';
}

// A file the scan reads: a WAV name that is not hidden.
bool isSoundCandidate(std::string_view name) {
    return name.size() > kSoundExtension.size() && endsWithIgnoringAsciiCase(name, kSoundExtension) && name[0] != '.';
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

// A WAV sound a loop can use, read from its open file, or false with the reason it is refused; a
// sound longer than a one-shot is refused from its header, before its audio is decoded.
bool readUsableSound(SoundFile& file, Sample& sound, std::string& message) {
    const AudioFileInfo& info = file.info();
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
    if (file.read(kOneShotMaxMs, sound, message) != AudioReadResult::ok) return false;
    if (sound.has_non_finite) {
        message = "holds samples that are not finite numbers";
        return false;
    }
    return true;
}

class FolderScan {
public:
    FolderScan(Catalog& catalog, const fs::path& folder, const std::vector<std::string>& bankNames, const Rules& rules,
               ScanKind kind, FolderMeasures* measures)
        : catalog_(catalog), folder_(folder), banks_(bankNames), rules_(rules), mySounds_(kind == ScanKind::mySounds),
          library3_(!mySounds_ && rules.libraryVersion >= 3), measures_(measures),
          folderPrefix_(folder.empty() || folder.native().ends_with('/') ? folder.native() : folder.native() + "/") {}

    // Placing the files is quick and stays in file order; reading and measuring them, the costly
    // part, runs on several threads into one slot per file; the slots are then taken in file order,
    // so the catalog is the same whatever the number of threads. Each audio file is opened and
    // measured once, however many names (links) it has.
    void run(unsigned threads) {
        walk();
        if (!mySounds_) addLinkedFiles(threads);
        std::sort(files_.begin(), files_.end(), catalogTextLess);
        // At most one entry a file: the entries stay where they are while ids_ views their ids.
        catalog_.entries.reserve(catalog_.entries.size() + files_.size());
        for (const Sample& entry : catalog_.entries) ids_.insert(entry.id);
        steps_.reserve(files_.size());
        for (const std::string& file : files_) plan(file);
        KeyedViewMap<std::size_t> firstOfAudio;
        for (std::size_t i = 0; i < steps_.size(); ++i)
            if (steps_[i].sound) steps_[i].source = firstOfAudio.emplace(*steps_[i].audio, i).first->second;
        platform::parallelFor(steps_.size(), threads, [&](std::size_t i) {
            if (steps_[i].sound && steps_[i].source == i) measureStep(steps_[i]);
        });
        for (Step& step : steps_) settle(step);
    }

private:
    struct Placement {
        std::string group;
        const LegacySound* legacy = nullptr;
    };

    // Keeps the files that may be sounds alone: a library may hold any number of other files.
    void walk() {
        if (!platform::isDirectory(folder_)) return;  // a missing My Sounds is no news
        constexpr std::uint64_t kMostCounted = std::numeric_limits<std::int32_t>::max();
        platform::SkippedEntries skipped;
        platform::walkFolder(
            folder_,
            [&](const platform::WalkedFile& file) {
                if (isSoundCandidate(file.name())) files_.emplace_back(file.path());
                return true;
            },
            skipped);
        for (const std::string& line : skipped.lines) catalog_.warnings.push_back(escapeInvalidUtf8(line));
        if (skipped.count > skipped.lines.size())
            catalog_.warnings.push_back("and " + std::to_string(skipped.count - skipped.lines.size()) +
                                        " more folder entries that could not be read");
        catalog_.skipped_count = static_cast<std::int32_t>(
            std::min<std::uint64_t>(std::uint64_t(catalog_.skipped_count) + skipped.count, kMostCounted));
    }

    // Files and links are looked up by their path below the folder, as views: a library may list
    // a hundred thousand links, and a copy of each name costs more than the lookup.
    void addLinkedFiles(unsigned threads) {
        KeyedViewSet walked;
        walked.reserve(files_.size());
        for (const std::string& file : files_)
            if (const std::optional<std::string_view> below = belowFolder(file)) walked.insert(*below);
        linkList_ = readLibraryLinks(folder_, &catalog_.warnings);
        std::erase_if(linkList_, [&](const LibraryLink& link) { return walked.count(link.path) != 0; });  // a real file wins
        LinkChecks checks = resolveLibraryLinks(folder_, linkList_, measures_, threads);
        for (const fs::path& audio : checks.audioFiles) linkAudio_.push_back(audio.native());
        // Only the names are needed from here on: the digests' memory goes to the catalog.
        for (LibraryLink& link : linkList_) std::string().swap(link.sha256);
        links_.reserve(linkList_.size());
        files_.reserve(files_.size() + linkList_.size());
        for (std::size_t i = 0; i < linkList_.size(); ++i) {
            const std::string& listed = linkList_[i].path;
            if (links_.count(listed) != 0) continue;  // the first good link of a name wins
            if (checks.audioOf[i] == LinkChecks::kRefused) {
                catalog_.warnings.push_back(std::move(checks.warnings[i]));
                continue;
            }
            links_.emplace(listed, checks.audioOf[i]);
            files_.push_back(folderPrefix_ + listed);
        }
    }

    // The file's text after the folder's, when it begins with it.
    std::optional<std::string_view> belowFolder(const std::string& file) const {
        if (!file.starts_with(folderPrefix_)) return std::nullopt;
        return std::string_view(file).substr(folderPrefix_.size());
    }

    // One file in scan order: a warning to keep in its place, or a placed sound to read.
    struct Step {
        std::string warning;
        bool sound = false;
        Placement placement;
        SampleName parsed;
        std::string stem;
        const std::string* file = nullptr;   // in files_
        const std::string* audio = nullptr;  // the file itself, or a link's audio in linkAudio_
        bool linked = false;
        std::size_t source = 0;  // the step that reads this step's audio file (often itself)
        // Filled by measureStep for the source step, on any thread.
        FileStamp stamp;
        bool stamped = false;
        bool kept = false;  // the measures file holds this sound unchanged
        bool usable = false;
        std::string message;
        std::unique_ptr<Sample> measured;
    };

    // The file's path below the folder as it stands in its text (most files begin with the
    // folder's own text), else as the path library finds it.
    std::string rawRelative(const std::string& file) const {
        if (file.size() > folderPrefix_.size() && file.compare(0, folderPrefix_.size(), folderPrefix_) == 0)
            return file.substr(folderPrefix_.size());
        return fs::path(file).lexically_relative(folder_).native();
    }
    static std::string slashedText(const std::string& raw) { return slashed(platform::pathToUtf8(raw)); }
    std::string relativeText(const std::string& file) const { return slashedText(rawRelative(file)); }

    // Works on the file's text: a scan plans hundreds of thousands of names.
    void plan(const std::string& fileText) {
        const std::size_t lastSlash = fileText.rfind('/');
        const std::string name = fileText.substr(lastSlash == std::string::npos ? 0 : lastSlash + 1);
        if (!isSoundCandidate(name)) return;
        const std::string raw = rawRelative(fileText);
        if (!isValidUtf8(raw)) {
            // Such a name could never be saved in a loop or an index (decision D1).
            steps_.emplace_back().warning = escapeInvalidUtf8(slashedText(raw)) + ": the file name is not UTF-8, rename it";
            return;
        }
        std::string parentName;
        if (lastSlash != std::string::npos && lastSlash > 0) {
            const std::size_t before = fileText.rfind('/', lastSlash - 1);
            const std::size_t start = before == std::string::npos ? 0 : before + 1;
            parentName = fileText.substr(start, lastSlash - start);
        }
        if (!mySounds_ && std::find(rules_.ignoredFolders.begin(), rules_.ignoredFolders.end(), parentName) !=
                              rules_.ignoredFolders.end())
            return;
        if (isReservedName(name)) {
            catalog_.scan_notes.push_back(name + ": rename it (\"lib<number>:\" is reserved)");
            return;
        }

        std::string stem = name.substr(0, name.size() - kSoundExtension.size());
        SampleName parsed = parseSampleName(stem);
        std::optional<Placement> placement = library3_ ? placeByLibrary3Rules(raw, name, stem, parsed)
                                                       : placeByName(parentName, name, parsed);
        if (!placement) return;
        if (parsed.pre_too_long) catalog_.scan_notes.push_back(name + ": pre-transient over 500 ms, not applied");
        if (ids_.count(stem) != 0) return;  // an earlier scan's sound keeps the id

        Step& step = steps_.emplace_back();
        step.sound = true;
        step.placement = std::move(*placement);
        step.parsed = std::move(parsed);
        step.stem = std::move(stem);
        step.file = &fileText;
        const std::optional<std::string_view> below = belowFolder(fileText);
        const auto link = below ? links_.find(*below) : links_.end();
        step.linked = link != links_.end();
        step.audio = step.linked ? &linkAudio_[link->second] : &fileText;
    }

    // Reads only the step, its file and the measures file (which nobody changes meanwhile). The
    // file is opened once: a kept sound is taken when its header still reads as kept, else it is
    // decoded from the same open file; a file that no longer opens or reads is refused with its
    // reason either way. A sound whose id an earlier file of this scan takes is measured all the
    // same and dropped by settle().
    void measureStep(Step& step) const {
        // Taken before the file is read: a file that changes meanwhile is measured again next time.
        const fs::path audio(*step.audio);
        step.stamped = measures_ != nullptr && fileStampOf(audio, step.stamp);
        SoundFile file;
        if (file.open(audio, AudioFileKind::wav, step.message) != SoundFile::Opened::ok) return;
        step.kept = step.stamped && measures_->holds(audio, step.stamp, file.info());
        if (step.kept) return;
        auto sound = std::make_unique<Sample>();
        step.usable = readUsableSound(file, *sound, step.message);
        if (!step.usable) return;
        sound->measure();
        sound->path = audio;
        sound->releasePcm();  // reads only the audio and the measures, so it may come before fill()
        step.measured = std::move(sound);
    }

    void settle(Step& step) {
        if (!step.sound) {
            catalog_.warnings.push_back(std::move(step.warning));
            return;
        }
        if (ids_.count(step.stem) != 0) return;  // the first in catalog order keeps the id
        Step& source = steps_[step.source];
        if (!source.kept && !source.usable) {
            catalog_.warnings.push_back(relativeText(*step.file) + ": " + source.message);
            return;
        }
        if (source.kept && !source.measured) {
            // Restored once for every name of the file, like a sound measured anew.
            auto restored = std::make_unique<Sample>();
            measures_->restore(fs::path(*source.audio), source.stamp, *restored);
            restored->path = *source.audio;
            source.measured = std::move(restored);
        }
        // Built in place: with many links this copy is the most repeated step of a load.
        Sample& sound = catalog_.entries.emplace_back(*source.measured);  // its audio released
        fill(sound, step);
        if (sound.path.native() != *step.audio) sound.path = *step.audio;
        if (step.linked) sound.listed_path = *step.file;
        count(sound, step.placement);
        sound.releasePcm();
        if (&source == &step && step.stamped && !step.kept) measures_->remember(sound.path, step.stamp, sound);
        ids_.insert(sound.id);
    }

    // Library 3: the legacy table for the legacy folder, the folder rules for every other file.
    std::optional<Placement> placeByLibrary3Rules(const std::string& raw, const std::string& name,
                                                  const std::string& stem, const SampleName& parsed) {
        const std::string top = raw.substr(0, raw.find('/'));
        const std::size_t lastSlash = raw.rfind('/');
        const std::string parent = lastSlash == std::string::npos ? std::string() : raw.substr(0, lastSlash);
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
        const std::string key = normalizeFolderKey(slashed(platform::pathToUtf8(parent)));
        const auto rule = rules_.library3Folders.find(key);
        if (rule != rules_.library3Folders.end())
            placement.group = groupByFolderRule(rule->second, parsed.base.empty() ? stem : parsed.base);
        if (placement.group.empty()) {
            catalog_.unplaced.push_back(slashedText(raw));
            return std::nullopt;
        }
        return placement;
    }

    // Library 2 and My Sounds: folder banks, then the name and its aliases, then group folders.
    std::optional<Placement> placeByName(const std::string& parentName, const std::string& name,
                                         const SampleName& parsed) {
        Placement placement;
        if (!mySounds_) placement.group = findOr(rules_.folderBanks, parentName);
        if (placement.group.empty()) placement.group = banks_.ofName(parsed);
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

    // Takes the step's id, group and note: nothing reads them once the sound is filled.
    void fill(Sample& sound, Step& step) const {
        const Placement& placement = step.placement;
        SampleName& parsed = step.parsed;
        sound.id = std::move(step.stem);
        sound.group = std::move(step.placement.group);
        sound.category = placement.legacy != nullptr ? placement.legacy->category : rules_.categoryOfGroup(sound.group);
        if (placement.legacy != nullptr && placement.legacy->bank.empty()) {
            sound.has_folder_group = true;
            sound.folder_group = placement.legacy->home;
        }
        sound.own_sound = mySounds_;
        sound.pre_ms = parsed.pre_ms;
        sound.note = std::move(parsed.note);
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
    const WavGroups banks_;
    const Rules& rules_;
    const bool mySounds_;
    const bool library3_;
    FolderMeasures* const measures_;
    const std::string folderPrefix_;  // the folder's text and a separator
    KeyedViewSet ids_;  // of catalog_.entries
    // Kept as text: a long list of paths costs far less so.
    std::vector<std::string> files_;      // the scan's candidates and good links, in catalog order once sorted
    std::vector<std::string> linkAudio_;  // the audio files of the good links
    std::vector<LibraryLink> linkList_;  // the links file's accepted links, less those a real file hides
    LinkMap links_;                      // views into linkList_
    std::vector<Step> steps_;
};

}  // namespace

void scanSoundFolder(Catalog& catalog, const fs::path& folder, const std::vector<std::string>& bankNames,
                     const Rules& rules, ScanKind kind, SoundMeasures* measures, unsigned threads) {
    FolderScan(catalog, folder, bankNames, rules, kind, measures ? &measures->of(folder) : nullptr).run(threads);
}

}  // namespace km
