// A drawing back end that draws nothing and records every call, in order, with its colour,
// geometry and text. Tests read a frame as this table. Text is measured by a measurer the test
// chooses: the real faces (the default where the fonts are built in) or a fixed advance.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gfx/graphics.h"

namespace platform {

struct DrawCall {
    using Kind = DrawKind;
    Kind kind = Kind::FillRect;
    Color color;
    Rect rect;              // rectangles, ellipses, the text's rectangle, the clip
    float radius = 0.0f;    // round rects, circles, arcs
    float thickness = 0.0f; // strokes, lines, arcs
    float x[3] = {};        // line ends (two), triangle corners (three); circle and arc centre in x[0]
    float y[3] = {};
    float a1 = 0.0f;        // arc angles, degrees
    float a2 = 0.0f;
    Text style;             // texts
    std::string text;
    float drawnSize = 0.0f; // texts: the style's size times its face's factor
    Rect clip;              // the clip in force when the call was made (all zero: none)
};

class RecordingGraphics : public Graphics {
public:
    using Measurer = std::function<float(const Text& style, std::string_view text)>;

    explicit RecordingGraphics(float width = 1280.0f, float height = 760.0f);

    float width() const override { return width_; }
    float height() const override { return height_; }

    void fillRect(const Color& c, const Rect& r) override;
    void strokeRect(const Color& c, const Rect& r, float thickness) override;
    void fillRoundRect(const Color& c, const Rect& r, float radius) override;
    void strokeRoundRect(const Color& c, const Rect& r, float radius, float thickness) override;
    void fillCircle(const Color& c, float cx, float cy, float radius) override;
    void strokeCircle(const Color& c, float cx, float cy, float radius, float thickness) override;
    void fillEllipse(const Color& c, const Rect& r) override;
    void strokeEllipse(const Color& c, const Rect& r, float thickness) override;
    void fillTriangle(const Color& c, float x1, float y1, float x2, float y2, float x3, float y3) override;
    void line(const Color& c, float x1, float y1, float x2, float y2, float thickness) override;
    void arc(const Color& c, float cx, float cy, float radius, float a1, float a2, float thickness) override;
    void text(const Text& style, std::string_view text, const Rect& r) override;
    float measureText(const Text& style, std::string_view text) override;
    void pushClip(const Rect& r) override;
    void popClip() override;

    // The calls since construction or the last clear().
    const std::vector<DrawCall>& calls() const { return calls_; }
    void clear();
    void setMeasurer(Measurer measurer) { measurer_ = std::move(measurer); }

    // Every text call whose text equals `text`, in drawing order.
    std::vector<const DrawCall*> textCalls(std::string_view text) const;
    // The first text call whose text equals `text`; null when none.
    const DrawCall* findText(std::string_view text) const;
    // Every call of one kind, in drawing order.
    std::vector<const DrawCall*> callsOf(DrawCall::Kind kind) const;

    // A measurer of fixed advance: every code point `advance` times the drawn size.
    static Measurer fixedAdvance(float advance = 0.5f);

private:
    DrawCall& add(DrawCall::Kind kind, const Color& c);

    float width_;
    float height_;
    std::vector<DrawCall> calls_;
    std::vector<Rect> clips_;
    Measurer measurer_;
};

}  // namespace platform
