// The drawing back end that makes pixels: a Cairo image surface (ARGB32) with the registered
// faces. The window draws its frames with it and screenshots are read back from it. The editor
// draws in its base space; the frame maps that space into the surface at a uniform scale,
// centred, on a background colour.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/gfx/graphics.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

namespace platform {

class CairoGraphics : public Graphics {
public:
    // A surface of `width` x `height` editor units at `scale` device pixels per unit.
    CairoGraphics(float width, float height, float scale = 1.0f);
    ~CairoGraphics() override;
    CairoGraphics(const CairoGraphics&) = delete;
    CairoGraphics& operator=(const CairoGraphics&) = delete;

    // A surface of `pixelWidth` x `pixelHeight` on which the editor space is drawn at `scale`,
    // moved by (offsetX, offsetY) pixels. Keeps the pixels only when the size stays.
    void setSurface(int pixelWidth, int pixelHeight, float scale, float offsetX, float offsetY);
    // Starts a frame: no clip, the editor's mapping, the area around the editor in `background`.
    void beginFrame(const Color& background);
    // Ends a frame: unbalanced clips are dropped and the surface is flushed.
    void endFrame();

    int pixelWidth() const { return pixelWidth_; }
    int pixelHeight() const { return pixelHeight_; }
    float scale() const { return scale_; }
    float offsetX() const { return offsetX_; }
    float offsetY() const { return offsetY_; }
    cairo_surface_t* surface() const { return surface_; }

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
    bool readPixels(std::vector<std::uint8_t>& bgra, int& width, int& height) override;

private:
    void setColor(const Color& c);
    void roundRectPath(const Rect& r, float radius);
    void ellipsePath(const Rect& r);
    void stroke(float thickness);
    void applyMapping();

    float width_;
    float height_;
    float scale_ = 1.0f;
    float offsetX_ = 0.0f;
    float offsetY_ = 0.0f;
    int pixelWidth_ = 0;
    int pixelHeight_ = 0;
    int clipDepth_ = 0;
    cairo_surface_t* surface_ = nullptr;
    cairo_t* cr_ = nullptr;
};

}  // namespace platform
