// The pixel back end where fonts do not matter (colours, alpha, angles, clips, scale), text by
// rule (advances, alignment, spaces against the face's outlines, invalid UTF-8), and PNG files
// read back by Cairo's own reader.
#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/gfx/cairo_graphics.h"
#include "platform/gfx/embedded_fonts.h"
#include "platform/gfx/fonts.h"
#include "platform/gfx/png_file.h"
#include "ui/editor_fonts.h"
#include "support/temp_dir.h"

namespace {

using platform::CairoGraphics;
using platform::Color;
using platform::Rect;

// Draws small frames over a dark backdrop, reads the pixels back and checks them by arithmetic.
// pixelAt samples one point, inkBox finds where anything was drawn, and inkColumns feeds
// inkProfile, which reduces a line of text to its start, end and spaces. Frames go between
// beginFrame and endFrame before readPixels copies them out, so coordinates passed to the helpers
// are device pixels, not editor units. The text tests compare measured widths with each other or
// with drawn ink, and the last tests cover PNG writing and font registration.
const Color kBackdrop = Color::rgb(0x0b0b0d);

// Plain ints, so a failed comparison prints numbers; a std::uint8_t would be printed as a
// character.
struct Pixel {
    int r, g, b, a;
};

// Copies out the whole frame on each call, which is fine for a few probes. x and y are device
// pixels and must lie inside the surface, as nothing here checks them.
Pixel pixelAt(CairoGraphics& g, int x, int y) {
    std::vector<std::uint8_t> bgra;
    int w = 0, h = 0;
    EXPECT_TRUE(g.readPixels(bgra, w, h));
    // Rows follow each other with no padding, four bytes a pixel: (10, 10) in a frame 64 wide
    // starts at byte (10 * 64 + 10) * 4 = 2600.
    const std::uint8_t* p = bgra.data() + (std::size_t(y) * std::size_t(w) + std::size_t(x)) * 4;
    // The bytes run blue, green, red, alpha, so red and blue change places on the way into Pixel.
    return {p[2], p[1], p[0], p[3]};
}

// The bounding box of pixels that differ from the backdrop.
Rect inkBox(CairoGraphics& g) {
    std::vector<std::uint8_t> bgra;
    int w = 0, h = 0;
    g.readPixels(bgra, w, h);
    // Starts inside out, so the first inked pixel sets all four edges. A frame without ink keeps
    // these values, and its right edge of -1e9 then fails any check that expects ink.
    Rect box{1e9f, 1e9f, -1e9f, -1e9f};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::uint8_t* p = bgra.data() + (std::size_t(y) * std::size_t(w) + std::size_t(x)) * 4;
            // The three channel differences are added up and must pass 60. White over the backdrop
            // gives 244 + 244 + 242 = 730, so an antialiased edge pixel of white counts from about
            // 8 percent coverage, and rounding noise does not count.
            if (std::abs(p[2] - kBackdrop.r) + std::abs(p[1] - kBackdrop.g) + std::abs(p[0] - kBackdrop.b) > 60) {
                box.left = std::min(box.left, float(x));
                box.top = std::min(box.top, float(y));
                // Right and bottom are exclusive: ink in column 199 gives a right edge of 200, so
                // the box compares directly with the rectangle that was filled.
                box.right = std::max(box.right, float(x + 1));
                box.bottom = std::max(box.bottom, float(y + 1));
            }
        }
    return box;
}

TEST(CairoGraphics, AlphaBlendsOverTheBackdrop) {
    CairoGraphics g(64, 64);
    g.beginFrame(kBackdrop);
    // Color takes alpha first: this is red at 60 of 255.
    g.fillRect(Color(60, 255, 0, 0), {0, 0, 64, 64});
    g.endFrame();
    const Pixel p = pixelAt(g, 10, 10);
    // Source-over blending on an opaque backdrop. For red that is (255 * 60 + 11 * 195) / 255 =
    // 68.4, for green (0 + 11 * 195) / 255 = 8.4; the tolerance of 1 leaves room for rounding in
    // the back end.
    const auto over = [](int src, int dst) { return (src * 60 + dst * (255 - 60)) / 255.0; };
    EXPECT_NEAR(p.r, over(255, 0x0b), 1.0);
    EXPECT_NEAR(p.g, over(0, 0x0b), 1.0);
    EXPECT_NEAR(p.b, over(0, 0x0d), 1.0);
    // Drawing something translucent over an opaque backdrop must leave the frame opaque.
    EXPECT_EQ(p.a, 255);
}

TEST(CairoGraphics, ArcsRunClockwiseFromTwelveOClock) {
    // A thick arc from -10 to 100 degrees covers the top and the right, not the bottom or left.
    CairoGraphics g(100, 100);
    g.beginFrame(kBackdrop);
    g.arc(Color::rgb(0xffffff), 50, 50, 30, -10, 100, 6);
    g.endFrame();
    // The probes lie on or close to the arc's radius of 30 around (50, 50), so only the angle
    // decides whether they are inked. (71, 29) is 21 right and 21 up, 29.7 from the centre at 45
    // degrees; (80, 50) is at 90 degrees, 10 short of the arc's end.
    const struct {
        int x, y;
        bool inked;
        const char* where;
    } cases[] = {{50, 20, true, "top"},     {80, 50, true, "right"},  {50, 80, false, "bottom"},
                 {20, 50, false, "left"},   {71, 29, true, "upper right"}, {29, 29, false, "upper left"}};
    for (const auto& c : cases) EXPECT_EQ(pixelAt(g, c.x, c.y).r > 128, c.inked) << c.where;
}

TEST(CairoGraphics, ClipsNestAndScaleMapsEditorUnits) {
    // The size is given in editor units and the scale doubles it: 100 x 50 units make 200 x 100
    // pixels.
    CairoGraphics g(100, 50, 2.0f);
    EXPECT_EQ(g.pixelWidth(), 200);
    EXPECT_EQ(g.pixelHeight(), 100);
    g.beginFrame(kBackdrop);
    g.pushClip({10, 10, 60, 40});
    // Reaches beyond the first clip on the right, top and bottom. Only the overlap of both may be
    // painted, so an inner clip that replaced the outer one would show up as a larger white area.
    g.pushClip({30, 0, 100, 50});
    g.fillRect(Color::rgb(0xffffff), {0, 0, 100, 50});
    g.popClip();
    g.popClip();
    // Lies outside both clips, so it appears only if the two pops have restored the full surface.
    g.fillRect(Color::rgb(0x00ff00), {90, 0, 100, 10});
    g.endFrame();
    // White covers pixels 60..120 by 20..80 and green 180..200 by 0..20; the box around both is
    // 60, 0, 200, 80.
    EXPECT_EQ(inkBox(g), (Rect{60, 0, 200, 80}));  // the white clip (30..60, 10..40) and the green box, in pixels
    EXPECT_EQ(pixelAt(g, 100, 50).r, 255);
    // Pixel (40, 50) is unit (20, 25): inside the first clip but left of the second, so it keeps
    // the backdrop.
    EXPECT_EQ(pixelAt(g, 40, 50).r, 0x0b);
}

// Past Cairo's 32,767 pixels a side (a window sized so by hand) there is no surface: every kind of
// drawing, the pixel writes of cached shapes and aligned fills included, leaves it alone.
TEST(CairoGraphics, ASurfaceCairoCannotMakeIsNeverDrawnInto) {
    // One size is too large in width only, the other in both directions.
    for (const auto& size : {std::pair{40000, 100}, std::pair{65535, 65535}}) {
        CairoGraphics g(100, 50);
        // The object starts with a surface that works and is then resized, as a window would do
        // it, so nothing of the earlier surface may be drawn into or read back either.
        g.setSurface(size.first, size.second, 1.0f, 0.0f, 0.0f);
        for (int frame = 0; frame < 4; ++frame) {  // shapes drawn again come from cached masks
            g.beginFrame(kBackdrop);
            g.fillRect(Color::rgb(0xffffff), {0, 0, 40, 20});
            g.fillRect(Color(0, 0, 0, 128), {0, 0, 100, 50});
            g.fillRoundRect(Color::rgb(0x00ff00), {10.5f, 10.5f, 30.25f, 20.75f}, 3.0f);
            g.fillCircle(Color::rgb(0xff0000), 50.3f, 25.6f, 6.0f);
            g.text(platform::Text{}, "1 2 3", {0, 0, 100, 50});
            g.endFrame();
        }
        std::vector<std::uint8_t> bgra;
        int w = 0, h = 0;
        // readPixels answers false when there is no surface; that is how a caller learns that the
        // frame does not exist.
        EXPECT_FALSE(g.readPixels(bgra, w, h)) << size.first;
        g.setSurface(200, 100, 2.0f, 0.0f, 0.0f);
        g.beginFrame(kBackdrop);
        g.fillRect(Color::rgb(0xffffff), {0, 0, 100, 50});
        g.endFrame();
        // Pixel (150, 80) at scale 2 is unit (75, 40), inside the 100 x 50 units just filled.
        EXPECT_EQ(pixelAt(g, 150, 80).r, 255) << "a size Cairo can make draws again";
    }
}

TEST(CairoGraphics, TabularDigitsShareOneAdvance) {
    // Called here as well as in the other tests that use the km- keys, so each of them can run
    // alone or in any order.
    kmui::registerFonts();
    const platform::Text num("km-num", 14.0f, Color::rgb(0xffffff));
    const platform::Text plain("km-600", 14.0f, Color::rgb(0xffffff));
    const float one = platform::measureText(num, "0");
    float narrowest = 1e9f, widest = 0.0f;
    for (char d = '0'; d <= '9'; ++d) {
        EXPECT_FLOAT_EQ(platform::measureText(num, std::string(1, d)), one) << d;
        const float w = platform::measureText(plain, std::string(1, d));
        narrowest = std::min(narrowest, w);
        widest = std::max(widest, w);
    }
    // The counterpart to the loop's equality: digits of the plain key must differ by more than
    // half a unit, otherwise equal widths under km-num would prove nothing.
    EXPECT_GT(widest - narrowest, 0.5f) << "without tnum Inter's digits differ";
    // Both strings have four digits and a colon in the same places, so a running time display
    // keeps its width whatever it shows.
    EXPECT_FLOAT_EQ(platform::measureText(num, "12:45"), platform::measureText(num, "88:88"));
}

TEST(CairoGraphics, TextWidthsFollowTheDrawnSize) {
    kmui::registerFonts();
    const float at12 = platform::measureText({"km-500", 12.0f, Color()}, "Swing 56%");
    // Twice the size must give twice the width almost exactly. Advances rounded to whole pixels
    // would break this, and a layout measured at one size would no longer fit at another.
    EXPECT_NEAR(platform::measureText({"km-500", 24.0f, Color()}, "Swing 56%"), 2.0f * at12, 1e-3f);
    // An unknown key draws with the default face, Roboto Regular.
    EXPECT_FLOAT_EQ(platform::measureText({"no-such-key", 12.0f, Color()}, "Roboto"),
                    platform::measureText({"", 12.0f, Color()}, "Roboto"));
    // Shows that km-400 really has a face of its own; if every key fell back to the default face,
    // the comparison above would pass for the wrong reason.
    EXPECT_NE(platform::measureText({"", 12.0f, Color()}, "Roboto"), platform::measureText({"km-400", 12.0f, Color()}, "Roboto"));
}

TEST(CairoGraphics, InvalidUtf8DrawsAsReplacementCharacters) {
    kmui::registerFonts();
    const platform::Text style("km-400", 14.0f, Color::rgb(0xffffff), platform::Align::Near);
    // 0xff can never occur in UTF-8, and 0xc3 announces a second byte that z is not. Each becomes
    // one U+FFFD (EF BF BD), and the z after them survives as a letter.
    EXPECT_FLOAT_EQ(platform::measureText(style, "a\xff\xc3z"), platform::measureText(style, "a\xEF\xBF\xBD\xEF\xBF\xBDz"));
    CairoGraphics g(200, 40);
    g.beginFrame(kBackdrop);
    // ED A0 80 would encode a surrogate, which UTF-8 forbids, and F8 is no valid lead byte.
    // Cairo's own text calls put the context into an error state on such input, and a context in
    // error ignores all later drawing.
    g.text(style, "bad \xed\xa0\x80 name \xf8", {4, 0, 200, 40});
    g.text(style, "after", {120, 0, 200, 40});  // the frame goes on
    g.endFrame();
    // The second text starts at x = 120, so this looks for ink from the drawing that came after
    // the bad string.
    EXPECT_GT(inkBox(g).right, 121.0f);
}

TEST(CairoGraphics, TextIsPlacedByItsAlignment) {
    kmui::registerFonts();
    const Rect r{20, 10, 220, 50};
    const struct {
        platform::Align align;
        const char* name;
    } cases[] = {{platform::Align::Near, "near"}, {platform::Align::Center, "centre"}, {platform::Align::Far, "far"}};
    for (const auto& c : cases) {
        const platform::Text style("km-600", 15.0f, Color::rgb(0xffffff), c.align);
        const float width = platform::measureText(style, "HHHH");
        CairoGraphics g(240, 60);
        g.beginFrame(kBackdrop);
        g.text(style, "HHHH", r);
        g.endFrame();
        const Rect ink = inkBox(g);
        // With a width of 50 the left edge would be 20 for near, 120 - 25 = 95 for centre and 220
        // - 50 = 170 for far.
        const float expectedLeft = c.align == platform::Align::Near ? r.left
                                   : c.align == platform::Align::Center ? r.midX() - width / 2 : r.right - width;
        // Side bearings of "H" are a pixel or two; the box sits where its advance says.
        EXPECT_NEAR(ink.left, expectedLeft, 3.0f) << c.name;
        EXPECT_NEAR(ink.right, expectedLeft + width, 3.0f) << c.name;
        // H has straight stems that stand on the baseline and end at capital height, so the middle
        // of its ink is the middle of the capitals; here that should be y = 30.
        EXPECT_NEAR(ink.midY(), r.midY(), 1.5f) << c.name << ": capitals are centred vertically";
    }
}

// Which device columns of a frame hold ink (differ from the backdrop).
std::vector<bool> inkColumns(const std::vector<std::uint8_t>& bgra, int w, int h) {
    // One flag a column, set as soon as any row has ink there. The threshold is the one inkBox
    // uses, so both agree on what counts as drawn.
    std::vector<bool> ink(std::size_t(w), false);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::uint8_t* p = bgra.data() + (std::size_t(y) * std::size_t(w) + std::size_t(x)) * 4;
            if (std::abs(p[2] - kBackdrop.r) + std::abs(p[1] - kBackdrop.g) + std::abs(p[0] - kBackdrop.b) > 60)
                ink[std::size_t(x)] = true;
        }
    return ink;
}

// The start and end of the ink, and the length of each blank run inside it (the spaces).
std::vector<int> inkProfile(const std::vector<bool>& ink) {
    // The blank margins are trimmed first, so they are never taken for spaces. With ink in columns
    // 2, 3, 7 and 9 of 11 the result is {2, 9, 3}: start, end, and the blank run 4..6; the single
    // blank column 8 is dropped. A frame without ink gives a start one past its end and no runs.
    int first = 0, last = int(ink.size()) - 1;
    while (first <= last && !ink[std::size_t(first)]) ++first;
    while (last > first && !ink[std::size_t(last)]) --last;
    std::vector<int> profile{first, last};
    for (int x = first; x <= last; ++x) {
        if (ink[std::size_t(x)]) continue;
        // The inner loop moves x on to the inked column that ends the run; the outer ++x then
        // steps over that column, which needs no further look.
        int run = 0;
        while (x <= last && !ink[std::size_t(x)]) ++run, ++x;
        if (run >= 2) profile.push_back(run);  // a letter's own single blank column is no space
    }
    return profile;
}

// The dialog and menu face (the default face) at the window's smallest, base and largest scales:
// a space measures the face's own advance (as FreeType reads it, through Cairo), and the drawn
// text has its ink where the face's unhinted outlines at the measured positions have theirs: the
// same start, end and spaces to a column. (A hinting that moves glyphs sideways shrinks spaces and
// crowds letters away from what was measured: "DefaultDevice".)
TEST(CairoGraphics, TheDialogFaceDrawsItsSpacesAndLettersWhereTheyAreMeasured) {
    const platform::Text style("", 13.0f, Color::rgb(0xffffff), platform::Align::Near);
    const platform::FontFace& face = platform::fontFace(style.fontKey);
    const float size = platform::drawnTextSize(style.fontKey, style.size);
    auto* cairoFace = static_cast<cairo_font_face_t*>(face.cairoFace());
    cairo_font_options_t* unhinted = cairo_font_options_create();
    // Hinting may shift outlines and round advances to whole pixels. With both kinds off, Cairo
    // reports and draws the face's own geometry, which is the reference for everything below.
    cairo_font_options_set_hint_style(unhinted, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(unhinted, CAIRO_HINT_METRICS_OFF);
    {
        cairo_matrix_t matrix, identity;
        // The font matrix carries the whole text size and the other matrix is the identity, so the
        // advance comes back in the units measureText uses.
        cairo_matrix_init_scale(&matrix, size, size);
        cairo_matrix_init_identity(&identity);
        cairo_scaled_font_t* font = cairo_scaled_font_create(cairoFace, &matrix, &identity, unhinted);
        const cairo_glyph_t space{face.shape(" ")->glyphs.at(0).index, 0.0, 0.0};
        cairo_text_extents_t extents;
        cairo_scaled_font_glyph_extents(font, &space, 1, &extents);
        cairo_scaled_font_destroy(font);
        EXPECT_NEAR(platform::measureText(style, " "), extents.x_advance, 1e-3) << "the face's own space";
    }
    const char* labels[] = {"Default Device", "MIDI input", "Quit Ctrl+Q", "Loop to kit...", "Output device"};
    for (const char* label : labels) {
        std::string joined = label;
        joined.erase(std::remove(joined.begin(), joined.end(), ' '), joined.end());
        // The number of spaces in the label: 1 for "Quit Ctrl+Q", 2 for "Loop to kit...".
        const float blanks = float(std::string(label).size() - joined.size());
        EXPECT_NEAR(platform::measureText(style, label) - platform::measureText(style, joined),
                    blanks * platform::measureText(style, " "), 0.05f)
            << label << ": each space adds its advance";
    }
    // The factors are about 0.92, 1 and 1.84, so two of the three put glyphs at fractional device
    // positions.
    for (const float scale : {1180.0f / 1280.0f, 1.0f, 2360.0f / 1280.0f}) {
        for (const char* label : labels) {
            const std::string where = std::string(label) + " at " + std::to_string(scale);
            // A fractional start, so that even at scale 1 the text does not begin on a pixel
            // boundary.
            const float left = 6.3f;
            CairoGraphics g(200, 30, scale);
            g.beginFrame(kBackdrop);
            g.text(style, label, {left, 0, 200, 30});
            g.endFrame();
            std::vector<std::uint8_t> drawn;
            int w = 0, h = 0;
            ASSERT_TRUE(g.readPixels(drawn, w, h));
            // The same glyphs at the positions measured, from the unhinted outlines.
            cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
            cairo_t* cr = cairo_create(surface);
            // The same backdrop as the drawn frame, because inkColumns measures ink as the
            // distance from it.
            cairo_set_source_rgb(cr, kBackdrop.r / 255.0, kBackdrop.g / 255.0, kBackdrop.b / 255.0);
            cairo_paint(cr);
            cairo_set_font_face(cr, cairoFace);
            cairo_set_font_size(cr, size * scale);
            cairo_set_font_options(cr, unhinted);
            cairo_set_source_rgb(cr, 1.0, 1.0, 1.0);
            std::vector<cairo_glyph_t> glyphs;
            // Shaped positions are fractions of the text size, so they are multiplied by it, moved
            // by the left edge and then scaled to pixels. The baseline of 20 is arbitrary, as only
            // columns are compared.
            for (const auto& glyph : face.shape(label)->glyphs)
                glyphs.push_back({glyph.index, double(scale) * (left + glyph.x * size), 20.0});
            cairo_show_glyphs(cr, glyphs.data(), int(glyphs.size()));
            // Cairo requires a flush before the pixels of a surface are read directly.
            cairo_surface_flush(surface);
            const unsigned char* data = cairo_image_surface_get_data(surface);
            // Cairo's rows may be padded to a longer stride, while inkColumns expects rows of
            // exactly w * 4 bytes, so the rows are copied one by one.
            std::vector<std::uint8_t> outlines(std::size_t(w) * std::size_t(h) * 4);
            for (int y = 0; y < h; ++y)
                std::copy_n(data + std::size_t(y) * std::size_t(cairo_image_surface_get_stride(surface)),
                            std::size_t(w) * 4, outlines.begin() + std::ptrdiff_t(std::size_t(y) * std::size_t(w) * 4));
            cairo_destroy(cr);
            cairo_surface_destroy(surface);

            const std::vector<int> shown = inkProfile(inkColumns(drawn, w, h));
            const std::vector<int> measured = inkProfile(inkColumns(outlines, w, h));
            // Must stop the test when it fails, since the loop below indexes both profiles by the
            // length of one.
            ASSERT_EQ(shown.size(), measured.size()) << where << ": as many spaces drawn as the outlines have";
            EXPECT_NEAR(shown[0], measured[0], 1) << where << ": where the ink starts";
            EXPECT_NEAR(shown[1], measured[1], 1) << where << ": where the ink ends";
            // Entries 0 and 1 are the start and end; the spaces begin at 2, which the message
            // reports as space 1.
            for (std::size_t k = 2; k < shown.size(); ++k)
                EXPECT_NEAR(shown[k], measured[k], 1) << where << ": space " << k - 1;
        }
    }
    // Freed only here because the reference drawing uses the options at every scale.
    cairo_font_options_destroy(unhinted);
}

TEST(PngFile, WritesWhatCairosReaderReadsBack) {
    kmtest::TempDir dir("km_png");
    CairoGraphics g(40, 20);
    g.beginFrame(kBackdrop);
    g.fillRect(Color::rgb(0xe10600), {0, 0, 20, 20});
    // Half-transparent white, so the right half holds a blended colour and not just one of the
    // colours passed in.
    g.fillRect(Color(128, 255, 255, 255), {20, 0, 40, 20});
    g.endFrame();
    std::vector<std::uint8_t> bgra;
    int w = 0, h = 0;
    ASSERT_TRUE(g.readPixels(bgra, w, h));
    const auto path = dir.path() / "frame.png";
    std::string error;
    ASSERT_TRUE(platform::writePng(path, w, h, bgra.data(), &error)) << error;
    cairo_surface_t* read = cairo_image_surface_create_from_png(path.c_str());
    // Cairo hands back a surface object even when reading fails, so its status tells success from
    // failure, not a null pointer.
    ASSERT_EQ(cairo_surface_status(read), CAIRO_STATUS_SUCCESS);
    EXPECT_EQ(cairo_image_surface_get_width(read), 40);
    EXPECT_EQ(cairo_image_surface_get_height(read), 20);
    const unsigned char* data = cairo_image_surface_get_data(read);
    const int stride = cairo_image_surface_get_stride(read);
    // One column from each half: 5 in the red, 30 in the blended white, both in row 10.
    for (int x : {5, 30}) {
        // The surface read back is stepped by Cairo's stride, the original by its packed width;
        // the two need not be equal.
        const unsigned char* p = data + 10 * stride + x * 4;
        const std::uint8_t* q = bgra.data() + (10 * std::size_t(w) + std::size_t(x)) * 4;
        for (int k = 0; k < 4; ++k) EXPECT_NEAR(p[k], q[k], 1) << x << " " << k;
    }
    cairo_surface_destroy(read);
}

TEST(PngFile, AFailedWriteLeavesNoFile) {
    kmtest::TempDir dir("km_png_fail");
    const std::uint8_t pixel[4] = {1, 2, 3, 255};
    std::string error;
    // The folder "missing" does not exist, so the file cannot be opened.
    EXPECT_FALSE(platform::writePng(dir.path() / "missing" / "a.png", 1, 1, pixel, &error));
    EXPECT_FALSE(error.empty());
    // Here the path is fine and the size is at fault: an image without pixels is refused.
    EXPECT_FALSE(platform::writePng(dir.path() / "empty.png", 0, 0, pixel, &error));
    // Covers both failures: no partial file, and no "missing" folder created on the way.
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(EmbeddedFonts, EveryFaceLoadsAndTheLicencesAreBuiltIn) {
    using platform::EmbeddedFont;
    for (EmbeddedFont font : {EmbeddedFont::BigShouldersDisplayBold, EmbeddedFont::InterRegular, EmbeddedFont::InterMedium,
                              EmbeddedFont::InterSemiBold, EmbeddedFont::RobotoRegular}) {
        const platform::FontBytes bytes = platform::embeddedFont(font);
        EXPECT_GT(bytes.size, 10000u);
        // The enum's number makes a separate key for each face, so none takes the place of another
        // or of a key the editor uses.
        EXPECT_TRUE(platform::registerFont("probe-" + std::to_string(int(font)), bytes.data, bytes.size));
    }
    const std::string_view licences = platform::embeddedFontLicences();
    EXPECT_NE(licences.find("SIL Open Font License"), std::string_view::npos);
    EXPECT_NE(licences.find("Apache"), std::string_view::npos);
    // 64 zero bytes have no font header, so registration must report failure and not accept the
    // key.
    const unsigned char junk[64] = {};
    EXPECT_FALSE(platform::registerFont("junk", junk, sizeof junk));
}

}  // namespace
