// The order in which a folder's sound files are catalogued (decision D24): paths compared
// element by element, so a separator sorts before every other character, and names compared as
// UTF-16 code units, case-sensitively. Of two files with one id the first in this order is kept,
// so the order decides which sound a saved loop gets.
#pragma once

#include <filesystem>
#include <string_view>

namespace km {

// Negative, zero or positive as `a` sorts before, with or after `b` (UTF-8 names).
int compareUtf16Order(std::string_view a, std::string_view b);

// A strict weak order of paths in catalog order.
bool catalogPathLess(const std::filesystem::path& a, const std::filesystem::path& b);
// The same order of file paths held as their text (a leading "/" is the root; runs of "/"
// separate names), for long lists that are cheaper to keep as text.
bool catalogTextLess(std::string_view a, std::string_view b);

struct CatalogPathLess {
    bool operator()(const std::filesystem::path& a, const std::filesystem::path& b) const {
        return catalogPathLess(a, b);
    }
};

}  // namespace km
