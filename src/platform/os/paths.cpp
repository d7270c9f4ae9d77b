/*
 * Converts between UTF-8 text and paths by plain byte copies, and tests paths by their text alone,
 * without touching the disk.
 */
#include "platform/os/paths.h"

namespace platform {

std::filesystem::path pathFromUtf8(std::string_view utf8) { return std::filesystem::path(std::string(utf8)); }

std::string pathToUtf8(const std::filesystem::path& path) { return path.native(); }

bool isWholeAbsolutePath(const std::filesystem::path& path) {
    return path.is_absolute() && path.native().find('\0') == std::string::npos;
}

bool isInsideFolder(const std::filesystem::path& path, const std::filesystem::path& folder) {
    auto p = path.begin();
    for (const auto& part : folder) {
        if (part.empty()) continue;  // the empty last element after a trailing separator
        if (p == path.end() || *p != part) return false;
        ++p;
    }
    // Only a further non-empty component counts as inside: "/lib/a" is inside "/lib", while "/lib"
    // itself and "/lib/" are not.
    for (; p != path.end(); ++p) {
        if (!p->empty()) return true;
    }
    return false;
}

}  // namespace platform
