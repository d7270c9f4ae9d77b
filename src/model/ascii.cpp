/*
 * Case-blind comparisons that fold bytes through the one-character lowerAscii, so non-ASCII bytes
 * must match exactly.
 */
#include "model/ascii.h"

namespace km {

std::string lowerAscii(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) c = lowerAscii(c);
    return lower;
}

bool endsWithIgnoringAsciiCase(std::string_view text, std::string_view lowerSuffix) {
    // The length test keeps the substr start from wrapping below zero. The suffix is not folded:
    // ".WAV" would never match.
    return text.size() >= lowerSuffix.size() && lowerAscii(text.substr(text.size() - lowerSuffix.size())) == lowerSuffix;
}

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
    }
    return true;
}

}  // namespace km
