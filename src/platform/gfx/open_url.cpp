/*
 * Checks that a text is an http or https address and hands it to xdg-open only then.
 */
#include "platform/gfx/open_url.h"

#include "platform/os/process.h"

namespace platform {

namespace {

constexpr std::size_t kMaxAddressBytes = 8192;

// Only `text` is lowered, so `prefix` must be lower case.
bool startsWithNoCase(const std::string& text, const char* prefix) {
    for (std::size_t i = 0; prefix[i] != '\0'; ++i) {
        if (i >= text.size()) return false;
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

}  // namespace

bool isWebAddress(const std::string& url) {
    if (url.size() > kMaxAddressBytes) return false;
    const std::size_t rest = startsWithNoCase(url, "https://") ? 8 : startsWithNoCase(url, "http://") ? 7 : 0;
    if (rest == 0 || url.size() == rest) return false;
    // Without the cast, UTF-8 bytes would be negative where char is signed, and refused as control
    // characters.
    for (char c : url)
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F) return false;
    return true;
}

bool openWebAddress(const std::string& url) {
    if (!isWebAddress(url)) return false;
    ProgramRun run;
    std::string error;
    return runProgram({"xdg-open", url}, 0, run, error);
}

}  // namespace platform
