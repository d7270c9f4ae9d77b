#include "platform/gfx/cairo_graphics.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/gfx/fonts.h"

namespace platform {

namespace {

constexpr double kPi = 3.14159265358979323846;
// A quarter pixel of curve flattening is invisible and saves segments on every arc.
constexpr double kTolerance = 0.25;
// Shapes wider or taller than this in device pixels are drawn by Cairo: their cost is in their
// pixels, which a mask does not save.
constexpr int kMaxMaskSide = 128;
constexpr std::size_t kMaxCachedShapes = 4096;
constexpr std::size_t kMaxCachedMaskBytes = std::size_t(4) << 20;
constexpr std::size_t kThickness = 5;  // where a stroked kind keeps its line width

// Our angles (degrees, 0 up, clockwise) as Cairo's (radians, 0 to the right, clockwise on screen).
double cairoAngle(float degrees) { return (double(degrees) - 90.0) * kPi / 180.0; }

bool isStroke(DrawKind kind) {
    switch (kind) {
    case DrawKind::StrokeRect:
    case DrawKind::StrokeRoundRect:
    case DrawKind::StrokeCircle:
    case DrawKind::StrokeEllipse:
    case DrawKind::Line:
    case DrawKind::Arc: return true;
    default: return false;
    }
}

void roundRectPath(cairo_t* cr, double x, double y, double w, double h, double radius) {
    const double rad = std::min(std::max(radius, 0.0), std::max(std::min(w, h) / 2.0, 0.0));
    if (rad <= 0.0) {
        cairo_rectangle(cr, x, y, w, h);
        return;
    }
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - rad, y + rad, rad, -kPi / 2, 0);
    cairo_arc(cr, x + w - rad, y + h - rad, rad, 0, kPi / 2);
    cairo_arc(cr, x + rad, y + h - rad, rad, kPi / 2, kPi);
    cairo_arc(cr, x + rad, y + rad, rad, kPi, 3 * kPi / 2);
    cairo_close_path(cr);
}

void ellipsePath(cairo_t* cr, double x, double y, double w, double h) {
    if (!(w > 0.0) || !(h > 0.0)) return;
    cairo_matrix_t saved;
    cairo_get_matrix(cr, &saved);
    cairo_translate(cr, x + w / 2.0, y + h / 2.0);
    cairo_scale(cr, w / 2.0, h / 2.0);
    cairo_new_sub_path(cr);
    cairo_arc(cr, 0, 0, 1, 0, 2 * kPi);
    cairo_set_matrix(cr, &saved);
}

// The path of a shape whose anchor is at (x, y), then its fill or stroke.
void paintShape(cairo_t* cr, DrawKind kind, double x, double y, const std::array<float, 6>& p) {
    switch (kind) {
    case DrawKind::FillRect:
    case DrawKind::StrokeRect: cairo_rectangle(cr, x, y, p[0], p[1]); break;
    case DrawKind::FillRoundRect:
    case DrawKind::StrokeRoundRect: roundRectPath(cr, x, y, p[0], p[1], p[2]); break;
    case DrawKind::FillCircle:
    case DrawKind::StrokeCircle:
        cairo_new_sub_path(cr);
        cairo_arc(cr, x, y, std::max(p[0], 0.0f), 0, 2 * kPi);
        break;
    case DrawKind::FillEllipse:
    case DrawKind::StrokeEllipse: ellipsePath(cr, x, y, p[0], p[1]); break;
    case DrawKind::FillTriangle:
        cairo_move_to(cr, x, y);
        cairo_line_to(cr, x + p[0], y + p[1]);
        cairo_line_to(cr, x + p[2], y + p[3]);
        cairo_close_path(cr);
        break;
    case DrawKind::Line:
        cairo_move_to(cr, x, y);
        cairo_line_to(cr, x + p[0], y + p[1]);
        break;
    case DrawKind::Arc:
        cairo_new_sub_path(cr);
        cairo_arc(cr, x, y, std::max(p[0], 0.0f), cairoAngle(p[1]), cairoAngle(p[2]));
        break;
    case DrawKind::Text:
    case DrawKind::PushClip:
    case DrawKind::PopClip: return;  // no shapes
    }
    if (isStroke(kind)) {
        cairo_set_line_width(cr, p[kThickness]);
        cairo_stroke(cr);
    } else {
        cairo_fill(cr);
    }
}

// Where a shape can put ink, relative to its anchor, in editor units.
Rect shapeExtent(DrawKind kind, const std::array<float, 6>& p) {
    Rect e;
    switch (kind) {
    case DrawKind::FillCircle:
    case DrawKind::StrokeCircle:
    case DrawKind::Arc: e = {-std::abs(p[0]), -std::abs(p[0]), std::abs(p[0]), std::abs(p[0])}; break;
    case DrawKind::FillTriangle:
        e = {std::min({0.0f, p[0], p[2]}), std::min({0.0f, p[1], p[3]}), std::max({0.0f, p[0], p[2]}),
             std::max({0.0f, p[1], p[3]})};
        break;
    default: e = {std::min(0.0f, p[0]), std::min(0.0f, p[1]), std::max(0.0f, p[0]), std::max(0.0f, p[1])}; break;
    }
    // Strokes reach half their width out (right-angle miters no further than that on each axis).
    return isStroke(kind) ? e.inset(-std::abs(p[kThickness]) / 2.0f) : e;
}

bool allFinite(const std::array<float, 6>& p) {
    return std::all_of(p.begin(), p.end(), [](float v) { return std::isfinite(v); });
}

// Cairo's solid colour as an ARGB32 pixel: premultiplied through 16 bits, as Cairo converts it.
std::uint32_t premultipliedPixel(const Color& c) {
    const double alpha = c.a / 255.0;
    const auto channel = [alpha](double v) { return std::uint32_t(std::uint16_t(v * alpha * 65535.0 + 0.5) >> 8); };
    return channel(1.0) << 24 | channel(c.r / 255.0) << 16 | channel(c.g / 255.0) << 8 | channel(c.b / 255.0);
}

// Each byte of `x` times `a` / 255, rounded as pixman rounds.
inline std::uint32_t multiplyChannels(std::uint32_t x, std::uint32_t a) {
    std::uint32_t rb = (x & 0xff00ffu) * a + 0x800080u;
    rb = ((rb + ((rb >> 8) & 0xff00ffu)) >> 8) & 0xff00ffu;
    std::uint32_t ag = ((x >> 8) & 0xff00ffu) * a + 0x800080u;
    ag = (ag + ((ag >> 8) & 0xff00ffu)) & 0xff00ff00u;
    return ag | rb;
}

// Byte-wise sum of two pixels, each byte saturating at 255.
inline std::uint32_t addChannels(std::uint32_t x, std::uint32_t y) {
    std::uint32_t rb = (x & 0xff00ffu) + (y & 0xff00ffu);
    rb = (rb | (0x1000100u - ((rb >> 8) & 0xff00ffu))) & 0xff00ffu;
    std::uint32_t ag = ((x >> 8) & 0xff00ffu) + ((y >> 8) & 0xff00ffu);
    ag = (ag | (0x1000100u - ((ag >> 8) & 0xff00ffu))) & 0xff00ffu;
    return ag << 8 | rb;
}

// A premultiplied source over a destination pixel.
inline std::uint32_t over(std::uint32_t src, std::uint32_t dst) {
    return addChannels(src, multiplyChannels(dst, 255u - (src >> 24)));
}

bool isWhole(double v) { return v == std::floor(v); }

// Glyphs go where the shaper's advances put them. Full hinting would move and widen a face's
// glyphs sideways on the pixel grid (FreeType's auto-hinter does so for a face without hints of its
// own, such as the default face): spaces shrink and letters crowd, away from what was measured.
// Slight hinting fits them to the grid only vertically.
void keepMeasuredAdvances(cairo_t* cr) {
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_SLIGHT);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_set_font_options(cr, options);
    cairo_font_options_destroy(options);
}

}  // namespace

CairoGraphics::CairoGraphics(float width, float height, float scale)
    : width_(width), height_(height), shapeCache_(kMaxCachedShapes, kMaxCachedMaskBytes) {
    setSurface(int(std::lround(width * scale)), int(std::lround(height * scale)), scale, 0.0f, 0.0f);
    scratch_ = cairo_image_surface_create(CAIRO_FORMAT_A8, kMaxMaskSide, kMaxMaskSide);
    scratchCr_ = cairo_create(scratch_);
    cairo_set_tolerance(scratchCr_, kTolerance);
}

CairoGraphics::~CairoGraphics() {
    cairo_destroy(scratchCr_);
    cairo_surface_destroy(scratch_);
    cairo_destroy(cr_);
    cairo_surface_destroy(surface_);
}

void CairoGraphics::setSurface(int pixelWidth, int pixelHeight, float scale, float offsetX, float offsetY) {
    if (cr_ != nullptr) flushPendingShade();
    while (clipDepth_ > 0) popClip();
    pixelWidth = std::max(pixelWidth, 1);
    pixelHeight = std::max(pixelHeight, 1);
    if (surface_ == nullptr || pixelWidth != pixelWidth_ || pixelHeight != pixelHeight_) {
        cairo_destroy(cr_);
        cairo_surface_destroy(surface_);
        surface_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pixelWidth, pixelHeight);
        cr_ = cairo_create(surface_);
        cairo_set_tolerance(cr_, kTolerance);
        keepMeasuredAdvances(cr_);
        pixelWidth_ = pixelWidth;
        pixelHeight_ = pixelHeight;
        clips_.assign(1, Clip{0.0, 0.0, double(pixelWidth), double(pixelHeight)});
    }
    scale_ = scale;
    offsetX_ = offsetX;
    offsetY_ = offsetY;
    applyMapping();
}

void CairoGraphics::applyMapping() {
    cairo_identity_matrix(cr_);
    cairo_translate(cr_, offsetX_, offsetY_);
    cairo_scale(cr_, scale_, scale_);
}

void CairoGraphics::beginFrame(const Color& background) {
    pendingShade_.active = false;  // painted over
    while (clipDepth_ > 0) popClip();
    cairo_reset_clip(cr_);
    cairo_identity_matrix(cr_);
    cairo_set_operator(cr_, CAIRO_OPERATOR_SOURCE);
    setColor(background);
    cairo_paint(cr_);
    cairo_set_operator(cr_, CAIRO_OPERATOR_OVER);
    applyMapping();
    // Nothing the editor draws reaches past its own area.
    cairo_rectangle(cr_, 0, 0, width_, height_);
    cairo_clip(cr_);
    clips_.assign(1, Clip{0.0, 0.0, double(pixelWidth_), double(pixelHeight_)});
    pushDeviceClip({offsetX_, offsetY_, offsetX_ + double(scale_) * width_, offsetY_ + double(scale_) * height_});
    clips_.erase(clips_.begin());
    // Masks are blended into the pixels directly from here on.
    cairo_surface_flush(surface_);
}

void CairoGraphics::endFrame() {
    flushPendingShade();
    while (clipDepth_ > 0) popClip();
    cairo_surface_mark_dirty(surface_);
    cairo_surface_flush(surface_);
}

void CairoGraphics::setColor(const Color& c) {
    cairo_set_source_rgba(cr_, c.r / 255.0, c.g / 255.0, c.b / 255.0, c.a / 255.0);
}

void CairoGraphics::drawShape(const Color& c, DrawKind kind, float x, float y, const ShapeParams& p) {
    if (c.a == 0) return;  // over the pixels it changes nothing
    if (drawShapeFromMask(c, kind, x, y, p)) return;
    flushPendingShade();
    drawShapeWithCairo(c, kind, x, y, p);
}

void CairoGraphics::drawShapeWithCairo(const Color& c, DrawKind kind, float x, float y, const ShapeParams& p) {
    setColor(c);
    paintShape(cr_, kind, x, y, p);
}

bool CairoGraphics::drawShapeFromMask(const Color& c, DrawKind kind, float x, float y, const ShapeParams& p) {
    if (!shapeCacheEnabled_ || !std::isfinite(x) || !std::isfinite(y) || !allFinite(p)) return false;
    // The anchor's device pixel and its offset inside it, in sub-pixel steps.
    const double deviceX = offsetX_ + double(scale_) * x;
    const double deviceY = offsetY_ + double(scale_) * y;
    if (std::abs(deviceX) > 1e6 || std::abs(deviceY) > 1e6) return false;
    int anchorX = int(std::floor(deviceX));
    int anchorY = int(std::floor(deviceY));
    int subX = int(std::lround((deviceX - anchorX) * kSubpixelSteps));
    int subY = int(std::lround((deviceY - anchorY) * kSubpixelSteps));
    if (subX == kSubpixelSteps) ++anchorX, subX = 0;
    if (subY == kSubpixelSteps) ++anchorY, subY = 0;
    const double s = scale_;

    // A large rectangle, plain or rounded, is drawn from the mask of a smaller one with the same
    // corners and the same sub-pixel edges: its middle column and row are repeated to the full size.
    ShapeParams q = p;
    Stretch stretchX, stretchY;
    const bool rectangular = kind == DrawKind::FillRect || kind == DrawKind::StrokeRect ||
                             kind == DrawKind::FillRoundRect || kind == DrawKind::StrokeRoundRect;
    if (rectangular && p[0] > 0.0f && p[1] > 0.0f && s * std::max(p[0], p[1]) > kMaxMaskSide - 4) {
        const bool rounded = kind == DrawKind::FillRoundRect || kind == DrawKind::StrokeRoundRect;
        const float radius = rounded ? std::min(std::max(p[2], 0.0f), std::min(p[0], p[1]) / 2.0f) : 0.0f;
        // Device pixels from an outer edge within which the corners shape the coverage.
        const double corner = s * (double(radius) + std::abs(p[kThickness]) / 2.0) + 3.0;
        const int dropX = std::max(0, int(std::floor(s * p[0] - 2.0 * corner - 2.0)));
        const int dropY = std::max(0, int(std::floor(s * p[1] - 2.0 * corner - 2.0)));
        // Translucent areas this large blend faster in pixman's vector code.
        if (c.a != 255 && s * s * double(p[0]) * double(p[1]) > double(kMaxMaskSide) * kMaxMaskSide) return false;
        q[0] = float(double(p[0]) - dropX / s);
        q[1] = float(double(p[1]) - dropY / s);
        if (rounded) q[2] = radius;
        stretchX = {int(std::floor(subX / double(kSubpixelSteps) + s * q[0] / 2.0)), dropX};
        stretchY = {int(std::floor(subY / double(kSubpixelSteps) + s * q[1] / 2.0)), dropY};
    }

    // The mask's pixels, relative to the anchor pixel, with a pixel to spare on each side.
    const Rect extent = shapeExtent(kind, q);
    const int left = int(std::floor(subX / double(kSubpixelSteps) + s * extent.left)) - 1;
    const int top = int(std::floor(subY / double(kSubpixelSteps) + s * extent.top)) - 1;
    const int right = int(std::ceil(subX / double(kSubpixelSteps) + s * extent.right)) + 1;
    const int bottom = int(std::ceil(subY / double(kSubpixelSteps) + s * extent.bottom)) + 1;
    if (right - left > kMaxMaskSide || bottom - top > kMaxMaskSide) return false;
    stretchX.at -= left;
    stretchY.at -= top;

    // Inside the clip's whole pixels the clip changes nothing; outside all of them nothing shows.
    // Across a clip edge Cairo cuts the path itself, which moves its coverage at the edge: Cairo
    // draws those.
    const Clip& clip = clips_.back();
    const int x0 = anchorX + left, y0 = anchorY + top;
    const int x1 = anchorX + right + stretchX.extra, y1 = anchorY + bottom + stretchY.extra;
    if (x1 <= std::floor(clip.left) || x0 >= std::ceil(clip.right) || y1 <= std::floor(clip.top) ||
        y0 >= std::ceil(clip.bottom))
        return true;
    if (x0 < std::ceil(clip.left) || x1 > std::floor(clip.right) || y0 < std::ceil(clip.top) ||
        y1 > std::floor(clip.bottom))
        return false;

    ShapeKey key;
    key.kind = kind;
    key.subX = subX;
    key.subY = subY;
    key.scale = scale_;
    key.params = q;
    ShapeMaskCache::Entry& entry = shapeCache_.touch(key);
    if (!entry.hasMask) {
        // A shape seen once may never come back: Cairo draws it, its mask waits for a second sight.
        if (++entry.sightings < 2) return false;
        ShapeMask mask;
        if (!renderMask(kind, q, key, left, top, right - left, bottom - top, mask)) return false;
        if (!shapeCache_.store(entry, std::move(mask))) return false;
    }
    const bool card = pendingShade_.active && c.a == 255 && !isStroke(kind) &&
                      (stretchX.extra > 0 || stretchY.extra > 0) && x0 >= pendingShade_.left &&
                      x1 <= pendingShade_.right && y0 >= pendingShade_.top && y1 <= pendingShade_.bottom;
    if (card) {
        // The card covers its inside fully and opaquely: the shade under it would not show.
        const ShapeMask& m = entry.mask;
        const auto full = [&m](int col, int row) {
            return m.coverage[std::size_t(row) * std::size_t(m.width) + std::size_t(col)] == 255;
        };
        int c0 = stretchX.at, c1 = stretchX.at, r0 = stretchY.at, r1 = stretchY.at;
        while (c0 > 0 && full(c0 - 1, stretchY.at)) --c0;
        while (c1 + 1 < m.width && full(c1 + 1, stretchY.at)) ++c1;
        while (r0 > 0 && full(stretchX.at, r0 - 1)) --r0;
        while (r1 + 1 < m.height && full(stretchX.at, r1 + 1)) ++r1;
        // Away from the corners by their radius; every mask pixel in the box is checked.
        const int d = int(std::ceil(s * (kind == DrawKind::FillRoundRect ? q[2] : 0.0f))) + 1;
        const int k0 = c0 + d, k1 = c1 - d, q0 = r0 + d, q1 = r1 - d;
        // The box holds the repeated column and row, so it stretches with them.
        bool covered = k0 <= stretchX.at && stretchX.at <= k1 && q0 <= stretchY.at && stretchY.at <= q1;
        for (int row = q0; covered && row <= q1; ++row)
            for (int col = k0; covered && col <= k1; ++col) covered = full(col, row);
        const int bx = anchorX + left, by = anchorY + top;
        if (covered)
            flushPendingShade(bx + k0, by + q0, bx + k1 + 1 + stretchX.extra, by + q1 + 1 + stretchY.extra);
    }
    flushPendingShade();
    blendMask(c, entry.mask, anchorX + left, anchorY + top, stretchX, stretchY);
    return true;
}

bool CairoGraphics::renderMask(DrawKind kind, const ShapeParams& p, const ShapeKey& key, int left, int top,
                               int width, int height, ShapeMask& mask) {
    if (cairo_surface_status(scratch_) != CAIRO_STATUS_SUCCESS) return false;
    cairo_surface_flush(scratch_);
    unsigned char* data = cairo_image_surface_get_data(scratch_);
    const int stride = cairo_image_surface_get_stride(scratch_);
    for (int row = 0; row < height; ++row) std::memset(data + std::size_t(row) * std::size_t(stride), 0, std::size_t(width));
    cairo_surface_mark_dirty_rectangle(scratch_, 0, 0, width, height);

    // The same path as on the surface, at the same scale and sub-pixel offset.
    cairo_identity_matrix(scratchCr_);
    cairo_translate(scratchCr_, key.subX / double(kSubpixelSteps) - left, key.subY / double(kSubpixelSteps) - top);
    cairo_scale(scratchCr_, scale_, scale_);
    cairo_set_source_rgba(scratchCr_, 0, 0, 0, 1);
    paintShape(scratchCr_, kind, 0.0, 0.0, p);
    cairo_surface_flush(scratch_);

    mask.left = left;
    mask.top = top;
    mask.width = width;
    mask.height = height;
    mask.coverage.resize(std::size_t(width) * std::size_t(height));
    for (int row = 0; row < height; ++row)
        std::memcpy(mask.coverage.data() + std::size_t(row) * std::size_t(width),
                    data + std::size_t(row) * std::size_t(stride), std::size_t(width));
    mask.findRuns();
    return true;
}

namespace {

// Blends `count` pixels with the coverages from `coverage` on, or with one coverage for all when
// `step` is 0.
inline void blendRun(std::uint32_t* out, const std::uint8_t* coverage, std::ptrdiff_t step, int count,
                     std::uint32_t src) {
    const bool opaque = (src >> 24) == 255u;
    for (int i = 0; i < count; ++i, coverage += step) {
        const std::uint32_t m = *coverage;
        if (m == 0) continue;
        if (m == 255 && opaque) out[i] = src;
        else out[i] = over(m == 255 ? src : multiplyChannels(src, m), out[i]);
    }
}

// `count` pixels all fully covered.
inline void fillRun(std::uint32_t* out, int count, std::uint32_t src) {
    if ((src >> 24) == 255u) {
        std::fill(out, out + count, src);
        return;
    }
    for (int i = 0; i < count; ++i) out[i] = over(src, out[i]);
}

}  // namespace

// The mask lies inside the clip (the caller leaves shapes across its edges to Cairo).
void CairoGraphics::blendMask(const Color& c, const ShapeMask& mask, int x, int y, Stretch sx, Stretch sy) {
    unsigned char* data = cairo_image_surface_get_data(surface_);
    if (data == nullptr) return;  // a surface Cairo could not make (too large): nothing to draw into
    const int stride = cairo_image_surface_get_stride(surface_);
    const std::uint32_t src = premultipliedPixel(c);
    const int rows = mask.height + sy.extra;
    for (int i = 0; i < rows; ++i) {
        // The mask row drawn here: the one at sy.at stands for sy.extra more.
        const int maskRow = i <= sy.at ? i : std::max(sy.at, i - sy.extra);
        auto* out = reinterpret_cast<std::uint32_t*>(data + std::size_t(y + i) * std::size_t(stride)) + x;
        const std::uint8_t* cover = mask.coverage.data() + std::size_t(maskRow) * std::size_t(mask.width);
        for (std::uint32_t r = mask.rowRuns[std::size_t(maskRow)]; r < mask.rowRuns[std::size_t(maskRow) + 1]; ++r) {
            const int begin = mask.runs[r].begin, end = mask.runs[r].end;
            // Columns after the repeated one move right by the repeats.
            const int shift = begin > sx.at ? sx.extra : 0;
            if (mask.runs[r].full) {
                fillRun(out + begin + shift, end - begin + (begin <= sx.at && sx.at < end ? sx.extra : 0), src);
            } else if (begin <= sx.at && sx.at < end) {
                blendRun(out + begin, cover + begin, 1, sx.at - begin, src);
                blendRun(out + sx.at, cover + sx.at, 0, sx.extra + 1, src);
                blendRun(out + sx.at + 1 + sx.extra, cover + sx.at + 1, 1, end - sx.at - 1, src);
            } else {
                blendRun(out + begin + shift, cover + begin, 1, end - begin, src);
            }
        }
    }
}

void CairoGraphics::fillPixels(const Color& c, int left, int top, int right, int bottom) {
    unsigned char* data = cairo_image_surface_get_data(surface_);
    if (data == nullptr) return;
    const int stride = cairo_image_surface_get_stride(surface_);
    const std::uint32_t src = premultipliedPixel(c);
    const bool opaque = (src >> 24) == 255u;
    for (int row = top; row < bottom; ++row) {
        auto* out = reinterpret_cast<std::uint32_t*>(data + std::size_t(row) * std::size_t(stride));
        if (opaque) std::fill(out + left, out + right, src);
        else
            for (int col = left; col < right; ++col) out[col] = over(src, out[col]);
    }
}

// A rectangle on whole device pixels inside a whole-pixel clip: plain pixel writes.
bool CairoGraphics::fillAlignedRect(const Color& c, const Rect& r) {
    if (!shapeCacheEnabled_) return false;
    const double left = offsetX_ + double(scale_) * r.left, right = offsetX_ + double(scale_) * r.right;
    const double top = offsetY_ + double(scale_) * r.top, bottom = offsetY_ + double(scale_) * r.bottom;
    if (!isWhole(left) || !isWhole(right) || !isWhole(top) || !isWhole(bottom)) return false;
    if (!(std::abs(left) < 1e6 && std::abs(right) < 1e6 && std::abs(top) < 1e6 && std::abs(bottom) < 1e6)) return false;
    const Clip& clip = clips_.back();
    const double x0 = std::max(std::min(left, right), clip.left), x1 = std::min(std::max(left, right), clip.right);
    const double y0 = std::max(std::min(top, bottom), clip.top), y1 = std::min(std::max(top, bottom), clip.bottom);
    if (x0 >= x1 || y0 >= y1) return true;
    if (!isWhole(x0) || !isWhole(x1) || !isWhole(y0) || !isWhole(y1)) return false;
    flushPendingShade();
    if (c.a != 255 && (x1 - x0) * (y1 - y0) > kMaxMaskSide * kMaxMaskSide) {
        // A large translucent area (an overlay's shade) waits for the next call: an opaque card
        // drawn over it next spares the shade under the card's inside.
        pendingShade_ = {true, c, int(x0), int(y0), int(x1), int(y1)};
        return true;
    }
    fillPixels(c, int(x0), int(y0), int(x1), int(y1));
    return true;
}

void CairoGraphics::flushPendingShade(int keepLeft, int keepTop, int keepRight, int keepBottom) {
    if (!pendingShade_.active) return;
    pendingShade_.active = false;
    const PendingShade& p = pendingShade_;
    // Whole device pixels: Cairo fills them exactly as it would have filled the whole area.
    cairo_identity_matrix(cr_);
    setColor(p.color);
    if (keepLeft >= keepRight || keepTop >= keepBottom) {
        cairo_rectangle(cr_, p.left, p.top, p.right - p.left, p.bottom - p.top);
    } else {
        cairo_rectangle(cr_, p.left, p.top, p.right - p.left, keepTop - p.top);
        cairo_rectangle(cr_, p.left, keepBottom, p.right - p.left, p.bottom - keepBottom);
        cairo_rectangle(cr_, p.left, keepTop, keepLeft - p.left, keepBottom - keepTop);
        cairo_rectangle(cr_, keepRight, keepTop, p.right - keepRight, keepBottom - keepTop);
    }
    cairo_fill(cr_);
    applyMapping();
}

void CairoGraphics::fillRect(const Color& c, const Rect& r) {
    if (c.a == 0 || fillAlignedRect(c, r)) return;
    drawShape(c, DrawKind::FillRect, r.left, r.top, {r.width(), r.height()});
}

void CairoGraphics::strokeRect(const Color& c, const Rect& r, float thickness) {
    drawShape(c, DrawKind::StrokeRect, r.left, r.top, {r.width(), r.height(), 0, 0, 0, thickness});
}

void CairoGraphics::fillRoundRect(const Color& c, const Rect& r, float radius) {
    drawShape(c, DrawKind::FillRoundRect, r.left, r.top, {r.width(), r.height(), radius});
}

void CairoGraphics::strokeRoundRect(const Color& c, const Rect& r, float radius, float thickness) {
    drawShape(c, DrawKind::StrokeRoundRect, r.left, r.top, {r.width(), r.height(), radius, 0, 0, thickness});
}

void CairoGraphics::fillCircle(const Color& c, float cx, float cy, float radius) {
    drawShape(c, DrawKind::FillCircle, cx, cy, {radius});
}

void CairoGraphics::strokeCircle(const Color& c, float cx, float cy, float radius, float thickness) {
    drawShape(c, DrawKind::StrokeCircle, cx, cy, {radius, 0, 0, 0, 0, thickness});
}

void CairoGraphics::fillEllipse(const Color& c, const Rect& r) {
    drawShape(c, DrawKind::FillEllipse, r.left, r.top, {r.width(), r.height()});
}

void CairoGraphics::strokeEllipse(const Color& c, const Rect& r, float thickness) {
    drawShape(c, DrawKind::StrokeEllipse, r.left, r.top, {r.width(), r.height(), 0, 0, 0, thickness});
}

void CairoGraphics::fillTriangle(const Color& c, float x1, float y1, float x2, float y2, float x3, float y3) {
    drawShape(c, DrawKind::FillTriangle, x1, y1, {x2 - x1, y2 - y1, x3 - x1, y3 - y1});
}

void CairoGraphics::line(const Color& c, float x1, float y1, float x2, float y2, float thickness) {
    drawShape(c, DrawKind::Line, x1, y1, {x2 - x1, y2 - y1, 0, 0, 0, thickness});
}

void CairoGraphics::arc(const Color& c, float cx, float cy, float radius, float a1, float a2, float thickness) {
    drawShape(c, DrawKind::Arc, cx, cy, {radius, a1, a2, 0, 0, thickness});
}

void CairoGraphics::text(const Text& style, std::string_view text, const Rect& r) {
    if (text.empty()) return;
    flushPendingShade();
    const FontFace& face = fontFace(style.fontKey);
    const auto shaped = face.shape(text);
    const double size = drawnTextSize(style.fontKey, style.size);
    const double width = shaped->advance * size;
    double x = r.left;
    if (style.align == Align::Center) x = r.midX() - width / 2.0;
    else if (style.align == Align::Far) x = r.right - width;
    const double ascent = face.ascent() * size;
    const double descent = face.descent() * size;
    double baseline = r.midY() + (ascent - descent) / 2.0;
    if (style.valign == VAlign::Top) baseline = r.top + ascent;
    else if (style.valign == VAlign::Bottom) baseline = r.bottom - descent;

    thread_local std::vector<cairo_glyph_t> glyphs;
    glyphs.resize(shaped->glyphs.size());
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
        const ShapedText::Glyph& g = shaped->glyphs[i];
        glyphs[i] = {g.index, x + g.x * size, baseline + g.y * size};
    }
    cairo_set_font_face(cr_, static_cast<cairo_font_face_t*>(face.cairoFace()));
    cairo_set_font_size(cr_, size);
    setColor(style.color);
    cairo_show_glyphs(cr_, glyphs.data(), int(glyphs.size()));
}

float CairoGraphics::measureText(const Text& style, std::string_view text) { return platform::measureText(style, text); }

void CairoGraphics::pushClip(const Rect& r) {
    flushPendingShade();
    cairo_save(cr_);
    const float w = std::max(r.width(), 0.0f), h = std::max(r.height(), 0.0f);
    cairo_rectangle(cr_, r.left, r.top, w, h);
    cairo_clip(cr_);
    ++clipDepth_;
    const double s = scale_;
    pushDeviceClip({offsetX_ + s * r.left, offsetY_ + s * r.top, offsetX_ + s * (r.left + w), offsetY_ + s * (r.top + h)});
}

void CairoGraphics::pushDeviceClip(Clip c) {
    const Clip& outer = clips_.back();
    Clip inner{std::max(c.left, outer.left), std::max(c.top, outer.top), std::min(c.right, outer.right),
               std::min(c.bottom, outer.bottom)};
    // A rectangle that is not a number clips everything away, as it does in Cairo.
    if (!(inner.right > inner.left) || !(inner.bottom > inner.top)) inner = {outer.left, outer.top, outer.left, outer.top};
    clips_.push_back(inner);
}

void CairoGraphics::popClip() {
    if (clipDepth_ == 0) return;
    flushPendingShade();
    cairo_restore(cr_);
    --clipDepth_;
    if (clips_.size() > 1) clips_.pop_back();
}

bool CairoGraphics::readPixels(std::vector<std::uint8_t>& bgra, int& width, int& height) {
    flushPendingShade();
    cairo_surface_flush(surface_);
    const unsigned char* data = cairo_image_surface_get_data(surface_);
    if (data == nullptr) return false;
    const int stride = cairo_image_surface_get_stride(surface_);
    width = pixelWidth_;
    height = pixelHeight_;
    bgra.assign(std::size_t(width) * std::size_t(height) * 4, 0);
    // ARGB32 in native (little-endian) order is B, G, R, A in memory.
    for (int y = 0; y < height; ++y)
        std::memcpy(bgra.data() + std::size_t(y) * std::size_t(width) * 4, data + std::size_t(y) * std::size_t(stride),
                    std::size_t(width) * 4);
    return true;
}

}  // namespace platform
