// The process-wide registry of faces by key, loaded from memory, and text shaping with
// HarfBuzz. A shaped text is cached per face, so measuring or drawing a text a second time costs
// a lookup. A key that is not registered draws with the default face, Roboto Regular, which the
// layer registers itself from its embedded bytes.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gfx/text.h"

namespace platform {

// Registers the face in `bytes` (TrueType, OpenType or WOFF; the bytes must outlive the process,
// as embedded arrays do) under `key`. `features` are OpenType features applied when shaping,
// comma separated ("tnum"). A key that is already registered keeps its face. False when the bytes
// are no face FreeType can read.
bool registerFont(const std::string& key, const unsigned char* bytes, std::size_t size,
                  const std::string& features = "");
bool isFontRegistered(const std::string& key);

// One text shaped with one face. Positions and the advance are in ems: times the drawn size they
// are pixels.
struct ShapedText {
    struct Glyph {
        unsigned index;
        float x;
        float y;
    };
    std::vector<Glyph> glyphs;
    float advance = 0.0f;
};

class FontFace {
public:
    virtual ~FontFace() = default;
    // The shaped text (invalid UTF-8 shaped as U+FFFD), cached.
    virtual std::shared_ptr<const ShapedText> shape(std::string_view text) const = 0;
    // Above and below the baseline, in ems (both positive).
    virtual float ascent() const = 0;
    virtual float descent() const = 0;
    // The face as Cairo draws it (a cairo_font_face_t*); kept for the process.
    virtual void* cairoFace() const = 0;
};

// The face registered under `key`, else the default face. Never fails.
const FontFace& fontFace(const std::string& key);

// The advance width of `text` in the style's face at its drawn size.
float measureText(const Text& style, std::string_view text);

// A measurer for RecordingGraphics that measures with the real faces.
std::function<float(const Text&, std::string_view)> fontMeasurer();

}  // namespace platform
