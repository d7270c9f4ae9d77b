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
#include <utility>

#include "catalog/audio_file_reader.h"
#include "catalog/catalog_order.h"
#include "catalog/library_links.h"
#include "rules/sample_name.h"
#include "model/ascii.h"
#include "model/keyed_hash.h"
#include "model/utf8_text.h"
#include "platform/os/file_system.h"
#include "platform/os/folder_walk.h"
#include "platform/os/job_stop.h"
#include "platform/os/parallel_for.h"
#include "platform/os/paths.h"
#include "rules/sound_ids.h"

namespace km {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kSoundExtension = ".wav";
constexpr std::string_view kHiddenLegacyGroup = "legacy";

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

// The first kMostNamedFiles texts of a kind in catalog order of their files, whatever order the
// files come in, and the count of all: a few texts are kept however many files there are.
class FirstNamed {
public:
    // `text()` is made only for a file among the first so far.
    template <typename Text>
    void add(std::string_view file, Text&& text) {
        ++count_;
        const auto later = [](const Named& a, const Named& b) { return catalogTextLess(a.file, b.file); };
        if (kept_.size() == kMostNamedFiles) {
            if (!catalogTextLess(file, kept_.front().file)) return;
            std::pop_heap(kept_.begin(), kept_.end(), later);
            kept_.pop_back();
        }
        kept_.push_back({std::string(file), text()});
        std::push_heap(kept_.begin(), kept_.end(), later);
    }

    // Adds them after the ones `into` names (an earlier scan's come first in catalog order).
    void addTo(NamedFiles& into) {
        std::sort_heap(kept_.begin(), kept_.end(), [](const Named& a, const Named& b) { return catalogTextLess(a.file, b.file); });
        for (Named& named : kept_) {
            if (into.names.size() == kMostNamedFiles) break;
            into.names.push_back(std::move(named.text));
        }
        constexpr std::uint64_t kMostCounted = std::numeric_limits<std::int32_t>::max();
        into.count = static_cast<std::int32_t>(std::min<std::uint64_t>(std::uint64_t(into.count) + count_, kMostCounted));
        kept_.clear();
        count_ = 0;
    }

private:
    struct Named {
        std::string file;  // below the folder: the order
        std::string text;
    };
    std::vector<Named> kept_;  // a heap, the last in catalog order on top
    std::uint64_t count_ = 0;
};

class FolderScan {
public:
    FolderScan(Catalog& catalog, const fs::path& folder, const std::vector<std::string>& bankNames, const Rules& rules,
               ScanKind kind, FolderMeasures* measures)
        : catalog_(catalog), folder_(folder), banks_(bankNames), rules_(rules), mySounds_(kind == ScanKind::mySounds),
          library3_(!mySounds_ && rules.libraryVersion >= 3), measures_(measures),
          folderPrefix_(folder.empty() || folder.native().ends_with('/') ? folder.native() : folder.native() + "/"),
          topName_(lastName(folderPrefix_)) {}

    // Each WAV file is placed as the walk reaches it, from its path alone; what is placed is read
    // and measured a batch at a time on several threads, and only sounds are kept: a file no rule
    // places, or that is no usable sound, is counted and maybe named, never kept. The sounds are
    // then sorted and taken in catalog order, so the catalog is the same whatever the walk's order
    // or the number of threads. Each audio file is opened and measured once, however many names
    // (links) it has. Every stage asks the job's stop flag as it goes.
    void run(unsigned threads) {
        threads_ = threads;
        if (!mySounds_) readLinks();
        walk();
        measurePending();
        if (!mySounds_) addLinkedFiles();
        platform::throwIfJobStopped();

        // In catalog order, by the files' paths; steps_ itself stays as it is (sources index it).
        std::vector<std::size_t> order(steps_.size());
        for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
        std::uint64_t compared = 0;
        std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            if (++compared % kComparisonsBetweenStopChecks == 0) platform::throwIfJobStopped();
            return catalogTextLess(steps_[a].file, steps_[b].file);
        });

        // The walk's sounds are measured already: their audio is the first of its name to look for.
        KeyedViewMap<std::size_t> firstOfAudio;
        for (const bool measured : {true, false}) {
            for (const std::size_t i : order) {
                if (steps_[i].measuredYet != measured) continue;
                platform::throwIfJobStopped();
                steps_[i].source = firstOfAudio.emplace(audioOf(steps_[i]), i).first->second;
            }
        }
        platform::parallelFor(steps_.size(), threads_, [&](std::size_t i) {
            if (steps_[i].source == i && !steps_[i].measuredYet) measureStep(steps_[i]);
        });

        // At most one entry a step: the entries stay where they are while ids_ views their ids.
        const std::size_t capacity = catalog_.entries.capacity();
        catalog_.entries.reserve(catalog_.entries.size() + steps_.size());
        if (catalog_.entries.capacity() != capacity) viewEarlierIds();
        for (const std::size_t i : order) {
            platform::throwIfJobStopped();
            settle(steps_[i]);
        }
        unplaced_.addTo(catalog_.unplaced);
        refused_.addTo(catalog_.refused);
        notes_.addTo(catalog_.scan_notes);
    }

private:
    // Placed files read and measured at once: what waits is kept meanwhile, so a batch is bounded
    // in files and in bytes (a few hundred files of ordinary paths, a few of the longest).
    static constexpr std::size_t kMostWaiting = 1024;
    static constexpr std::size_t kMostWaitingBytes = 128u << 10;
    // A sort asks the stop flag this often: a comparison of two long paths is quick, the flag's
    // look a fair share of it.
    static constexpr std::uint64_t kComparisonsBetweenStopChecks = 1024;

    struct Placement {
        std::string group;
        const LegacySound* legacy = nullptr;
    };

    // One placed file: a sound to read, until it is read.
    struct Step {
        Placement placement;
        SampleName parsed;
        std::string stem;
        std::string file;  // the folder's text, then the path below it
        std::size_t linkAudio = kNoLink;  // a link's audio in linkAudio_
        bool linked() const { return linkAudio != kNoLink; }
        std::size_t source = 0;  // the step that reads this step's audio file (often itself)
        bool measuredYet = false;
        // Filled by measureStep for the source step, on any thread.
        FileStamp stamp;
        bool stamped = false;
        bool kept = false;  // the measures file holds this sound unchanged
        bool usable = false;
        std::string message;
        std::unique_ptr<Sample> measured;
    };
    static constexpr std::size_t kNoLink = static_cast<std::size_t>(-1);

    // The folder's own name, from its text and separator ("" for the root or no folder).
    static std::string lastName(const std::string& prefix) {
        if (prefix.size() < 2) return {};
        const std::string_view folder(prefix.data(), prefix.size() - 1);
        const std::size_t slash = folder.rfind('/');
        return std::string(slash == std::string_view::npos ? folder : folder.substr(slash + 1));
    }

    const std::string& audioOf(const Step& step) const { return step.linked() ? linkAudio_[step.linkAudio] : step.file; }

    void viewEarlierIds() {
        ids_.clear();
        for (const Sample& entry : catalog_.entries) ids_.insert(entry.id);
    }

    // The links file is read before the walk, so that a real file the walk meets hides the link
    // of its name; only the names the links file lists are kept for that.
    void readLinks() {
        linkList_ = readLibraryLinks(folder_, &linkWarnings_);
        for (const LibraryLink& link : linkList_) listed_.insert(link.path);
    }

    void walk() {
        viewEarlierIds();
        if (!platform::isDirectory(folder_)) return;  // a missing My Sounds is no news
        constexpr std::uint64_t kMostCounted = std::numeric_limits<std::int32_t>::max();
        platform::SkippedEntries skipped;
        platform::walkFolder(
            folder_,
            [&](const platform::WalkedFile& file) {
                if (!isSoundCandidate(file.name())) return true;
                if (!listed_.empty() && listed_.count(file.below()) != 0) hidden_.emplace(file.below());
                plan(file.below(), kNoLink);
                if (steps_.size() - measuredSteps_ >= kMostWaiting || waitingBytes_ >= kMostWaitingBytes) measurePending();
                return true;
            },
            skipped);
        for (const std::string& line : skipped.lines) catalog_.warnings.push_back(escapeInvalidUtf8(line));
        if (skipped.count > skipped.lines.size())
            catalog_.warnings.push_back("and " + std::to_string(skipped.count - skipped.lines.size()) +
                                        " more folder entries that could not be read");
        catalog_.skipped_count = static_cast<std::int32_t>(
            std::min<std::uint64_t>(std::uint64_t(catalog_.skipped_count) + skipped.count, kMostCounted));
        catalog_.warnings.insert(catalog_.warnings.end(), std::make_move_iterator(linkWarnings_.begin()),
                                 std::make_move_iterator(linkWarnings_.end()));
        linkWarnings_.clear();
    }

    // Reads and measures the steps the walk placed since the last batch, keeps the sounds among
    // them and lets the others go with their reason.
    void measurePending() {
        const std::size_t first = measuredSteps_;
        platform::parallelFor(steps_.size() - first, threads_, [&](std::size_t i) { measureStep(steps_[first + i]); });
        std::size_t kept = first;
        for (std::size_t i = first; i < steps_.size(); ++i) {
            platform::throwIfJobStopped();
            Step& step = steps_[i];
            step.measuredYet = true;
            if (!step.kept && !step.usable) {
                refuse(belowOf(step.file), step.message);
                continue;
            }
            if (kept != i) steps_[kept] = std::move(step);
            ++kept;
        }
        steps_.erase(steps_.begin() + static_cast<std::ptrdiff_t>(kept), steps_.end());
        measuredSteps_ = steps_.size();
        waitingBytes_ = 0;
    }

    // Links whose name no real file has; each name's first good link lists a sound.
    void addLinkedFiles() {
        std::vector<LibraryLink> links;
        links.reserve(linkList_.size());
        for (std::size_t i = 0; i < linkList_.size(); ++i) {
            platform::throwIfJobStopped();
            if (hidden_.count(linkList_[i].path) == 0) links.push_back(std::move(linkList_[i]));  // a real file wins
        }
        listed_.clear();
        hidden_.clear();
        linkList_ = std::move(links);
        LinkChecks checks = resolveLibraryLinks(folder_, linkList_, measures_, threads_);
        for (const fs::path& audio : checks.audioFiles) linkAudio_.push_back(audio.native());
        KeyedViewSet taken;  // views into linkList_, which stays as it is from here on
        for (std::size_t i = 0; i < linkList_.size(); ++i) {
            platform::throwIfJobStopped();
            const std::string& listed = linkList_[i].path;
            if (taken.count(listed) != 0) continue;  // the first good link of a name wins
            if (checks.audioOf[i] == LinkChecks::kRefused) {
                refused_.add(listed, [&] { return std::move(checks.warnings[i]); });
                continue;
            }
            taken.insert(listed);
            plan(listed, checks.audioOf[i]);
        }
    }

    std::string_view belowOf(const std::string& file) const { return std::string_view(file).substr(folderPrefix_.size()); }
    static std::string slashedText(std::string_view raw) { return slashed(platform::pathToUtf8(std::string(raw))); }

    void refuse(std::string_view below, std::string_view reason) {
        refused_.add(below, [&] { return slashedText(below) + ": " + std::string(reason); });
    }

    // Places one file from its path below the folder (a walked file's, or a link's listed name):
    // a placed sound waits to be read, anything else is counted and maybe named.
    void plan(std::string_view below, std::size_t linkAudio) {
        const std::size_t lastSlash = below.rfind('/');
        const std::string name(below.substr(lastSlash == std::string_view::npos ? 0 : lastSlash + 1));
        if (!isSoundCandidate(name)) return;
        if (!isValidUtf8(below)) {
            // Such a name could never be saved in a loop or an index (decision D1).
            refused_.add(below, [&] { return escapeInvalidUtf8(slashedText(below)) + ": the file name is not UTF-8, rename it"; });
            return;
        }
        std::string parentName = topName_;
        if (lastSlash != std::string_view::npos) {
            const std::size_t before = lastSlash == 0 ? std::string_view::npos : below.rfind('/', lastSlash - 1);
            const std::size_t start = before == std::string_view::npos ? 0 : before + 1;
            parentName = std::string(below.substr(start, lastSlash - start));
        }
        if (!mySounds_ && std::find(rules_.ignoredFolders.begin(), rules_.ignoredFolders.end(), parentName) !=
                              rules_.ignoredFolders.end())
            return;
        if (isReservedName(name)) {
            notes_.add(below, [&] { return name + ": rename it (\"lib<number>:\" is reserved)"; });
            return;
        }

        std::string stem = name.substr(0, name.size() - kSoundExtension.size());
        SampleName parsed = parseSampleName(stem);
        std::optional<Placement> placement = library3_ ? placeByLibrary3Rules(below, name, stem, parsed)
                                                       : placeByName(below, parentName, name, parsed);
        if (!placement) return;
        if (parsed.pre_too_long) notes_.add(below, [&] { return name + ": pre-transient over 500 ms, not applied"; });
        if (ids_.count(stem) != 0) return;  // an earlier scan's sound keeps the id

        Step& step = steps_.emplace_back();
        step.placement = std::move(*placement);
        step.parsed = std::move(parsed);
        step.stem = std::move(stem);
        step.file.reserve(folderPrefix_.size() + below.size());
        step.file.append(folderPrefix_).append(below);
        step.linkAudio = linkAudio;
        waitingBytes_ += sizeof(Step) + step.file.size();
    }

    // Reads only the step, its file and the measures file (which nobody changes meanwhile). The
    // file is opened once: a kept sound is taken when its header still reads as kept, else it is
    // decoded from the same open file; a file that no longer opens or reads is refused with its
    // reason either way. A sound whose id an earlier file of this scan takes is measured all the
    // same and dropped by settle().
    void measureStep(Step& step) const {
        // Taken before the file is read: a file that changes meanwhile is measured again next time.
        const fs::path audio(audioOf(step));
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
        if (ids_.count(step.stem) != 0) return;  // the first in catalog order keeps the id
        Step& source = steps_[step.source];
        if (!source.kept && !source.usable) {
            refuse(belowOf(step.file), source.message);
            return;
        }
        const std::string& audio = audioOf(source);
        if (source.kept && !source.measured) {
            // Restored once for every name of the file, like a sound measured anew.
            auto restored = std::make_unique<Sample>();
            measures_->restore(fs::path(audio), source.stamp, *restored);
            restored->path = audio;
            source.measured = std::move(restored);
        }
        // Built in place: with many links this copy is the most repeated step of a load.
        Sample& sound = catalog_.entries.emplace_back(*source.measured);  // its audio released
        fill(sound, step);
        if (sound.path.native() != audio) sound.path = audio;
        if (step.linked()) sound.listed_path = step.file;
        count(sound, step.placement);
        sound.releasePcm();
        if (&source == &step && step.stamped && !step.kept) measures_->remember(sound.path, step.stamp, sound);
        ids_.insert(sound.id);
    }

    // Library 3: the legacy table for the legacy folder, the folder rules for every other file.
    std::optional<Placement> placeByLibrary3Rules(std::string_view raw, const std::string& name,
                                                  const std::string& stem, const SampleName& parsed) {
        const std::string_view top = raw.substr(0, raw.find('/'));
        const std::size_t lastSlash = raw.rfind('/');
        const std::string_view parent = lastSlash == std::string_view::npos ? std::string_view() : raw.substr(0, lastSlash);
        Placement placement;
        if (equalsIgnoringAsciiCase(top, rules_.legacyFolder)) {  // decision D23
            const auto legacy = rules_.legacySounds.find(stem);
            if (legacy == rules_.legacySounds.end()) {
                unplaced_.add(raw, [&] { return rules_.legacyFolder + "/" + name; });
                return std::nullopt;
            }
            placement.legacy = &legacy->second;
            placement.group = legacy->second.bank.empty() ? std::string(kHiddenLegacyGroup) : legacy->second.bank;
            return placement;
        }
        const std::string key = normalizeFolderKey(slashedText(parent));
        const auto rule = rules_.library3Folders.find(key);
        if (rule != rules_.library3Folders.end())
            placement.group = groupByFolderRule(rule->second, parsed.base.empty() ? stem : parsed.base);
        if (placement.group.empty()) {
            unplaced_.add(raw, [&] { return slashedText(raw); });
            return std::nullopt;
        }
        return placement;
    }

    // Library 2 and My Sounds: folder banks, then the name and its aliases, then group folders.
    std::optional<Placement> placeByName(std::string_view raw, const std::string& parentName, const std::string& name,
                                         const SampleName& parsed) {
        Placement placement;
        if (!mySounds_) placement.group = findOr(rules_.folderBanks, parentName);
        if (placement.group.empty()) placement.group = banks_.ofName(parsed);
        if (placement.group.empty() && !parsed.base.empty())
            placement.group = findOr(rules_.nameAliases, lowerAscii(parsed.base));
        if (placement.group.empty() && !mySounds_) {
            placement.group = findOr(rules_.groupFolders, parentName);
            if (!placement.group.empty()) notes_.add(raw, [&] { return name + ": placed by its folder"; });
        }
        if (placement.group.empty()) {
            if (!mySounds_) unplaced_.add(raw, [&] { return name; });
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
    const std::string topName_;       // the folder's own name: the parent of the files right in it
    unsigned threads_ = 0;
    KeyedViewSet ids_;  // of catalog_.entries
    std::vector<Step> steps_;         // the sounds, then (from measuredSteps_ on) the placed files waiting
    std::size_t measuredSteps_ = 0;
    std::size_t waitingBytes_ = 0;    // the paths of the files waiting
    std::vector<LibraryLink> linkList_;    // the links file's accepted links, then those no real file hides
    std::vector<std::string> linkWarnings_;
    KeyedViewSet listed_;                  // views into linkList_ while the walk runs
    KeyedSet hidden_;                      // listed names the walk met as real files
    std::vector<std::string> linkAudio_;  // the audio files of the good links
    FirstNamed unplaced_;
    FirstNamed refused_;
    FirstNamed notes_;
};

}  // namespace

void scanSoundFolder(Catalog& catalog, const fs::path& folder, const std::vector<std::string>& bankNames,
                     const Rules& rules, ScanKind kind, SoundMeasures* measures, unsigned threads) {
    FolderScan(catalog, folder, bankNames, rules, kind, measures ? &measures->of(folder) : nullptr).run(threads);
}

}  // namespace km
