/*
 * Converts between file URIs and local paths. readFileUriList works line by line: it strips the
 * scheme and host, decodes the percent escapes and then checks the whole path as UTF-8, sending it
 * to paths or, escaped by escapeBytes, to refused. fileUri goes the other way, byte by byte.
 */
#include "platform/gfx/uri_list.h"

#include <cstdio>

#include "platform/gfx/utf8.h"

namespace platform {

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Only text is folded to lower case, so prefix must be given in lower case.
bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

std::string escapeBytes(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = utf8CharLength(text, i);
        // A backslash is escaped too, as \x5C, so it can't be confused with the start of an
        // escaped byte.
        if (length > 0 && text[i] != '\\') {
            out.append(text.substr(i, length));
            i += length;
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", unsigned(static_cast<unsigned char>(text[i])));
            out += hex;
            ++i;
        }
    }
    return out;
}

}  // namespace

DroppedFiles readFileUriList(std::string_view list) {
    DroppedFiles files;
    std::size_t start = 0;
    while (start < list.size()) {
        std::size_t end = list.find('\n', start);
        // A last line without a line break runs to the end of the list; start then passes the size
        // and ends the loop.
        if (end == std::string_view::npos) end = list.size();
        std::string_view line = list.substr(start, end - start);
        start = end + 1;
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
        if (line.empty() || line[0] == '#' || !startsWithNoCase(line, "file://")) continue;
        line.remove_prefix(7);
        // Removes 9 of the 10 matched characters, so the slash that begins the path stays.
        if (startsWithNoCase(line, "localhost/")) line.remove_prefix(9);
        if (line.empty() || line[0] != '/') continue;  // another machine's file
        std::string path;
        bool bad = false;
        for (std::size_t i = 0; i < line.size(); ++i) {
            // A percent sign without two hex digits after it is kept as it stands.
            if (line[i] == '%' && i + 2 < line.size() && hexValue(line[i + 1]) >= 0 && hexValue(line[i + 2]) >= 0) {
                const char byte = char(hexValue(line[i + 1]) * 16 + hexValue(line[i + 2]));
                // A zero byte would cut the path short wherever it is used as a C string, so such
                // a line goes into neither list.
                if (byte == '\0') bad = true;
                path += byte;
                i += 2;
            } else {
                path += line[i];
            }
        }
        if (bad) continue;
        bool valid = true;
        // Checked only after decoding, because one character may span several escapes: %C3%A9 is a
        // single two-byte character.
        for (std::size_t i = 0; i < path.size() && valid; i = nextUtf8Boundary(path, i)) valid = utf8CharLength(path, i) > 0;
        if (valid) files.paths.push_back(std::move(path));
        else files.refused.push_back(escapeBytes(path));
    }
    return files;
}

std::string fileUri(const std::string& path) {
    static const char* const kHex = "0123456789ABCDEF";
    std::string uri = "file://";
    // Unsigned, so that c >> 4 is an index from 0 to 15. A space, 0x20, becomes %20, while slashes
    // stay as separators.
    for (unsigned char c : path) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' ||
                           c == '-' || c == '_' || c == '.' || c == '~';
        if (plain) {
            uri += char(c);
        } else {
            uri += '%';
            uri += kHex[c >> 4];
            uri += kHex[c & 15];
        }
    }
    return uri;
}

}  // namespace platform
