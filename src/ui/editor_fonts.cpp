/*
 * Ties each of the editor's font keys to an embedded face and its OpenType features, and registers
 * them in one loop.
 */
#include "ui/editor_fonts.h"

#include "platform/gfx/embedded_fonts.h"
#include "platform/gfx/fonts.h"

namespace kmui {

void registerFonts() {
    using platform::EmbeddedFont;
    // "km-600" and "km-num" share a face; only "tnum" differs, which gives all digits the same
    // width.
    const struct {
        const char* key;
        EmbeddedFont font;
        const char* features;
    } faces[] = {{"km-display", EmbeddedFont::BigShouldersDisplayBold, ""},
                 {"km-400", EmbeddedFont::InterRegular, ""},
                 {"km-500", EmbeddedFont::InterMedium, ""},
                 {"km-600", EmbeddedFont::InterSemiBold, ""},
                 {"km-num", EmbeddedFont::InterSemiBold, "tnum"}};
    for (const auto& face : faces) {
        const platform::FontBytes bytes = platform::embeddedFont(face.font);
        platform::registerFont(face.key, bytes.data, bytes.size, face.features);
    }
}

}  // namespace kmui
