// The drawing back end that makes pixels: a Cairo image surface (ARGB32) with the registered
// faces. The window draws its frames with it and screenshots are read back from it. The editor
// draws in its base space; the frame maps that space into the surface at a uniform scale,
// centred, on a background colour. Small shapes drawn again at the same size and sub-pixel offset
// are blended from cached coverage masks; the rest is drawn by Cairo.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/gfx/graphics.h"
#include "platform/gfx/shape_mask_cache.h"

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
    // moved by (offsetX, offsetY) pixels. Keeps the pixels only when the size stays. Nothing is
    // drawn on a surface Cairo cannot make (past its size limits), and no pixels are read from it.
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

    // Off: every shape is drawn by Cairo (the reference the cached masks are checked against).
    void setShapeCacheEnabled(bool on) { shapeCacheEnabled_ = on; }
    const ShapeMaskCache& shapeCache() const { return shapeCache_; }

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
    using ShapeParams = std::array<float, 6>;
    // A device-space clip rectangle.
    struct Clip {
        double left, top, right, bottom;
    };

    void setColor(const Color& c);
    void applyMapping();
    // Draws a shape anchored at (x, y): from its cached mask when it is drawn often enough, else by Cairo.
    void drawShape(const Color& c, DrawKind kind, float x, float y, const ShapeParams& p);
    void drawShapeWithCairo(const Color& c, DrawKind kind, float x, float y, const ShapeParams& p);
    bool drawShapeFromMask(const Color& c, DrawKind kind, float x, float y, const ShapeParams& p);
    bool renderMask(DrawKind kind, const ShapeParams& p, const ShapeKey& key, int left, int top, int width,
                    int height, ShapeMask& mask);
    // A mask column or row drawn `extra` more times, the one at `at`.
    struct Stretch {
        int at = 0;
        int extra = 0;
    };
    void blendMask(const Color& c, const ShapeMask& mask, int x, int y, Stretch sx, Stretch sy);
    void fillPixels(const Color& c, int left, int top, int right, int bottom);
    bool fillAlignedRect(const Color& c, const Rect& r);
    void pushDeviceClip(Clip clip);
    // Draws the waiting shade, but for the whole pixels [keepLeft, keepRight) x [keepTop, keepBottom).
    void flushPendingShade(int keepLeft = 0, int keepTop = 0, int keepRight = 0, int keepBottom = 0);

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
    // The clips as Cairo holds them, in device pixels: the frame's own first, then each pushed one
    // intersected with those before.
    std::vector<Clip> clips_;
    // A large translucent fill on whole pixels, already clipped, not drawn yet.
    struct PendingShade {
        bool active = false;
        Color color;
        int left = 0, top = 0, right = 0, bottom = 0;
    };
    PendingShade pendingShade_;
    bool shapeCacheEnabled_ = true;
    ShapeMaskCache shapeCache_;
    // Masks are drawn here before they are copied into the cache.
    cairo_surface_t* scratch_ = nullptr;
    cairo_t* scratchCr_ = nullptr;
};

}  // namespace platform
