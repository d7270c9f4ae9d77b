// UTF-8 checks for texts that come from outside as raw bytes (Linux file names): only valid
// UTF-8 may reach a JSON text, and names that are not are shown in an escaped form.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace km {

// Well-formed UTF-8: shortest forms only, no surrogates, nothing above U+10FFFF.
bool isValidUtf8(std::string_view text);

// The text with every byte that is not part of a valid sequence written as "\xNN" (and every
// backslash doubled), so the result is valid UTF-8 and names the original bytes.
std::string escapeInvalidUtf8(std::string_view text);

// The length (1..4) of the valid sequence at `pos` and its code point, or 0 when the byte there
// does not start one.
std::size_t decodeUtf8At(std::string_view text, std::size_t pos, std::uint32_t& codePoint);

// At most `maxBytes` bytes of the text, cut before a character that would not fit whole.
std::string cutUtf8(std::string_view text, std::size_t maxBytes);

}  // namespace km
