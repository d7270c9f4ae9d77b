// The drawing interface of the editor, in editor coordinates. Two back ends: CairoGraphics draws
// pixels (the window and screenshots), RecordingGraphics records every call for tests that check
// a layout against its numbers. Angles are in degrees, 0 pointing up, growing clockwise.
// Thicknesses are in editor pixels. Texts are UTF-8; an invalid sequence draws as U+FFFD.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gfx/geometry.h"
#include "platform/gfx/text.h"

namespace platform {

// What one drawing call draws: the recording back end lists calls by it, the pixel back end knows
// its cached shapes by it.
enum class DrawKind {
    FillRect,
    StrokeRect,
    FillRoundRect,
    StrokeRoundRect,
    FillCircle,
    StrokeCircle,
    FillEllipse,
    StrokeEllipse,
    FillTriangle,
    Line,
    Arc,
    Text,
    PushClip,
    PopClip,
};

class Graphics {
public:
    virtual ~Graphics() = default;

    // The drawing area in editor coordinates (the base size, whatever the window's scale).
    virtual float width() const = 0;
    virtual float height() const = 0;

    virtual void fillRect(const Color& c, const Rect& r) = 0;
    virtual void strokeRect(const Color& c, const Rect& r, float thickness = 1.0f) = 0;
    virtual void fillRoundRect(const Color& c, const Rect& r, float radius) = 0;
    virtual void strokeRoundRect(const Color& c, const Rect& r, float radius, float thickness = 1.0f) = 0;
    virtual void fillCircle(const Color& c, float cx, float cy, float radius) = 0;
    virtual void strokeCircle(const Color& c, float cx, float cy, float radius, float thickness = 1.0f) = 0;
    virtual void fillEllipse(const Color& c, const Rect& r) = 0;
    virtual void strokeEllipse(const Color& c, const Rect& r, float thickness = 1.0f) = 0;
    virtual void fillTriangle(const Color& c, float x1, float y1, float x2, float y2, float x3, float y3) = 0;
    virtual void line(const Color& c, float x1, float y1, float x2, float y2, float thickness = 1.0f) = 0;
    // An open arc from angle a1 to a2 (clockwise from a1).
    virtual void arc(const Color& c, float cx, float cy, float radius, float a1, float a2, float thickness = 1.0f) = 0;

    // Draws `text` inside `r` with the style's face, drawn size, colour and alignment.
    virtual void text(const Text& style, std::string_view text, const Rect& r) = 0;
    // The advance width of `text` at the style's drawn size.
    virtual float measureText(const Text& style, std::string_view text) = 0;

    // Clips further drawing to `r` (intersected with any clip already pushed) until popClip.
    virtual void pushClip(const Rect& r) = 0;
    virtual void popClip() = 0;

    // The pixels of the last finished frame as 8-bit BGRA, premultiplied, rows of width x 4
    // bytes, in device pixels. False when the back end has none.
    virtual bool readPixels(std::vector<std::uint8_t>& bgra, int& width, int& height) {
        (void)bgra, (void)width, (void)height;
        return false;
    }
};

}  // namespace platform
