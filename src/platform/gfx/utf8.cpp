/*
 * Validates and steps through UTF-8 by decoding one character at a time. The other functions rest
 * on utf8CharLength and treat a byte that starts no valid character as one unit, so loops over
 * broken text still advance.
 */
#include "platform/gfx/utf8.h"

namespace platform {

std::size_t utf8CharLength(std::string_view text, std::size_t i) {
    if (i >= text.size()) return 0;
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char c = byte(i);
    if (c < 0x80) return 1;
    std::size_t length = 0;
    unsigned min = 0;
    unsigned code = 0;
    // min is the smallest code that needs this length. The bytes C0 AF decode to 0x2F, below 0x80,
    // and are refused as overlong.
    if ((c & 0xE0) == 0xC0) length = 2, min = 0x80, code = c & 0x1F;
    else if ((c & 0xF0) == 0xE0) length = 3, min = 0x800, code = c & 0x0F;
    else if ((c & 0xF8) == 0xF0) length = 4, min = 0x10000, code = c & 0x07;
    else return 0;
    if (i + length > text.size()) return 0;
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
        code = (code << 6) | (byte(i + k) & 0x3F);
    }
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return length;
}

std::string replaceInvalidUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = utf8CharLength(text, i);
        if (length == 0) {
            // The replacement takes three bytes, so the result can be longer than the input.
            out += "\xEF\xBF\xBD";
            ++i;
        } else {
            out.append(text.substr(i, length));
            i += length;
        }
    }
    return out;
}

std::size_t nextUtf8Boundary(std::string_view text, std::size_t i) {
    if (i >= text.size()) return text.size();
    const std::size_t length = utf8CharLength(text, i);
    return i + (length == 0 ? 1 : length);
}

std::size_t previousUtf8Boundary(std::string_view text, std::size_t i) {
    if (i == 0) return 0;
    if (i > text.size()) i = text.size();
    // Steps back over continuation bytes, to at most four bytes before i.
    std::size_t k = i - 1;
    while (k > 0 && (static_cast<unsigned char>(text[k]) & 0xC0) == 0x80 && i - k < 4) --k;
    // The character found must end exactly at i; otherwise the step is a single byte.
    return utf8CharLength(text, k) == i - k ? k : i - 1;
}

}  // namespace platform
