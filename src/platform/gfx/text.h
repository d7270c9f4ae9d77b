// How a text is drawn: font key, nominal size, colour and alignment. Every text is vertically
// placed in the rectangle it is drawn in; the drawn size is the nominal size times the factor of
// its font key (textScale).
#pragma once

#include <string>

#include "platform/gfx/geometry.h"

namespace platform {

enum class Align { Near, Center, Far };
enum class VAlign { Top, Middle, Bottom };

// The face drawn for a missing or empty font key.
inline constexpr const char* kDefaultFontKey = "Roboto-Regular";
// The display face is drawn larger than the text faces at the same nominal size.
inline constexpr const char* kDisplayFontKey = "km-display";
inline constexpr float kDisplayTextScale = 1.197f;
inline constexpr float kTextScale = 1.14f;

struct Text {
    std::string fontKey;  // empty: kDefaultFontKey
    float size = 14.0f;   // nominal
    Color color = Color::rgb(0x000000);
    Align align = Align::Center;
    VAlign valign = VAlign::Middle;
    // Colours of a text entry opened with this style.
    Color entryBackground = Color::rgb(0xFFFFFF);
    Color entryText = Color::rgb(0x000000);

    Text() = default;
    Text(std::string key, float nominal, Color c, Align a = Align::Near, VAlign v = VAlign::Middle)
        : fontKey(std::move(key)), size(nominal), color(c), align(a), valign(v) {}
};

// The factor between a font key's nominal and drawn size.
float textScale(const std::string& fontKey);
inline float drawnTextSize(const std::string& fontKey, float nominal) { return nominal * textScale(fontKey); }
// The key a text is drawn with: its own, or kDefaultFontKey when empty.
const std::string& effectiveFontKey(const std::string& fontKey);

}  // namespace platform
