/*
 * Maps a font identifier to its byte array and size, both linked into the program, and joins the
 * fonts' licence texts into one string on first request.
 */
#include "platform/gfx/embedded_fonts.h"

#include <string>

namespace km::embedded {
extern const unsigned char fontBigShouldersDisplayBold[], fontInterRegular[], fontInterMedium[], fontInterSemiBold[],
    fontRobotoRegular[], licenceBigShouldersDisplay[], licenceInter[], licenceRoboto[];
// The arrays above are declared without bounds, so sizeof cannot measure them here and each needs
// its length as a separate symbol.
extern const std::size_t fontBigShouldersDisplayBoldSize, fontInterRegularSize, fontInterMediumSize,
    fontInterSemiBoldSize, fontRobotoRegularSize, licenceBigShouldersDisplaySize, licenceInterSize, licenceRobotoSize;
}  // namespace km::embedded

namespace platform {

FontBytes embeddedFont(EmbeddedFont font) {
    using namespace km::embedded;
    switch (font) {
    case EmbeddedFont::BigShouldersDisplayBold: return {fontBigShouldersDisplayBold, fontBigShouldersDisplayBoldSize};
    case EmbeddedFont::InterRegular: return {fontInterRegular, fontInterRegularSize};
    case EmbeddedFont::InterMedium: return {fontInterMedium, fontInterMediumSize};
    case EmbeddedFont::InterSemiBold: return {fontInterSemiBold, fontInterSemiBoldSize};
    case EmbeddedFont::RobotoRegular: return {fontRobotoRegular, fontRobotoRegularSize};
    }
    // A value matching no case, such as a cast integer, gets a value-initialised result.
    return {};
}

std::string_view embeddedFontLicences() {
    using namespace km::embedded;
    // Built once, even when threads race on the first call; the returned view points into this
    // static string, so it stays valid until program exit.
    static const std::string all = [] {
        auto text = [](const unsigned char* data, std::size_t size) {
            // The explicit size means no terminating zero is needed.
            return std::string(reinterpret_cast<const char*>(data), size);
        };
        return "Big Shoulders Display\n\n" + text(licenceBigShouldersDisplay, licenceBigShouldersDisplaySize) +
               "\n\nInter\n\n" + text(licenceInter, licenceInterSize) + "\n\nRoboto\n\n" +
               text(licenceRoboto, licenceRobotoSize);
    }();
    return all;
}

}  // namespace platform
