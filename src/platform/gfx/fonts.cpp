/*
 * Turns bytes in memory into usable faces and text into positioned glyphs. registerFont opens the
 * bytes with FreeType, copies their tables and builds one LoadedFace, which gives HarfBuzz the
 * copies for shaping and Cairo the FreeType face for drawing. fontFace looks a key up and falls
 * back to the default face, and measureText shapes through the face it returns. One mutex guards
 * the registry and another in each face guards its cache of shaped texts, so the registry is not
 * locked while text is shaped.
 */
#include "platform/gfx/fonts.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include <cairo-ft.h>
#include <hb.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <unordered_map>

#include "platform/gfx/embedded_fonts.h"
#include "platform/gfx/utf8.h"

namespace platform {

namespace {

// Shaped texts kept per face before the cache starts over.
constexpr std::size_t kShapeCacheLimit = 8192;

// is_transparent, together with std::equal_to<>, lets the cache be searched with a string_view, so
// a hit builds no std::string.
struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

class LoadedFace final : public FontFace {
public:
    // HarfBuzz keeps `this` as the callback's user data, so the object must stay at one address;
    // the registry holds it by unique_ptr for that reason.
    LoadedFace(FT_Face face, std::map<hb_tag_t, std::string> tables, std::vector<hb_feature_t> features)
        : ftFace_(face), tables_(std::move(tables)), features_(std::move(features)) {
        // HarfBuzz reads the tables copied at registration, never the FreeType face, which Cairo
        // uses from the drawing threads.
        hbFace_ = hb_face_create_for_tables(&LoadedFace::referenceTable, this, nullptr);
        // Must come before hb_font_create, which takes its default scale from the face's units per
        // em. Shaped positions then come out in font units, and dividing by upem gives ems.
        hb_face_set_upem(hbFace_, face->units_per_EM);
        hbFont_ = hb_font_create(hbFace_);
        // shape() may run on several threads at once, and they all share this font.
        hb_font_make_immutable(hbFont_);
        const float upem = float(face->units_per_EM);
        ascent_ = float(face->ascender) / upem;
        // FreeType gives the descender as a negative number: -200 at 1000 units per em becomes
        // 0.2.
        descent_ = float(-face->descender) / upem;
        cairoFace_ = cairo_ft_font_face_create_for_ft_face(face, 0);
        // A feature switched off, such as "tnum=0", has value 0 and does not count.
        for (const hb_feature_t& feature : features_)
            if (feature.tag == HB_TAG('t', 'n', 'u', 'm') && feature.value != 0) tabularDigits_ = true;
        if (tabularDigits_)
            for (char digit = '0'; digit <= '9'; ++digit)
                digitAdvance_ = std::max(digitAdvance_, shapeNow(std::string_view(&digit, 1)).advance);
    }

    // The lock is dropped while shaping, so two threads may shape the same new text at once. The
    // second emplace then changes nothing and each caller still gets an equal result.
    std::shared_ptr<const ShapedText> shape(std::string_view text) const override {
        {
            std::lock_guard lock(cacheMutex_);
            if (auto found = cache_.find(text); found != cache_.end()) return found->second;
        }
        auto shaped = std::make_shared<ShapedText>(shapeNow(text));
        std::lock_guard lock(cacheMutex_);
        // Clearing the cache leaves runs already handed out intact, because callers share their
        // ownership.
        if (cache_.size() >= kShapeCacheLimit) cache_.clear();
        cache_.emplace(std::string(text), shaped);
        return shaped;
    }
    float ascent() const override { return ascent_; }
    float descent() const override { return descent_; }
    void* cairoFace() const override { return cairoFace_; }

private:
    // Hands HarfBuzz a view into tables_ without copying, so the map must not change once the face
    // exists. Null tells HarfBuzz that the font has no such table.
    static hb_blob_t* referenceTable(hb_face_t*, hb_tag_t tag, void* self) {
        const auto& tables = static_cast<LoadedFace*>(self)->tables_;
        const auto found = tables.find(tag);
        if (found == tables.end()) return nullptr;
        return hb_blob_create(found->second.data(), unsigned(found->second.size()), HB_MEMORY_MODE_READONLY,
                              nullptr, nullptr);
    }

    ShapedText shapeNow(std::string_view text) const {
        const std::string valid = replaceInvalidUtf8(text);
        hb_buffer_t* buffer = hb_buffer_create();
        hb_buffer_add_utf8(buffer, valid.data(), int(valid.size()), 0, int(valid.size()));
        // Takes direction, script and language from the text itself; the whole text is shaped as
        // one run.
        hb_buffer_guess_segment_properties(buffer);
        hb_shape(hbFont_, buffer, features_.data(), unsigned(features_.size()));
        unsigned count = 0;
        const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &count);
        const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer, &count);
        const float upem = float(hb_face_get_upem(hbFace_));
        ShapedText shaped;
        shaped.glyphs.reserve(count);
        float pen = 0.0f;
        for (unsigned i = 0; i < count; ++i) {
            float advance = float(pos[i].x_advance);
            float shift = 0.0f;
            // The cluster is the byte offset in `valid` where the glyph's characters begin. Bytes
            // of a multi-byte UTF-8 character are never in '0'..'9', so testing this single byte
            // is enough.
            const char source = valid[info[i].cluster];
            if (digitAdvance_ > 0.0f && source >= '0' && source <= '9') {
                // Tabular figures: every digit as wide as the widest, centred in its cell (a face's
                // "tnum" digits can still differ by a few units).
                shift = (digitAdvance_ * upem - advance) / 2.0f;
                // With a cell of 600 units, a digit 560 wide is shifted by 20 and moves the pen by
                // 600.
                advance = digitAdvance_ * upem;
            }
            // HarfBuzz's y grows upwards and the drawing's downwards, hence the minus sign.
            shaped.glyphs.push_back({info[i].codepoint, (pen + shift + float(pos[i].x_offset)) / upem,
                                     -float(pos[i].y_offset) / upem});
            pen += advance;
        }
        shaped.advance = pen / upem;
        // The info and position arrays belong to the buffer, so it may go only after the glyphs
        // are copied out.
        hb_buffer_destroy(buffer);
        return shaped;
    }

    FT_Face ftFace_;
    std::map<hb_tag_t, std::string> tables_;
    std::vector<hb_feature_t> features_;
    hb_face_t* hbFace_ = nullptr;
    hb_font_t* hbFont_ = nullptr;
    cairo_font_face_t* cairoFace_ = nullptr;
    bool tabularDigits_ = false;
    float digitAdvance_ = 0.0f;  // ems; 0 until measured, and for faces without "tnum"
    float ascent_ = 0.8f;
    float descent_ = 0.2f;
    mutable std::mutex cacheMutex_;
    mutable std::unordered_map<std::string, std::shared_ptr<const ShapedText>, TextHash, std::equal_to<>> cache_;
};

// The mutex guards both the library handle and the map.
struct Registry {
    std::mutex mutex;
    FT_Library library = nullptr;
    // Faces live for the process: Cairo and cached runs may refer to them at any time.
    std::unordered_map<std::string, std::unique_ptr<LoadedFace>> faces;
};

Registry& registry() {
    static Registry* r = new Registry();  // never destroyed: faces may be used until exit
    return *r;
}

// Empty and unreadable pieces are skipped without an error: "tnum,,kern" gives two features.
std::vector<hb_feature_t> parseFeatures(const std::string& text) {
    std::vector<hb_feature_t> features;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find(',', start);
        if (end == std::string::npos) end = text.size();
        hb_feature_t feature;
        if (end > start && hb_feature_from_string(text.data() + start, int(end - start), &feature))
            features.push_back(feature);
        start = end + 1;
    }
    return features;
}

// The pointer stays good after the lock is released, since faces are never removed and a rehash
// moves only the unique_ptr.
const LoadedFace* find(const std::string& key) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    const auto found = r.faces.find(key);
    return found == r.faces.end() ? nullptr : found->second.get();
}

}  // namespace

bool registerFont(const std::string& key, const unsigned char* bytes, std::size_t size, const std::string& features) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    // Checked before the bytes are looked at, so registering a key again succeeds whatever is
    // passed.
    if (r.faces.count(key)) return true;
    if (r.library == nullptr && FT_Init_FreeType(&r.library) != 0) return false;
    FT_Face face = nullptr;
    if (bytes == nullptr || FT_New_Memory_Face(r.library, bytes, FT_Long(size), 0, &face) != 0) return false;
    // Every metric is divided by units_per_EM; a face with only bitmaps can have 0 here.
    if (face->units_per_EM == 0) {
        FT_Done_Face(face);
        return false;
    }
    std::map<hb_tag_t, std::string> tables;
    FT_ULong tag = 0;
    FT_ULong length = 0;
    // The call fails at the first index past the last table, which ends the loop. A table that
    // cannot be loaded is left out.
    for (FT_UInt i = 0; FT_Sfnt_Table_Info(face, i, &tag, &length) == 0; ++i) {
        std::string table(length, '\0');
        FT_ULong read = length;
        if (FT_Load_Sfnt_Table(face, tag, 0, reinterpret_cast<FT_Byte*>(table.data()), &read) == 0)
            tables.emplace(hb_tag_t(tag), std::move(table));
    }
    r.faces.emplace(key, std::make_unique<LoadedFace>(face, std::move(tables), parseFeatures(features)));
    return true;
}

bool isFontRegistered(const std::string& key) { return find(key) != nullptr; }

// find() has released the registry's mutex before registerFont takes it; holding it across both
// would deadlock. If two threads get here together, the second registration keeps the first one's
// face.
const FontFace& fontFace(const std::string& key) {
    if (const LoadedFace* face = find(key)) return *face;
    if (const LoadedFace* face = find(kDefaultFontKey)) return *face;
    const FontBytes roboto = embeddedFont(EmbeddedFont::RobotoRegular);
    registerFont(kDefaultFontKey, roboto.data, roboto.size);
    return *find(kDefaultFontKey);
}

// The advance is in ems, so 2.5 ems at a drawn size of 12 is 30 pixels.
float measureText(const Text& style, std::string_view text) {
    if (text.empty()) return 0.0f;
    return fontFace(style.fontKey).shape(text)->advance * drawnTextSize(style.fontKey, style.size);
}

std::function<float(const Text&, std::string_view)> fontMeasurer() {
    return [](const Text& style, std::string_view text) { return measureText(style, text); };
}

}  // namespace platform
