/*
 * Picks the size factor and the effective key for a font key.
 */
#include "platform/gfx/text.h"

namespace platform {

float textScale(const std::string& fontKey) { return fontKey == kDisplayFontKey ? kDisplayTextScale : kTextScale; }

const std::string& effectiveFontKey(const std::string& fontKey) {
    // Static, because it is returned by reference; a non-empty key comes back as the caller's own
    // string.
    static const std::string fallback = kDefaultFontKey;
    return fontKey.empty() ? fallback : fontKey;
}

}  // namespace platform
