#include "catalog/library_links.h"

#include <nlohmann/json.hpp>

#include "catalog/file_sha256.h"
#include "model/ascii.h"
#include "platform/os/file_io.h"
#include "platform/os/file_system.h"
#include "platform/os/paths.h"

namespace km {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kDigestLength = 64;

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
const std::string* textMember(const nlohmann::json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return nullptr;
    return it->get_ptr<const std::string*>();
}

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
    if (utf8.find_first_of(std::string_view("\\:\0", 3)) != std::string_view::npos) return false;
    if (utf8.front() == '/') return false;
    if (utf8.size() <= 4 || !endsWithIgnoringAsciiCase(utf8, ".wav")) return false;
    if (!componentsAreNames(utf8)) return false;
    const fs::path path = platform::pathFromUtf8(utf8);
    return !path.has_root_name() && !path.has_root_directory() && !path.is_absolute();
}

std::vector<LibraryLink> parseLibraryLinks(std::string_view text, std::vector<std::string>* warnings) {
    const nlohmann::json doc = nlohmann::json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false,
                                                     /*ignore_comments=*/false);
    const auto notLinks = [&] {
        addLinkWarning(warnings, "not a links file");
        return std::vector<LibraryLink>{};
    };
    if (doc.is_discarded() || !doc.is_object()) return notLinks();
    const auto schema = doc.find("schema");
    // An absent schema counts as the empty text; one that is not a text is no links file either.
    if (schema == doc.end() || !schema->is_string() || schema->get_ref<const std::string&>() != kLinksSchema) {
        return notLinks();
    }
    const auto links = doc.find("links");
    if (links == doc.end() || !links->is_array()) return notLinks();

    std::vector<LibraryLink> accepted;
    EntryWarnings entryWarnings(warnings);
    for (const nlohmann::json& element : *links) {
        if (accepted.size() >= kMaxLibraryLinks) {
            addLinkWarning(warnings, "too many links");
            break;
        }
        const std::string* path = element.is_object() ? textMember(element, "path") : nullptr;
        const std::string* audio = element.is_object() ? textMember(element, "audio") : nullptr;
        const std::string* digest = element.is_object() ? textMember(element, "sha256") : nullptr;
        if (!path || !audio || !digest) {
            entryWarnings.add("a malformed entry");
            continue;
        }
        if (isSafeLinkPath(*path) && isSafeLinkPath(*audio) && *path != *audio && digest->size() == kDigestLength) {
            accepted.push_back({*path, *audio, *digest});
        } else {
            entryWarnings.add("an unsafe entry " + *path);
        }
    }
    entryWarnings.finish();
    return accepted;
}

std::vector<LibraryLink> readLibraryLinks(const fs::path& libraryFolder, std::vector<std::string>* warnings) {
    const fs::path file = libraryFolder / kLinksFileName;
    if (!platform::isRegularFile(file)) return {};
    std::string text;
    if (!readFileLimited(file, text, kLinksFileMaxBytes)) {
        addLinkWarning(warnings, "cannot be read");
        return {};
    }
    return parseLibraryLinks(text, warnings);
}

bool resolveLibraryLink(const fs::path& libraryFolder, const LibraryLink& link, LinkedSound& sound,
                        std::string& warning) {
    const fs::path audio = libraryFolder / platform::pathFromUtf8(link.audio);
    const auto refuse = [&](const char* why) {
        warning = link.path + ": its audio " + link.audio + why;
        return false;
    };
    if (!platform::isRegularFile(audio) || platform::isSymlink(audio)) return refuse(" is missing");
    // A folder on the way may be a symbolic link: the file must still lie inside the library.
    const auto library = platform::canonicalPath(libraryFolder);
    const auto resolved = platform::canonicalPath(audio);
    if (!library || !resolved || !platform::isInsideFolder(*resolved, *library)) return refuse(" is outside the library");
    std::string digest;
    if (!sha256OfFile(*resolved, digest)) return refuse(" cannot be read");
    if (digest != link.sha256) return refuse(" is another file");
    sound.listed = libraryFolder / platform::pathFromUtf8(link.path);
    sound.audio = audio;
    return true;
}

}  // namespace km
