// The library links file "links.json": one recording listed under a second name without a
// second copy. Read for the library folder only; nothing in the system writes it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/sound_measures.h"
#include "platform/os/file_io.h"

namespace km {

// One accepted link, each text as the file gives it (UTF-8, '/' as separator).
struct LibraryLink {
    std::string path;    // the listed file, relative to the library folder
    std::string audio;   // the file that holds the audio
    std::string sha256;  // digest of the audio file, 64 lower-case hex characters
};

constexpr std::string_view kLinksFileName = "links.json";
constexpr std::string_view kLinksSchema = "kestomar.library-links.v1";
constexpr std::uint64_t kLinksFileMaxBytes = 16 * 1024 * 1024;
constexpr std::size_t kMaxLibraryLinks = 100000;
constexpr std::size_t kMaxLinkPathBytes = 1024;
// Entry warnings kept per file; the rest are counted in one last warning, so that a hostile
// file cannot fill the catalog with millions of lines.
constexpr std::size_t kMaxLinkEntryWarnings = 100;

// The accepted links of the library's "links.json", in file order. A missing file gives none
// and no warning; every other problem adds a warning "links.json: ..." to `warnings` (which
// may be null) and never throws.
std::vector<LibraryLink> readLibraryLinks(const std::filesystem::path& libraryFolder,
                                          std::vector<std::string>* warnings);

// The same for the text of a links file.
std::vector<LibraryLink> parseLibraryLinks(std::string_view text, std::vector<std::string>* warnings);

// A relative path of 1..1024 bytes ending in ".wav" (any case), with no backslash, colon or NUL,
// no empty, "." or ".." component, and no root.
bool isSafeLinkPath(std::string_view utf8);

using platform::readFileLimited;

// Appends "links.json: " + message when `warnings` is not null.
void addLinkWarning(std::vector<std::string>* warnings, std::string_view message);

// What the folder scan makes of an accepted link.
struct LinkedSound {
    std::filesystem::path listed;  // the sound is catalogued under this path...
    std::filesystem::path audio;   // ...and its audio read from this one
};

// Checks a link's audio file: it must be a regular file and not a symbolic link, resolve to a
// place inside the library folder, and hash to the link's digest (read in blocks, never whole).
// False with the scan's warning: "<path>: its audio <audio> is missing", "... is outside the
// library", "... cannot be read" or "... is another file".
bool resolveLibraryLink(const std::filesystem::path& libraryFolder, const LibraryLink& link, LinkedSound& sound,
                        std::string& warning);

// What the checks of many links found: the audio files that passed, each once, and for every
// link either the audio file it names or the scan's warning above.
struct LinkChecks {
    static constexpr std::size_t kRefused = static_cast<std::size_t>(-1);
    std::vector<std::filesystem::path> audioFiles;  // as the links name them, below the library folder
    std::vector<std::size_t> audioOf;               // per link: an index into audioFiles, or kRefused
    std::vector<std::string> warnings;              // per link: empty unless refused
};

// The same check for many links at once, in their order. Each audio file is looked at and
// hashed once however many links name it, on up to `threads` threads (0: every core), and not
// hashed at all when `kept` holds its digest for the file's path, size and time; new digests are
// kept there.
LinkChecks resolveLibraryLinks(const std::filesystem::path& libraryFolder, const std::vector<LibraryLink>& links,
                               FolderMeasures* kept, unsigned threads);

}  // namespace km
