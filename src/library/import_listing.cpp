/*
 * Collects candidate sound files from named paths and sums up judged sounds in short lines. Files
 * named directly and files met while walking folders pass through the same collector, which
 * filters, counts and drops repeats, so the limit holds across the whole drop. The summary works
 * on judged records alone and touches no files.
 */
#include "library/import_listing.h"

#include <algorithm>
#include <map>
#include <set>
#include <utility>

#include "analysis/genre_suggestions.h"
#include "catalog/audio_file_reader.h"
#include "model/ascii.h"
#include "platform/os/file_system.h"
#include "platform/os/folder_walk.h"

namespace km {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kSummaryGroups = 4;

// Expects the extension in lower case with its dot, as the caller prepares it.
bool isImportExtension(const std::string& extension) {
    return extension == ".wav" || extension == ".wave" || extension == ".aif" || extension == ".aiff" ||
           extension == ".aifc";
}

// Gathers accepted paths up to a limit. Taking the result moves it out, so that is the last call
// on a collector.
class Listing {
public:
    explicit Listing(std::size_t maxCount) : max_(maxCount) {}

    bool full() const { return result_.size() >= max_; }

    void offer(const fs::path& path) {
        const std::string name = path.filename().string();
        if (name.empty() || name.front() == '.') return;
        if (!isImportExtension(lowerExtension(path))) return;
        if (full()) return;
        // Repeats are found by comparing paths, not file contents, so a file inside a folder that
        // was also named itself is listed once when both paths read the same.
        if (!seen_.insert(path).second) return;
        result_.push_back(path);
    }

    std::vector<fs::path> take() {
        // The limit applies in walking order and the sort comes after, so a cut list is not simply
        // the first names of the alphabet.
        std::sort(result_.begin(), result_.end());
        return std::move(result_);
    }

private:
    std::size_t max_;
    std::vector<fs::path> result_;
    std::set<fs::path> seen_;
};

// The group name after its first "_", with the others as blanks.
std::string shortGroupName(const std::string& group) {
    // "Kick_World_African" becomes "World African"; a name without "_" stays whole.
    const std::size_t cut = group.find('_');
    std::string name = cut == std::string::npos ? group : group.substr(cut + 1);
    std::replace(name.begin(), name.end(), '_', ' ');
    return name;
}

}  // namespace

std::vector<fs::path> listAudioFiles(const std::vector<fs::path>& paths, std::size_t maxCount,
                                     std::size_t* unreadable) {
    Listing listing(maxCount);
    platform::SkippedEntries skipped;  // unreadable entries are passed over without a word
    for (const fs::path& path : paths) {
        if (platform::isDirectory(path)) {
            platform::walkFolder(
                path,
                [&](const platform::WalkedFile& file) {
                    listing.offer(fs::path(file.path()));
                    // Returning false ends the walk as soon as the list is full.
                    return !listing.full();
                },
                skipped);
        } else if (platform::isRegularFile(path)) {
            listing.offer(path);
        } else if (unreadable) {
            // Counts the named paths that are neither folder nor regular file; trouble inside a
            // folder goes to the skipped entries instead.
            ++*unreadable;
        }
    }
    return listing.take();
}

std::vector<std::string> importSummaryLines(const std::vector<SoundClassification>& records) {
    // category -> group -> count; std::map keeps both in byte order.
    std::map<std::string, std::map<std::string, int>> counts;
    for (const SoundClassification& record : records)
        if (record.ok) ++counts[record.category][record.group];

    std::vector<std::string> lines;
    for (const auto& [category, groups] : counts) {
        std::vector<std::pair<std::string, int>> ranked(groups.begin(), groups.end());
        // The pairs arrive in name order and the sort is stable, so groups with equal counts stay
        // in byte order.
        std::stable_sort(ranked.begin(), ranked.end(),
                         [](const auto& a, const auto& b) { return a.second > b.second; });
        int total = 0;
        // The total covers the groups that are not shown too: counts 5, 3, 2, 1, 1 give 12, the
        // first four groups and then ", ...".
        for (const auto& group : ranked) total += group.second;

        std::string line = std::to_string(total) + " " + lowerAscii(roleDisplayName(category)) + ":";
        for (std::size_t i = 0; i < ranked.size() && i < kSummaryGroups; ++i) {
            line += i == 0 ? " " : ", ";
            line += std::to_string(ranked[i].second) + " " + shortGroupName(ranked[i].first);
        }
        if (ranked.size() > kSummaryGroups) line += ", ...";
        lines.push_back(std::move(line));
    }
    return lines;
}

}  // namespace km
