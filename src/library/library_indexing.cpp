/*
 * Turns the listed sound folders into the index entries the rest of the program reads, redoing as
 * little work as it can. One walk collects candidate files from the folders by extension, size and
 * time. Each candidate is then matched by path with the previous index, and only new or changed
 * files go to the classifier. The report is shared by all these steps: the walk sets its stopped
 * and limit flags, later steps read them, and the summary text is built last from its counts. A
 * stopped or limited run still returns, and stores, the entries it has so far.
 */
#include "library/library_indexing.h"

#include <fcntl.h>
#include <limits.h>

#include <algorithm>
#include <string_view>
#include <system_error>
#include <utility>

#include "analysis/classify_sound.h"
#include "model/ascii.h"
#include "model/keyed_hash.h"
#include "model/utf8_text.h"
#include "platform/os/file_system.h"
#include "platform/os/folder_walk.h"
#include "platform/os/paths.h"

namespace km {

namespace fs = std::filesystem;

namespace {

// Smaller files cannot hold a WAV or AIFF header.
constexpr std::uint64_t kSmallestSoundBytes = 44;
// The summary names this many kinds at most; its left-out total still includes the rest.
constexpr std::size_t kMostReasonsListed = 6;

// Both forms hold the same path: `path` is handed to the classifier, `text` is the key looked up
// in the old index and stored in the new one.
struct Candidate {
    fs::path path;
    std::string text;  // UTF-8
    std::uint64_t size = 0;
    std::int64_t mtime = 0;
};

// Only what follows the last dot decides, in any ASCII case: "Kick.WAV" is taken, "kick.wav.bak"
// is not.
bool isSoundExtension(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos) return false;
    const std::string ext = lowerAscii(std::string(name.substr(dot)));
    return ext == ".wav" || ext == ".wave" || ext == ".aif" || ext == ".aiff";
}

// The walk keeps the sound files it takes; every other entry costs nothing once passed.
class IndexWalk {
public:
    // One walk serves all listed folders, so its limits and the set of paths already taken hold
    // for them together, not per folder.
    IndexWalk(const IndexLimits& limits, IndexReport& report, const std::atomic<bool>* stop,
              std::atomic<std::uint64_t>* walked)
        : limits_(limits), report_(report), stop_(stop), walked_(walked) {}

    std::vector<Candidate> candidates;

    // False once the whole walk has to end (a limit or the stop request).
    bool top(const fs::path& dir) {
        // An unreadable listed folder is counted and returns true, so the folders after it are
        // still walked.
        path_ = dir.native();
        platform::FolderListing listing;
        std::error_code ec;
        if (!listing.open(AT_FDCWD, path_.c_str(), true, ec)) {
            unreadable(ec.message());
            return true;
        }
        return folder(listing, 0);
    }

private:
    // path_ is the folder's path while its entries are walked.
    bool folder(platform::FolderListing& listing, std::int32_t depth) {
        std::string refused;
        if (!entered_.enter(listing.descriptor(), depth, refused)) return true;  // walked before, through another listed folder
        std::string_view name;
        fs::file_type type = fs::file_type::none;
        std::error_code ec;
        while (listing.next(name, type, ec)) {
            // `path_` is one buffer for the whole walk. The length is taken before the slash is
            // added, so the resize below removes slash and name together: "/a" (2) becomes
            // "/a/b.wav" with the name at 3, then "/a" again. Without that, the next entry would
            // be appended to this one.
            const std::size_t end = path_.size();
            if (!path_.ends_with('/')) path_ += '/';
            const std::size_t nameAt = path_.size();
            path_ += name;
            const bool goOn = entry(listing.descriptor(), nameAt, type, depth);
            path_.resize(end);
            if (!goOn) return false;
        }
        if (ec) unreadable(ec.message());  // the rest of this folder is lost, the walk goes on
        return true;
    }

    // False ends the whole walk, passed up through each open folder; true merely moves on to the
    // next entry, also when this one was refused.
    bool entry(int dir, std::size_t nameAt, fs::file_type type, std::int32_t depth) {
        // Hidden entries, links and other files count towards maxEntries too. The file limit is
        // noticed at the entry after the last file taken: with maxFiles 2, a walk that ends right
        // after its second file reports no limit.
        if (++entries_ > limits_.maxEntries || candidates.size() >= limits_.maxFiles) {
            report_.limitReached = true;
            return false;
        }
        if (stop_ != nullptr && stop_->load()) {
            report_.stopped = true;
            return false;
        }
        // Points into `path_`, so it is valid only until the buffer changes; it must not be used
        // after the recursive call below.
        const char* name = path_.c_str() + nameAt;
        const bool hidden = name[0] == '.';
        if (type == fs::file_type::symlink) return true;  // links are never followed
        if (type == fs::file_type::unknown) {
            unreadable("cannot be read");
            return true;
        }
        if (type == fs::file_type::directory) {
            // Entries of a listed folder have depth 0, so maxDepth 1 walks its direct subfolders
            // but not theirs.
            if (depth >= limits_.maxDepth || hidden) return true;
            platform::FolderListing listing;
            std::error_code ec;
            if (!listing.open(dir, name, false, ec)) {
                unreadable(ec.message());
                return true;
            }
            return folder(listing, depth + 1);
        }
        if (type != fs::file_type::regular || hidden || !isSoundExtension(name)) return true;
        // The walk reaches below what a path can name; such a sound could never be opened by it.
        if (path_.size() >= PATH_MAX) {
            unreadable(std::make_error_code(std::errc::filename_too_long).message());
            return true;
        }

        // One status query gives the size and time: an unchanged file costs no more.
        std::error_code ec;
        platform::EntryStatus own;
        // Asked relative to the open folder, by name alone, without resolving the full path again.
        if (!platform::entryStatusAt(dir, name, false, own, ec)) {
            unreadable(ec.message());
            return true;
        }
        if (own.type != fs::file_type::regular) return true;  // replaced meanwhile
        const std::uint64_t size = own.size;
        // Both bounds are inclusive: a file of exactly 44 or exactly maxFileBytes bytes passes.
        if (size < kSmallestSoundBytes || size > limits_.maxFileBytes) {
            ++report_.skipped;
            return true;
        }
        // Tests the sum without computing it, so it cannot overflow; the first condition keeps the
        // unsigned subtraction from wrapping. With a maximum of 100, 80 bytes taken and a file of
        // 30, 80 > 70 ends the walk.
        if (size > limits_.maxTotalBytes || totalBytes_ > limits_.maxTotalBytes - size) {
            report_.limitReached = true;
            return false;
        }
        if (!isValidUtf8(path_)) {
            ++report_.skipped;  // such a path could not be stored in the index (decision D1)
            warn(escapeInvalidUtf8(path_) + ": the path is not UTF-8, rename it");
            return true;
        }
        // The same path can come up again; it must not be classified or added to the byte total
        // twice.
        if (!taken_.insert(path_).second) return true;
        // The time is converted to the index's whole seconds, since it is later compared for
        // equality with the stored one.
        candidates.push_back(Candidate{fs::path(path_), path_, size, indexTimeOfUnixNs(own.modifiedNs)});
        totalBytes_ += size;
        if (walked_ != nullptr) walked_->exchange(candidates.size());
        return true;
    }

    // Decision D43: an entry that cannot be read is skipped with a warning and counted.
    void unreadable(const std::string& reason) {
        ++report_.unreadable;
        warn(escapeInvalidUtf8(path_) + ": " + reason);
    }

    // The first lines alone: a tree of unreadable entries costs no more than their count.
    void warn(std::string line) {
        if (report_.warnings.size() < platform::kMostSkippedLines) report_.warnings.push_back(std::move(line));
    }

    const IndexLimits& limits_;
    IndexReport& report_;
    const std::atomic<bool>* stop_;
    std::atomic<std::uint64_t>* walked_;
    std::uint64_t entries_ = 0;
    std::uint64_t totalBytes_ = 0;
    std::string path_;
    KeyedSet taken_;
    platform::EnteredFolders entered_;
};

// The counters are optional for the caller, so null is accepted here.
void store(std::atomic<std::uint64_t>* counter, std::uint64_t value) {
    if (counter != nullptr) counter->exchange(value);
}

// Size and time are those seen by the walk, not read again after classifying. If the file is
// changed in between, a differing size or second makes the next run classify it anew.
IndexEntry entryOf(const Candidate& file, const SoundClassification& verdict) {
    IndexEntry entry;
    entry.path = file.text;
    entry.size = file.size;
    entry.mtime = file.mtime;
    entry.ok = verdict.ok;
    entry.loop = verdict.loop;
    entry.category = verdict.category;
    entry.group = verdict.group;
    entry.problem = verdict.problem;
    entry.confidence = verdict.confidence;
    entry.bpm = verdict.bpm;
    entry.length_ms = static_cast<float>(verdict.lengthMs);
    entry.left_out = verdict.leftOut;
    entry.hash = 0;
    entry.valid = true;
    return entry;
}

// A loop counts only as a loop, even with a left-out reason. Left-out is otherwise tallied apart
// from ready and unsure, and an entry that is neither loop, ok nor left out appears in no count.
void count(const std::vector<IndexEntry>& entries, IndexReport& report) {
    for (const IndexEntry& e : entries) {
        if (!e.left_out.empty() && !e.loop) {
            ++report.leftOut;
            ++report.leftOutReasons[e.left_out];
        }
        if (e.loop) {
            ++report.loops;
        } else if (e.ok) {
            if (e.confidence >= kReadyConfidence) {
                ++report.ready;
            } else {
                ++report.unsure;
            }
        }
    }
}

}  // namespace

std::string indexSummaryText(const IndexReport& report) {
    std::string text = std::to_string(report.ready) + " one-shots ready, " + std::to_string(report.unsure) +
                       " unsure, " + std::to_string(report.loops) + " loops";
    if (report.leftOut > 0) {
        std::vector<std::pair<std::string, std::int32_t>> reasons(report.leftOutReasons.begin(),
                                                                  report.leftOutReasons.end());
        // Largest count first; the stable sort keeps equal counts in the order of leftOutReasons,
        // so the text does not vary between runs with the same counts.
        std::stable_sort(reasons.begin(), reasons.end(),
                         [](const auto& a, const auto& b) { return a.second > b.second; });
        std::string items;
        for (std::size_t i = 0; i < reasons.size() && i < kMostReasonsListed; ++i) {
            std::string kind = reasons[i].first;
            // Drops a detail in brackets: a kind "Too long (12 s)" counted 3 times reads "3 too
            // long".
            if (const std::size_t cut = kind.find(" ("); cut != std::string::npos) kind.resize(cut);
            if (!items.empty()) items += ", ";
            items += std::to_string(reasons[i].second) + " " + lowerAscii(kind);
        }
        text += ", " + std::to_string(report.leftOut) + " left out (" + items + ")";
    }
    if (report.unreadable > 0) text += ", " + std::to_string(report.unreadable) + " unreadable";
    // A stop takes precedence when both flags are set.
    if (report.stopped) {
        text += " (stopped)";
    } else if (report.limitReached) {
        text += " (limit reached)";
    }
    return text;
}

// The result holds the reused entries in walk order, then the newly classified ones in walk order.
// That order is part of the comparison that decides whether the index file is rewritten.
std::vector<IndexEntry> indexLibraries(const std::vector<fs::path>& folders, const Rules& rules,
                                       const Catalog* catalog, const fs::path& cacheFile, const IndexLimits& limits,
                                       IndexReport& report, const std::atomic<bool>* stop,
                                       std::atomic<std::uint64_t>* progress, std::atomic<std::uint64_t>* total,
                                       std::atomic<std::uint64_t>* walked) {
    report = IndexReport();

    IndexWalk walk(limits, report, stop, walked);
    for (const fs::path& folder : folders) {
        std::error_code ec;
        // A folder that is missing or not a directory is passed over without a warning or a count.
        if (!platform::isWholeAbsolutePath(folder) || !fs::is_directory(fs::status(folder, ec))) continue;
        walk.top(folder);
        if (report.stopped || report.limitReached) break;
    }
    // `toClassify` keeps pointers into this vector, so it must not change from here on.
    const std::vector<Candidate>& candidates = walk.candidates;
    report.found = candidates.size();
    store(total, report.found);

    std::vector<IndexEntry> cached;
    const bool cacheRead = readLibraryIndex(cacheFile, cached);  // unreadable: nothing is reused
    KeyedMap<std::size_t> cachedByPath;
    for (std::size_t i = 0; i < cached.size(); ++i) cachedByPath[cached[i].path] = i;  // the last one counts

    std::vector<IndexEntry> result;
    std::vector<const Candidate*> toClassify;
    for (const Candidate& file : candidates) {
        const auto it = cachedByPath.find(file.text);
        const IndexEntry* old = it == cachedByPath.end() ? nullptr : &cached[it->second];
        // Entries of a version-1 file are not valid, so their files are classified again whatever
        // their size and time.
        if (old != nullptr && old->valid && old->size == file.size && old->mtime == file.mtime) {
            result.push_back(*old);
            ++report.reused;
        } else {
            toClassify.push_back(&file);
        }
    }
    store(progress, result.size());

    if (!toClassify.empty() && !report.stopped) {
        std::vector<fs::path> paths;
        paths.reserve(toClassify.size());
        for (const Candidate* file : toClassify) paths.push_back(file->path);
        const std::uint64_t reused = report.reused;
        // `done` counts classified files only, so the reused ones are added: with 90 of 100
        // reused, progress runs from 90 to 100. Returning false asks the classifier to end.
        const ClassifyProgress onProgress = [&](std::uint64_t done) {
            store(progress, reused + done);
            return stop == nullptr || !stop->load();
        };
        const std::vector<SoundClassification> verdicts = classifySoundFiles(paths, rules, catalog, onProgress);
        // Fewer verdicts than paths is taken as a stop. Verdicts are paired with files by
        // position, so the files without one get no entry in this run.
        if (verdicts.size() < paths.size()) report.stopped = true;
        for (std::size_t i = 0; i < verdicts.size() && i < toClassify.size(); ++i) {
            result.push_back(entryOf(*toClassify[i], verdicts[i]));
            ++report.classified;
        }
    }

    KeyedSet kept;
    for (const IndexEntry& e : result) kept.insert(e.path);
    for (const IndexEntry& old : cached) {
        // Missing from the result does not mean deleted: a stop, a limit or a folder no longer
        // listed has the same effect. Hence the look at the disk before counting a file as gone.
        if (kept.count(old.path) != 0) continue;
        std::error_code ec;
        const fs::file_status status = fs::status(platform::pathFromUtf8(old.path), ec);
        if (ec || !fs::exists(status)) ++report.gone;
    }

    count(result, report);
    report.text = indexSummaryText(report);
    // A failed write keeps the old file; nothing to report. A file that already holds exactly
    // these entries is left as it is, so its stamp (and the library load's key) stays too.
    if (!cacheRead || result != cached) writeLibraryIndex(cacheFile, result);
    // Equals the total after a complete run and stays below it when files were left unclassified.
    store(progress, result.size());
    return result;
}

}  // namespace km
