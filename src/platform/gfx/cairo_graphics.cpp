#include "platform/gfx/cairo_graphics.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/gfx/fonts.h"

namespace platform {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Our angles (degrees, 0 up, clockwise) as Cairo's (radians, 0 to the right, clockwise on screen).
double cairoAngle(float degrees) { return (double(degrees) - 90.0) * kPi / 180.0; }

}  // namespace

CairoGraphics::CairoGraphics(float width, float height, float scale) : width_(width), height_(height) {
    setSurface(int(std::lround(width * scale)), int(std::lround(height * scale)), scale, 0.0f, 0.0f);
}

CairoGraphics::~CairoGraphics() {
    cairo_destroy(cr_);
    cairo_surface_destroy(surface_);
}

void CairoGraphics::setSurface(int pixelWidth, int pixelHeight, float scale, float offsetX, float offsetY) {
    pixelWidth = std::max(pixelWidth, 1);
    pixelHeight = std::max(pixelHeight, 1);
    if (surface_ == nullptr || pixelWidth != pixelWidth_ || pixelHeight != pixelHeight_) {
        cairo_destroy(cr_);
        cairo_surface_destroy(surface_);
        surface_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pixelWidth, pixelHeight);
        cr_ = cairo_create(surface_);
        // A quarter pixel of curve flattening is invisible and saves segments on every arc.
        cairo_set_tolerance(cr_, 0.25);
        pixelWidth_ = pixelWidth;
        pixelHeight_ = pixelHeight;
    }
    scale_ = scale;
    offsetX_ = offsetX;
    offsetY_ = offsetY;
    clipDepth_ = 0;
    applyMapping();
}

void CairoGraphics::applyMapping() {
    cairo_identity_matrix(cr_);
    cairo_translate(cr_, offsetX_, offsetY_);
    cairo_scale(cr_, scale_, scale_);
}

void CairoGraphics::beginFrame(const Color& background) {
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
}

void CairoGraphics::endFrame() {
    while (clipDepth_ > 0) popClip();
    cairo_surface_flush(surface_);
}

void CairoGraphics::setColor(const Color& c) {
    cairo_set_source_rgba(cr_, c.r / 255.0, c.g / 255.0, c.b / 255.0, c.a / 255.0);
}

void CairoGraphics::stroke(float thickness) {
    cairo_set_line_width(cr_, thickness);
    cairo_stroke(cr_);
}

void CairoGraphics::roundRectPath(const Rect& r, float radius) {
    const double rad = std::clamp(double(radius), 0.0, std::min(r.width(), r.height()) / 2.0);
    if (rad <= 0.0) {
        cairo_rectangle(cr_, r.left, r.top, r.width(), r.height());
        return;
    }
    cairo_new_sub_path(cr_);
    cairo_arc(cr_, r.right - rad, r.top + rad, rad, -kPi / 2, 0);
    cairo_arc(cr_, r.right - rad, r.bottom - rad, rad, 0, kPi / 2);
    cairo_arc(cr_, r.left + rad, r.bottom - rad, rad, kPi / 2, kPi);
    cairo_arc(cr_, r.left + rad, r.top + rad, rad, kPi, 3 * kPi / 2);
    cairo_close_path(cr_);
}

void CairoGraphics::ellipsePath(const Rect& r) {
    if (r.empty()) return;
    cairo_save(cr_);
    cairo_translate(cr_, r.midX(), r.midY());
    cairo_scale(cr_, r.width() / 2.0, r.height() / 2.0);
    cairo_new_sub_path(cr_);
    cairo_arc(cr_, 0, 0, 1, 0, 2 * kPi);
    cairo_restore(cr_);
}

void CairoGraphics::fillRect(const Color& c, const Rect& r) {
    setColor(c);
    cairo_rectangle(cr_, r.left, r.top, r.width(), r.height());
    cairo_fill(cr_);
}

void CairoGraphics::strokeRect(const Color& c, const Rect& r, float thickness) {
    setColor(c);
    cairo_rectangle(cr_, r.left, r.top, r.width(), r.height());
    stroke(thickness);
}

void CairoGraphics::fillRoundRect(const Color& c, const Rect& r, float radius) {
    setColor(c);
    roundRectPath(r, radius);
    cairo_fill(cr_);
}

void CairoGraphics::strokeRoundRect(const Color& c, const Rect& r, float radius, float thickness) {
    setColor(c);
    roundRectPath(r, radius);
    stroke(thickness);
}

void CairoGraphics::fillCircle(const Color& c, float cx, float cy, float radius) {
    setColor(c);
    cairo_new_sub_path(cr_);
    cairo_arc(cr_, cx, cy, std::max(radius, 0.0f), 0, 2 * kPi);
    cairo_fill(cr_);
}

void CairoGraphics::strokeCircle(const Color& c, float cx, float cy, float radius, float thickness) {
    setColor(c);
    cairo_new_sub_path(cr_);
    cairo_arc(cr_, cx, cy, std::max(radius, 0.0f), 0, 2 * kPi);
    stroke(thickness);
}

void CairoGraphics::fillEllipse(const Color& c, const Rect& r) {
    setColor(c);
    ellipsePath(r);
    cairo_fill(cr_);
}

void CairoGraphics::strokeEllipse(const Color& c, const Rect& r, float thickness) {
    setColor(c);
    ellipsePath(r);
    stroke(thickness);
}

void CairoGraphics::fillTriangle(const Color& c, float x1, float y1, float x2, float y2, float x3, float y3) {
    setColor(c);
    cairo_move_to(cr_, x1, y1);
    cairo_line_to(cr_, x2, y2);
    cairo_line_to(cr_, x3, y3);
    cairo_close_path(cr_);
    cairo_fill(cr_);
}

void CairoGraphics::line(const Color& c, float x1, float y1, float x2, float y2, float thickness) {
    setColor(c);
    cairo_move_to(cr_, x1, y1);
    cairo_line_to(cr_, x2, y2);
    stroke(thickness);
}

void CairoGraphics::arc(const Color& c, float cx, float cy, float radius, float a1, float a2, float thickness) {
    setColor(c);
    cairo_new_sub_path(cr_);
    cairo_arc(cr_, cx, cy, std::max(radius, 0.0f), cairoAngle(a1), cairoAngle(a2));
    stroke(thickness);
}

void CairoGraphics::text(const Text& style, std::string_view text, const Rect& r) {
    if (text.empty()) return;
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
    cairo_save(cr_);
    cairo_rectangle(cr_, r.left, r.top, std::max(r.width(), 0.0f), std::max(r.height(), 0.0f));
    cairo_clip(cr_);
    ++clipDepth_;
}

void CairoGraphics::popClip() {
    if (clipDepth_ == 0) return;
    cairo_restore(cr_);
    --clipDepth_;
}

bool CairoGraphics::readPixels(std::vector<std::uint8_t>& bgra, int& width, int& height) {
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
