/*
 * Decodes, checks, escapes and cuts UTF-8 text. isValidUtf8 and escapeInvalidUtf8 step through it
 * by the length decodeUtf8At returns, with 0 meaning an invalid byte. cutUtf8 looks only at
 * continuation bits and does not validate.
 */
#include "model/utf8_text.h"

namespace km {

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

bool isContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

}  // namespace

// pos must be below text.size(), as the lead byte is read unchecked. codePoint is left alone when
// the result is 0.
std::size_t decodeUtf8At(std::string_view text, std::size_t pos, std::uint32_t& codePoint) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[pos + i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) {
        codePoint = lead;
        return 1;
    }
    std::size_t length = 0;
    std::uint32_t value = 0;
    // The lowest value that needs this length. C0 80 would decode to 0, below 0x80, and is refused
    // as an overlong form.
    std::uint32_t smallest = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        value = lead & 0x1Fu;
        smallest = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        value = lead & 0x0Fu;
        smallest = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        value = lead & 0x07u;
        smallest = 0x10000;
    } else {
        return 0;
    }
    // Keeps the loop below from reading past the end.
    if (text.size() - pos < length) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if (!isContinuation(byte(i))) return 0;
        // E2 82 AC grows from 0x2 to 0x82 to 0x20AC.
        value = (value << 6) | (byte(i) & 0x3Fu);
    }
    if (value < smallest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
    codePoint = value;
    return length;
}

bool isValidUtf8(std::string_view text) {
    std::uint32_t codePoint = 0;
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t length = decodeUtf8At(text, pos, codePoint);
        if (length == 0) return false;
        pos += length;
    }
    return true;
}

std::string escapeInvalidUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::uint32_t codePoint = 0;
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t length = decodeUtf8At(text, pos, codePoint);
        if (length == 0) {
            const auto byte = static_cast<unsigned char>(text[pos]);
            out += "\\x";
            out += kHexDigits[byte >> 4];
            out += kHexDigits[byte & 0x0F];
            // Skips just one byte, so a valid character right after it survives: C3 41 becomes
            // "\xC3A".
            ++pos;
            continue;
        }
        if (text[pos] == '\\') out += '\\';
        out.append(text, pos, length);
        pos += length;
    }
    return out;
}

std::string cutUtf8(std::string_view text, std::size_t maxBytes) {
    // Past this point text[maxBytes] exists. Cutting 61 C3 A9 to 2 bytes steps back from A9 to C3
    // and keeps only 61.
    if (text.size() <= maxBytes) return std::string(text);
    std::size_t cut = maxBytes;
    // Back over continuation bytes (10xxxxxx) to the start of the character that does not fit.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return std::string(text.substr(0, cut));
}

}  // namespace km
