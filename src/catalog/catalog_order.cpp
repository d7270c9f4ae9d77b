#include "catalog/catalog_order.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "model/utf8_text.h"

namespace km {

namespace {

// A reader of a UTF-8 text as UTF-16 code units. A byte outside a valid sequence reads as a lone
// low surrogate of its own value, so every text still has one place in the order.
class Utf16Units {
public:
    explicit Utf16Units(std::string_view text) : text_(text) {}

    bool done() const { return pos_ >= text_.size() && pendingLow_ == 0; }

    std::uint16_t next() {
        if (pendingLow_ != 0) {
            const std::uint16_t unit = pendingLow_;
            pendingLow_ = 0;
            return unit;
        }
        std::uint32_t codePoint = 0;
        const std::size_t length = decodeUtf8At(text_, pos_, codePoint);
        if (length == 0) {
            codePoint = 0xDC00u + static_cast<unsigned char>(text_[pos_]);
            ++pos_;
            return static_cast<std::uint16_t>(codePoint);
        }
        pos_ += length;
        if (codePoint < 0x10000) return static_cast<std::uint16_t>(codePoint);
        codePoint -= 0x10000;
        pendingLow_ = static_cast<std::uint16_t>(0xDC00u + (codePoint & 0x3FFu));
        return static_cast<std::uint16_t>(0xD800u + (codePoint >> 10));
    }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
    std::uint16_t pendingLow_ = 0;
};

// How many bytes both texts begin with, eight at a time while they last.
std::size_t sharedPrefixLength(std::string_view a, std::string_view b) {
    const std::size_t shorter = std::min(a.size(), b.size());
    std::size_t same = 0;
    while (same + 8 <= shorter && std::memcmp(a.data() + same, b.data() + same, 8) == 0) same += 8;
    while (same < shorter && a[same] == b[same]) ++same;
    return same;
}

}  // namespace

int compareUtf16Order(std::string_view a, std::string_view b) {
    // Up to the first byte that differs both texts hold the same characters; when both bytes there
    // are ASCII (a new character in each) they decide, as they would in UTF-16.
    const std::size_t shorter = std::min(a.size(), b.size());
    const std::size_t same = sharedPrefixLength(a, b);
    if (same == shorter) {
        if (a.size() == b.size()) return 0;
        // The longer goes on with a new character: the shorter sorts first.
        const std::string_view longer = a.size() > b.size() ? a : b;
        if (static_cast<unsigned char>(longer[same]) < 0x80) return a.size() < b.size() ? -1 : 1;
    } else {
        const auto x = static_cast<unsigned char>(a[same]);
        const auto y = static_cast<unsigned char>(b[same]);
        if (x < 0x80 && y < 0x80) return x < y ? -1 : 1;
    }

    Utf16Units left(a);
    Utf16Units right(b);
    while (!left.done() && !right.done()) {
        const std::uint16_t x = left.next();
        const std::uint16_t y = right.next();
        if (x != y) return x < y ? -1 : 1;
    }
    if (left.done() && right.done()) return 0;
    return left.done() ? -1 : 1;
}

bool catalogPathLess(const std::filesystem::path& a, const std::filesystem::path& b) {
    // Element by element: a run of separators is one boundary, and a shorter name sorts first.
    auto i = a.begin();
    auto j = b.begin();
    for (; i != a.end() && j != b.end(); ++i, ++j) {
        const int order = compareUtf16Order(i->native(), j->native());
        if (order != 0) return order < 0;
    }
    return i == a.end() && j != b.end();
}

bool catalogTextLess(std::string_view a, std::string_view b) {
    // The elements of a path's text: "/" for a leading root, then the names between separators.
    struct Elements {
        std::string_view text;
        std::size_t at = 0;
        std::string_view next() {
            if (at == 0 && !text.empty() && text.front() == '/') {
                while (at < text.size() && text[at] == '/') ++at;
                return "/";
            }
            while (at < text.size() && text[at] == '/') ++at;
            const std::size_t start = at;
            while (at < text.size() && text[at] != '/') ++at;
            return text.substr(start, at - start);
        }
    };
    // The elements before the last separator of the bytes both texts begin with are the same in
    // both: the comparison starts after it. A sort of a long list compares texts that share most
    // of their folders over and over.
    const std::size_t shorter = std::min(a.size(), b.size());
    const std::size_t same = sharedPrefixLength(a, b);
    // Two characters in the middle of one name, both ASCII, decide as they are.
    if (same < shorter) {
        const auto x = static_cast<unsigned char>(a[same]);
        const auto y = static_cast<unsigned char>(b[same]);
        if (x < 0x80 && y < 0x80 && x != '/' && y != '/') return x < y;
    }
    const std::size_t separator = a.substr(0, same).rfind('/');
    const std::size_t start = separator == std::string_view::npos ? 0 : separator + 1;
    Elements left{a, start};
    Elements right{b, start};
    for (;;) {
        const std::string_view x = left.next();
        const std::string_view y = right.next();
        if (x.empty() || y.empty()) return x.empty() && !y.empty();
        const int order = compareUtf16Order(x, y);
        if (order != 0) return order < 0;
    }
}

}  // namespace km
