// Letter case in ASCII only, the way file names, extensions and folder keys are compared: bytes
// outside A-Z are left alone, so UTF-8 text passes through unchanged.
#pragma once

#include <string>
#include <string_view>

namespace km {

constexpr char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lowerAscii(std::string_view text);

// True when the two texts are equal with their ASCII letters in any case.
bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b);

// True when `text` ends in `lowerSuffix` with its ASCII letters in any case.
bool endsWithIgnoringAsciiCase(std::string_view text, std::string_view lowerSuffix);

}  // namespace km
