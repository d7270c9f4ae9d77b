/*
 * Scans a text once, counting open brackets outside strings, and stops at the first one past the
 * limit.
 */
#include "model/json_depth.h"

#include <cstddef>

namespace km {

bool withinJsonDepth(std::string_view text) {
    int depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\')
                ++i;  // the escaped character, a quote or a backslash included
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            // The 64th nested bracket still passes; the 65th returns false at once.
            if (++depth > kMaxJsonDepth) return false;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return true;
}

}  // namespace km
