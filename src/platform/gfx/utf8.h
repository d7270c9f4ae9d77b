// UTF-8 as the drawing layer meets it: texts from anywhere (file names included) are drawn, and
// a byte sequence that is not valid UTF-8 is drawn as U+FFFD instead of stopping the frame.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// The length of the valid UTF-8 character at `text[i]` (1..4), or 0 when none starts there
// (a stray continuation byte, an overlong form, a surrogate, beyond U+10FFFF, cut short).
std::size_t utf8CharLength(std::string_view text, std::size_t i);

// `text` with every invalid sequence replaced by U+FFFD (one per byte that starts none).
std::string replaceInvalidUtf8(std::string_view text);

// Character boundaries of a valid UTF-8 text: the start of the next (or previous) character.
std::size_t nextUtf8Boundary(std::string_view text, std::size_t i);
std::size_t previousUtf8Boundary(std::string_view text, std::size_t i);

}  // namespace platform
