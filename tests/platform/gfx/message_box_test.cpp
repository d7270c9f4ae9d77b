// A message box's text drawn through the recording back end with the real faces: long words,
// paths and sentences wrap inside the box (at blanks, after a '/', else between whole
// characters), every line lies inside it, and the lines spell the text, blanks and all.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gfx/fonts.h"
#include "platform/gfx/message_box.h"
#include "platform/gfx/recording_graphics.h"
#include "platform/gfx/utf8.h"

namespace {

using platform::MessageBoxView;

// The drawn lines spell the text: its paragraphs in order, each cut into lines that follow one
// another, where a cut at a blank takes that one blank and a line it begins never starts (nor
// the line it ends ends) with one.
void expectLinesSpell(const std::string& text, const std::vector<std::string>& lines) {
    std::size_t at = 0;
    bool continues = false;  // the line goes on with the paragraph of the line before
    for (const std::string& line : lines) {
        SCOPED_TRACE("line \"" + line + "\"");
        if (continues) {
            ASSERT_FALSE(line.empty());
            EXPECT_NE(line.front(), ' ') << "a continuation line starts with a blank";
            if (text[at] == ' ') ++at;  // the blank the cut took
        }
        ASSERT_EQ(text.compare(at, line.size(), line), 0) << "the text goes on with \"" << text.substr(at, 40) << "\"";
        at += line.size();
        continues = at < text.size() && text[at] != '\n';
        if (continues) EXPECT_TRUE(line.empty() || line.back() != ' ') << "a cut line ends with a blank";
        else if (at < text.size()) ++at;  // the line break
    }
    EXPECT_EQ(at, text.size()) << "the text's end is not drawn";
}

TEST(MessageBoxText, LongWordsPathsAndSentencesWrapInsideTheBoxAndNothingIsLost) {
    const std::string path =
        "/home/producer/Documents/KESTO MAR/Screenshots of the evening session/KESTO MAR_screenshot_20261215_050512.png";
    std::string euros;
    for (int i = 0; i < 100; ++i) euros += "\xe2\x82\xac";
    const struct {
        const char* what;
        std::string text;
        std::size_t lines;        // at least
        const char* firstLineEnd;  // how its first line ends, where that is the point
    } cases[] = {
        {"a path after its line", "Screenshot saved to:\n" + path + "\n\nOpen it?", 5, "Screenshot saved to:"},
        {"a path in a sentence", "Could not save the settings: " + path + " is a folder", 3, nullptr},
        {"a sentence", std::string(40, 'x') + " " + "the quick brown fox jumps over the lazy dog again and again and again",
         2, nullptr},
        {"one word", std::string(300, 'W'), 3, nullptr},
        // Three-byte characters after one, two and three one-byte ones: a cut between bytes
        // would split one of them.
        {"euros after one letter", "a" + euros, 2, nullptr},
        {"euros after two letters", "aa" + euros, 2, nullptr},
        {"euros after three letters", "aaa" + euros, 2, nullptr},
        {"a path of one long name", "/" + std::string(200, 'n') + "/x.png", 2, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MessageBoxView box(c.text, MessageBoxView::Buttons::YesNo);
        platform::RecordingGraphics g(MessageBoxView::kWidth, box.height());
        g.setMeasurer(platform::fontMeasurer());
        box.draw(g);
        std::vector<std::string> drawn;
        for (const platform::DrawCall* call : g.callsOf(platform::DrawCall::Kind::Text)) {
            if (call->text == "Yes" || call->text == "No") continue;
            drawn.push_back(call->text);
            EXPECT_GE(call->rect.left, 0.0f);
            EXPECT_LE(call->rect.left + g.measureText(call->style, call->text), MessageBoxView::kWidth - 20.0f)
                << call->text;
            EXPECT_LE(call->rect.bottom, box.buttonRects().front().top) << "above the buttons";
            // Cut between whole characters only.
            for (std::size_t i = 0; i < call->text.size(); i = platform::nextUtf8Boundary(call->text, i))
                EXPECT_NE(platform::utf8CharLength(call->text, i), 0u) << call->text;
        }
        EXPECT_GE(box.lines().size(), c.lines);
        expectLinesSpell(c.text, box.lines());
        std::vector<std::string> written;  // an empty line draws nothing
        for (const std::string& line : box.lines())
            if (!line.empty()) written.push_back(line);
        EXPECT_EQ(drawn, written);
        if (c.firstLineEnd != nullptr) {
            EXPECT_EQ(box.lines().front(), c.firstLineEnd);
        }
    }
    // A path without blanks breaks after its '/'s, not inside a name that fits on the next line.
    MessageBoxView box("/home/producer/Documents/KESTO_MAR/Screenshots_of_the_evening_session/"
                       "KESTO_MAR_screenshot_20261215_050512.png",
                       MessageBoxView::Buttons::Ok);
    ASSERT_GE(box.lines().size(), 2u);
    for (std::size_t i = 0; i + 1 < box.lines().size(); ++i) EXPECT_EQ(box.lines()[i].back(), '/') << box.lines()[i];
    EXPECT_EQ(box.lines().back(), "KESTO_MAR_screenshot_20261215_050512.png");
}

}  // namespace
