/*
 * Reads the library's links file into path, audio and digest entries, then checks each entry
 * against the files on disk. LinksReader takes the records as JsonRecords streams them and gives
 * them out only when the whole document proves to be a links file. resolveLibraryLinks then
 * locates each distinct audio text, hashes each real file at most once and judges link by link.
 * Locating and hashing run in parallel; the steps between them run on the calling thread and build
 * the shared tables.
 */
#include "catalog/library_links.h"

#include <map>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "catalog/file_sha256.h"
#include "catalog/json_records.h"
#include "model/ascii.h"
#include "model/keyed_hash.h"
#include "platform/os/file_io.h"
#include "platform/os/file_system.h"
#include "platform/os/job_stop.h"
#include "platform/os/parallel_for.h"
#include "platform/os/paths.h"

namespace km {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kDigestLength = 64;

// Splits at each slash and refuses an empty, "." or ".." part. "a/b.wav" passes as "a" and
// "b.wav"; "a//b.wav" fails on the empty part between the slashes, and "../b.wav" on its first
// part.
bool componentsAreNames(std::string_view text) {
    std::size_t start = 0;
    while (true) {
        const std::size_t slash = text.find('/', start);
        const std::string_view part = text.substr(start, slash == std::string_view::npos ? slash : slash - start);
        if (part.empty() || part == "." || part == "..") return false;
        if (slash == std::string_view::npos) return true;
        start = slash + 1;
    }
}

// A member that must be a text; null when it is missing or of another type.
std::string* textMember(nlohmann::json& object, const char* key) {
    // The pointer leads into the object itself, so the caller can move the text out, and it holds
    // only as long as the element does.
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return nullptr;
    return it->get_ptr<std::string*>();
}

// Limits the warnings a bad file can cause: the first kMaxLinkEntryWarnings are written out, later
// ones only counted, and finish adds the count as one line.
class EntryWarnings {
public:
    explicit EntryWarnings(std::vector<std::string>* warnings) : warnings_(warnings) {}

    void add(std::string_view message) {
        if (kept_ < kMaxLinkEntryWarnings) {
            addLinkWarning(warnings_, message);
            ++kept_;
        } else {
            ++dropped_;
        }
    }

    void finish() {
        if (dropped_ > 0) addLinkWarning(warnings_, std::to_string(dropped_) + " more bad entries");
    }

private:
    std::vector<std::string>* warnings_;
    std::size_t kept_ = 0;
    std::size_t dropped_ = 0;
};

}  // namespace

void addLinkWarning(std::vector<std::string>* warnings, std::string_view message) {
    if (!warnings) return;
    std::string line = "links.json: ";
    line += message;
    warnings->push_back(std::move(line));
}

bool isSafeLinkPath(std::string_view utf8) {
    if (utf8.empty() || utf8.size() > kMaxLinkPathBytes) return false;
    // The length 3 is given because the set contains a NUL, at which a plain C string would end.
    // The colon rules out drive names such as "C:/a.wav".
    if (utf8.find_first_of(std::string_view("\\:\0", 3)) != std::string_view::npos) return false;
    if (utf8.front() == '/') return false;
    // More than four bytes are asked for, so ".wav" alone is no path.
    if (utf8.size() <= 4 || !endsWithIgnoringAsciiCase(utf8, ".wav")) return false;
    // No leading separator, colon or backslash: no root of any kind, so the text alone decides
    // (a path object of every listed name would cost more than the rest of reading the file).
    return componentsAreNames(utf8);
}

namespace {

// The links of a document, read as it streams: entry warnings and links are kept apart until
// the document turns out to be a links file.
class LinksReader {
public:
    // The callbacks hold this object's address, as entryWarnings_ holds that of warnings_, so a
    // reader must stay where it was built.
    LinksReader()
        : document_("links", {"path", "audio", "sha256"}, {"schema"}, [this] { restart(); },
                    [this](nlohmann::json& element) { return take(element); }) {}

    template <typename Source>
    std::vector<LibraryLink> read(const Source& source, std::vector<std::string>* warnings) {
        const bool read = document_.read(source);
        const auto schema = document_.members().find("schema");
        // An absent schema counts as the empty text; one that is not a text is no links file either.
        if (!read || !document_.hasList() || schema == document_.members().end() || !schema->is_string() ||
            schema->get_ref<const std::string&>() != kLinksSchema) {
            addLinkWarning(warnings, "not a links file");
            return {};
        }
        // The count of dropped warnings has to join warnings_ before the list is copied to the
        // caller.
        entryWarnings_.finish();
        if (warnings) warnings->insert(warnings->end(), warnings_.begin(), warnings_.end());
        return std::move(accepted_);
    }

private:
    // Runs at each array named "links". Whatever an earlier one gave is dropped, warnings and
    // their counts included, so only the last list remains.
    void restart() {
        accepted_.clear();
        warnings_.clear();
        full_ = false;
        entryWarnings_ = EntryWarnings(&warnings_);
    }

    bool take(nlohmann::json& element) {
        // True, because false would fail the whole read and lose the links already taken.
        if (full_) return true;  // the rest is read but not taken
        if (accepted_.size() >= kMaxLibraryLinks) {
            addLinkWarning(&warnings_, "too many links");
            full_ = true;
            return true;
        }
        std::string* path = element.is_object() ? textMember(element, "path") : nullptr;
        std::string* audio = element.is_object() ? textMember(element, "audio") : nullptr;
        std::string* digest = element.is_object() ? textMember(element, "sha256") : nullptr;
        if (!path || !audio || !digest) {
            entryWarnings_.add("a malformed entry");
        } else if (isSafeLinkPath(*path) && isSafeLinkPath(*audio) && *path != *audio && digest->size() == kDigestLength) {
            accepted_.push_back({std::move(*path), std::move(*audio), std::move(*digest)});
        } else {
            entryWarnings_.add("an unsafe entry " + *path);
        }
        return true;
    }

    JsonRecords document_;
    std::vector<LibraryLink> accepted_;
    std::vector<std::string> warnings_;
    EntryWarnings entryWarnings_{&warnings_};
    bool full_ = false;
};

}  // namespace

std::vector<LibraryLink> parseLibraryLinks(std::string_view text, std::vector<std::string>* warnings) {
    return LinksReader().read(text, warnings);
}

std::vector<LibraryLink> readLibraryLinks(const fs::path& libraryFolder, std::vector<std::string>* warnings) {
    const fs::path file = libraryFolder / kLinksFileName;
    // A library without a links file is an ordinary case: no links and no warning.
    if (!platform::isRegularFile(file)) return {};
    platform::ReadOnlyFile in;
    if (!in.open(file) || in.size() > kLinksFileMaxBytes) {
        addLinkWarning(warnings, "cannot be read");
        return {};
    }
    return LinksReader().read(in, warnings);
}

bool resolveLibraryLink(const fs::path& libraryFolder, const LibraryLink& link, LinkedSound& sound,
                        std::string& warning) {
    // One link goes through the same checks as a whole list, so both give the same verdict. On
    // refusal, sound is left as it was and warning tells the reason; on success warning is empty.
    LinkChecks checks = resolveLibraryLinks(libraryFolder, {link}, nullptr, 1);
    warning = std::move(checks.warnings.front());
    if (checks.audioOf.front() == LinkChecks::kRefused) return false;
    sound.listed = libraryFolder / platform::pathFromUtf8(link.path);
    sound.audio = std::move(checks.audioFiles[checks.audioOf.front()]);
    return true;
}

LinkChecks resolveLibraryLinks(const fs::path& libraryFolder, const std::vector<LibraryLink>& links,
                               FolderMeasures* kept, unsigned threads) {
    // Each audio text once: where its file really lies (a folder on the way may be a symbolic
    // link, and the file must still lie inside the library) and its digest.
    struct Audio {
        // A view into the caller's links, which must stay unchanged during the call.
        std::string_view text;
        fs::path path;
        fs::path real;
        const char* refusal = nullptr;
        FileStamp stamp;
        bool stamped = false;
        std::optional<std::string> hex;
    };
    std::vector<Audio> audios;
    LinkChecks checks;
    checks.audioOf.resize(links.size());
    checks.warnings.resize(links.size());
    {
        KeyedViewMap<std::size_t> seen;
        for (std::size_t i = 0; i < links.size(); ++i) {
            platform::throwIfJobStopped();
            // The value offered is the index the next audio would get; for a text already seen,
            // the map keeps the first one. Links to A, B and A give audioOf 0, 1, 0.
            const auto [at, added] = seen.emplace(links[i].audio, audios.size());
            if (added) {
                Audio audio;
                audio.text = links[i].audio;
                audios.push_back(std::move(audio));
            }
            checks.audioOf[i] = at->second;
        }
    }
    const std::optional<fs::path> library = platform::canonicalPath(libraryFolder);
    // Each call writes only to its own element and the vector does not grow meanwhile, so the
    // threads need no lock.
    platform::parallelFor(audios.size(), threads, [&](std::size_t i) {
        Audio& audio = audios[i];
        audio.path = libraryFolder / platform::pathFromUtf8(audio.text);
        if (!platform::isRegularFile(audio.path) || platform::isSymlink(audio.path)) {
            audio.refusal = " is missing";
            return;
        }
        const std::optional<fs::path> real = platform::canonicalPath(audio.path);
        if (!library || !real || !platform::isInsideFolder(*real, *library)) {
            audio.refusal = " is outside the library";
            return;
        }
        audio.real = *real;
        // Stamped before hashing, so if the file changes in between, its digest is filed under the
        // earlier stamp.
        audio.stamped = fileStampOf(audio.real, audio.stamp);
    });

    // One digest per real file: kept ones as they are, the others hashed.
    std::map<fs::path, std::size_t> firstOfReal;
    std::vector<std::size_t> toHash;
    for (std::size_t i = 0; i < audios.size(); ++i) {
        Audio& audio = audios[i];
        // Refused audios have no real path and stay out of the map. Two texts that reach one file
        // through a linked folder share the digest of the first.
        if (audio.refusal || !firstOfReal.emplace(audio.real, i).second) continue;
        if (kept && audio.stamped) audio.hex = kept->digest(audio.real, audio.stamp);
        if (!audio.hex) toHash.push_back(i);
    }
    platform::parallelFor(toHash.size(), threads, [&](std::size_t k) {
        Audio& audio = audios[toHash[k]];
        std::string hex;
        if (sha256OfFile(audio.real, hex)) audio.hex = std::move(hex);
    });
    // Remembered after the threads are done, so kept is used from the calling thread alone. Files
    // that could not be hashed leave no digest behind.
    for (const std::size_t i : toHash) {
        const Audio& audio = audios[i];
        if (kept && audio.stamped && audio.hex) kept->rememberDigest(audio.real, audio.stamp, *audio.hex);
    }

    std::vector<std::size_t> fileOf(audios.size(), LinkChecks::kRefused);
    for (std::size_t i = 0; i < links.size(); ++i) {
        platform::throwIfJobStopped();
        const Audio& audio = audios[checks.audioOf[i]];
        // A refused audio is not in firstOfReal, where at() would throw, so its own empty digest
        // stands in.
        const std::optional<std::string>& hex =
            audio.refusal ? audio.hex : audios[firstOfReal.at(audio.real)].hex;
        // The digest is compared per link, not per file: of two links to one audio with different
        // digests, one can pass while the other is refused.
        const char* refusal = audio.refusal ? audio.refusal
                              : !hex                 ? " cannot be read"
                              : *hex != links[i].sha256 ? " is another file"
                                                        : nullptr;
        if (refusal) {
            checks.warnings[i] = links[i].path + ": its audio " + links[i].audio + refusal;
            checks.audioOf[i] = LinkChecks::kRefused;
            continue;
        }
        // Until now audioOf held an index into audios; here it becomes one into audioFiles, which
        // holds only files an accepted link uses. With A missing and B and C good, links to A, B,
        // C, B go from 0, 1, 2, 1 to kRefused, 0, 1, 0.
        std::size_t& file = fileOf[checks.audioOf[i]];
        if (file == LinkChecks::kRefused) {
            file = checks.audioFiles.size();
            checks.audioFiles.push_back(audio.path);
        }
        checks.audioOf[i] = file;
    }
    return checks;
}

}  // namespace km
