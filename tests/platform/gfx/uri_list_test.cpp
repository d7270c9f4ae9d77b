// The text/uri-list of drag and drop, and UTF-8 as the drawing layer repairs it.
#include <gtest/gtest.h>

#include "platform/gfx/uri_list.h"
#include "platform/gfx/utf8.h"

namespace {

TEST(UriList, FileUrisOfThisMachineBecomeDecodedPaths) {
    const platform::DroppedFiles files = platform::readFileUriList(
        "# a comment\r\n"
        "file:///home/u/My%20Loops/kick%2001.wav\r\n"
        "http://example.org/x.wav\r\n"
        "FILE://localhost/tmp/b.aif\r\n"
        "file://otherhost/tmp/c.wav\r\n"
        "smb://server/share/d.wav\r\n"
        "file:///tmp/caf%C3%A9.wav\n"
        "file:///tmp/bad%FFname.wav\r\n"
        "file:///tmp/nul%00.wav\r\n"
        "file:///tmp/100%.wav");
    // An empty host and "localhost" count as this machine; another host or scheme is dropped. A
    // bare line feed ends a line too, and the last line needs no ending. A '%' without two hex
    // digits after it stays as it is, as in "100%.wav".
    EXPECT_EQ(files.paths, (std::vector<std::string>{"/home/u/My Loops/kick 01.wav", "/tmp/b.aif", "/tmp/caf\xC3\xA9.wav",
                                                     "/tmp/100%.wav"}));
    // The byte 0xFF is not valid UTF-8, so the path is refused and listed with that byte spelled
    // out as text. The name with a zero byte appears in neither list.
    EXPECT_EQ(files.refused, (std::vector<std::string>{"/tmp/bad\\xFFname.wav"}));
}

TEST(UriList, APathBecomesAnEncodedUriThatReadsBack) {
    const std::string path = "/tmp/KESTO MAR Tech House 124 BPM #1 100%.mid";
    const std::string uri = platform::fileUri(path);
    // '#' and '%' have meanings of their own in a URI, so they become %23 and %25; the slashes
    // stay.
    EXPECT_EQ(uri, "file:///tmp/KESTO%20MAR%20Tech%20House%20124%20BPM%20%231%20100%25.mid");
    EXPECT_EQ(platform::readFileUriList(uri + "\r\n").paths, (std::vector<std::string>{path}));
}

TEST(Utf8, InvalidSequencesBecomeReplacementCharacters) {
    // U+FFFD in UTF-8. The overlong, surrogate and out-of-range cases give one for each byte, so a
    // three-byte surrogate yields three.
    const std::string r = "\xEF\xBF\xBD";
    const struct {
        const char* in;
        std::string out;
    } cases[] = {{"plain", "plain"},
                 {"caf\xC3\xA9", "caf\xC3\xA9"},
                 {"\xFF", r},
                 {"a\xC3", "a" + r},             // cut short
                 {"\xC0\xAF", r + r},            // overlong
                 {"\xED\xA0\x80", r + r + r},    // a surrogate
                 {"\xF4\x90\x80\x80", r + r + r + r},  // beyond U+10FFFF
                 {"\xF0\x9F\x8E\xB5!", "\xF0\x9F\x8E\xB5!"}};
    for (const auto& c : cases) EXPECT_EQ(platform::replaceInvalidUtf8(c.in), c.out) << c.in;
    const std::string text = "a\xC3\xA9\xF0\x9F\x8E\xB5z";
    // The characters start at bytes 0, 1, 3 and 7, being one, two, four and one bytes long.
    EXPECT_EQ(platform::nextUtf8Boundary(text, 1), 3u);
    EXPECT_EQ(platform::nextUtf8Boundary(text, 3), 7u);
    EXPECT_EQ(platform::previousUtf8Boundary(text, 7), 3u);
    EXPECT_EQ(platform::previousUtf8Boundary(text, 3), 1u);
}

}  // namespace
