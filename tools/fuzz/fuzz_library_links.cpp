// Any text as a library links file, and as a link path.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/library_links.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> warnings;
    const std::vector<km::LibraryLink> links = km::parseLibraryLinks(text, &warnings);
    for (const km::LibraryLink& link : links) {
        // Each link the parser returns must already satisfy the path rule for both names and carry
        // 64 digest characters, the length of a SHA-256 in hex.
        if (!km::isSafeLinkPath(link.path) || !km::isSafeLinkPath(link.audio) || link.sha256.size() != 64) std::abort();
    }
    // The path rule runs first and has to refuse empty text, since front() is undefined on an
    // empty view.
    if (km::isSafeLinkPath(text) && (text.front() == '/' || text.starts_with("../") ||
                                     text.find("/../") != std::string_view::npos ||
                                     text.find('\\') != std::string_view::npos)) {
        std::abort();
    }
    return 0;
}
