// The typefaces built into the program (from Debian's font packages and the @fontsource
// package on the npm registry, at build time) and their licence texts. An editor registers the ones it uses under its
// own keys (fonts.h); the layer registers Roboto Regular itself as the default face.
#pragma once

#include <cstddef>
#include <string_view>

namespace platform {

enum class EmbeddedFont { BigShouldersDisplayBold, InterRegular, InterMedium, InterSemiBold, RobotoRegular };

struct FontBytes {
    const unsigned char* data = nullptr;
    std::size_t size = 0;
};

FontBytes embeddedFont(EmbeddedFont font);

// The licences the embedded faces come with (SIL Open Font License for Big Shoulders Display and
// Inter, Apache 2.0 for Roboto), one after the other.
std::string_view embeddedFontLicences();

}  // namespace platform
