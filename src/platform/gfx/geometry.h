// The value types every drawing and input call speaks in: rectangles, colours, mouse buttons and
// keys. Coordinates are the editor's own (a base space of 1280 x 760), as 32-bit floats.
#pragma once

#include <cstdint>

namespace platform {

struct Rect {
    float left = 0.0f;
    float top = 0.0f;
    float right = 0.0f;
    float bottom = 0.0f;

    constexpr Rect() = default;
    constexpr Rect(float l, float t, float r, float b) : left(l), top(t), right(r), bottom(b) {}

    constexpr float width() const { return right - left; }
    constexpr float height() const { return bottom - top; }
    constexpr float midX() const { return 0.5f * (left + right); }
    constexpr float midY() const { return 0.5f * (top + bottom); }
    constexpr bool empty() const { return !(right > left) || !(bottom > top); }
    constexpr bool allZero() const { return left == 0.0f && top == 0.0f && right == 0.0f && bottom == 0.0f; }
    // Left and top edges inside, right and bottom edges outside.
    constexpr bool contains(float x, float y) const { return x >= left && x < right && y >= top && y < bottom; }
    constexpr Rect inset(float d) const { return {left + d, top + d, right - d, bottom - d}; }
    constexpr Rect intersect(const Rect& o) const {
        return {left > o.left ? left : o.left, top > o.top ? top : o.top, right < o.right ? right : o.right,
                bottom < o.bottom ? bottom : o.bottom};
    }
    constexpr bool operator==(const Rect&) const = default;
};

// Straight (not premultiplied) 8-bit colour; alpha 255 is opaque.
struct Color {
    std::uint8_t a = 255;
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;

    constexpr Color() = default;
    constexpr Color(int alpha, int red, int green, int blue)
        : a(std::uint8_t(alpha)), r(std::uint8_t(red)), g(std::uint8_t(green)), b(std::uint8_t(blue)) {}
    // 0xRRGGBB, opaque.
    static constexpr Color rgb(std::uint32_t hex, int alpha = 255) {
        return Color(alpha, int((hex >> 16) & 0xFF), int((hex >> 8) & 0xFF), int(hex & 0xFF));
    }
    constexpr Color withAlpha(int alpha) const { return Color(alpha, r, g, b); }
    constexpr std::uint32_t hex() const { return (std::uint32_t(r) << 16) | (std::uint32_t(g) << 8) | b; }
    constexpr bool operator==(const Color&) const = default;
};

// The mouse buttons and modifier keys of a mouse event.
struct MouseMod {
    bool left = false;
    bool right = false;
    bool shift = false;
    bool ctrl = false;
    bool alt = false;
    constexpr bool operator==(const MouseMod&) const = default;
};

// Windows virtual-key codes, which the editor's key handling is written against.
namespace vk {
constexpr int kBack = 0x08;
constexpr int kTab = 0x09;
constexpr int kReturn = 0x0D;
constexpr int kShift = 0x10;
constexpr int kControl = 0x11;
constexpr int kMenu = 0x12;  // Alt
constexpr int kEscape = 0x1B;
constexpr int kSpace = 0x20;
constexpr int kEnd = 0x23;
constexpr int kHome = 0x24;
constexpr int kLeft = 0x25;
constexpr int kUp = 0x26;
constexpr int kRight = 0x27;
constexpr int kDown = 0x28;
constexpr int kDelete = 0x2E;
constexpr int k0 = 0x30;  // '0'..'9' are 0x30..0x39
constexpr int kA = 0x41;  // 'A'..'Z' are 0x41..0x5A
constexpr int kC = 0x43;
constexpr int kQ = 0x51;
constexpr int kS = 0x53;
constexpr int kV = 0x56;
constexpr int kX = 0x58;
constexpr int kZ = 0x5A;
constexpr int kF1 = 0x70;  // F1..F12 are 0x70..0x7B
constexpr int kF10 = 0x79;
constexpr int kComma = 0xBC;
constexpr int kMinus = 0xBD;
constexpr int kPeriod = 0xBE;
}  // namespace vk

// One key event: the virtual-key code, the text it types (UTF-8, empty for none) and modifiers.
struct KeyPress {
    int vk = 0;
    char utf8[8] = {};
    bool shift = false;
    bool ctrl = false;
    bool alt = false;
};

}  // namespace platform
