#include "model/ascii.h"

namespace km {

std::string lowerAscii(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) c = lowerAscii(c);
    return lower;
}

bool endsWithIgnoringAsciiCase(std::string_view text, std::string_view lowerSuffix) {
    return text.size() >= lowerSuffix.size() && lowerAscii(text.substr(text.size() - lowerSuffix.size())) == lowerSuffix;
}

}  // namespace km
