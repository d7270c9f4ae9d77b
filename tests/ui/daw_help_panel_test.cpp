// The editor's word wrapping, with a measurer of fixed advance (a table of cases) and with the real
// faces (by rule, never by pixel), and the DAW help overlay from its draw list: its height, where a
// low window cuts its lines, and that only Close reacts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gfx/fonts.h"
#include "support/editor_harness.h"
#include "ui/palette.h"

namespace {

using platform::DrawCall;
using platform::Rect;
using Lines = std::vector<std::string>;

// One editor without a library for the whole suite.
class DawHelp : public ::testing::Test {
protected:
    static void SetUpTestSuite() { editor_ = new kmtest::EditorHarness(kmtest::EditorHarness::noLibrary()); }
    static void TearDownTestSuite() {
        delete editor_;
        editor_ = nullptr;
    }
    void TearDown() override {
        root().setBounds(Rect(0, 0, 1280, 760));
        root().dawHelpOpen = false;
        editor_->last().setMeasurer(platform::RecordingGraphics::fixedAdvance());
    }

    static kmui::Root& root() { return editor_->root(); }
    static kmtest::EditorHarness& editor() { return *editor_; }

    // The help overlay drawn with the real faces in a window `height` high.
    static platform::RecordingGraphics& helpFrame(float height) {
        root().setBounds(Rect(0, 0, 1280, height));
        root().dawHelpOpen = true;
        editor_->last().setMeasurer(platform::fontMeasurer());
        return editor_->frame();
    }

    inline static kmtest::EditorHarness* editor_ = nullptr;
};

// A paragraph of `length` characters: four-letter words between single blanks.
std::string wordsOfLength(std::size_t length) {
    std::string text;
    for (std::size_t i = 0; i < length; ++i) text += (i % 5 == 4) ? ' ' : char('a' + i % 5);
    if (!text.empty() && text.back() == ' ') text.back() = 'z';
    return text;
}

TEST_F(DawHelp, WrappingWithAFixedAdvanceBreaksOnlyAtBlanks) {
    platform::RecordingGraphics g;
    g.setMeasurer([](const platform::Text&, std::string_view text) { return 10.0f * float(text.size()); });
    const struct {
        const char* paragraph;
        Lines lines;  // at a width of 100: ten characters
    } cases[] = {
        {"short text", {"short text"}},
        {"", {}},
        {"one two three four five six", {"one two", "three", "four five", "six"}},
        // a first word wider than the width: the whole paragraph is one line
        {"abcdefghijklmno pq rs", {"abcdefghijklmno pq rs"}},
        // a wide word later starts a line that holds the rest
        {"ab cd abcdefghijklmnop ef gh", {"ab cd", "abcdefghijklmnop ef gh"}},
        // hyphens, tabs and line feeds are no break
        {"aaaa-bbbb-cccc dd", {"aaaa-bbbb-cccc dd"}},
        {"aaaa\tbbbb\tcccc dd", {"aaaa\tbbbb\tcccc dd"}},
        {"aaaa\nbbbb\ncccc dd", {"aaaa\nbbbb\ncccc dd"}},
        {"ab-cd ef-gh ij", {"ab-cd", "ef-gh ij"}},
        // trailing blanks go, leading blanks of the rest stay
        {"abcdefgh   xyz", {"abcdefgh", " xyz"}},
        {"ab cd   ", {"ab cd"}},
        {"            ", {"", ""}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(root().wrapParagraph(g, "km-400", 12.0f, c.paragraph, 100.0f), c.lines) << '"' << c.paragraph << '"';
}

TEST_F(DawHelp, WrappingMeasuresAtTheDrawnSizeOfTheFace) {
    // Half the drawn size a character: 6.84 px in "km-400" 12 (x 1.14), 7.182 in "km-display" (x 1.197).
    platform::RecordingGraphics g;
    g.setMeasurer(platform::RecordingGraphics::fixedAdvance(0.5f));
    const struct {
        const char* font;
        std::size_t length;
        std::size_t lines;
    } cases[] = {
        {"km-400", 117, 1}, {"km-400", 118, 2}, {nullptr, 117, 1},  // no key: Roboto, x 1.14
        {nullptr, 118, 2},  {"km-display", 111, 1}, {"km-display", 112, 2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(root().wrapParagraph(g, c.font, 12.0f, wordsOfLength(c.length), 804.0f).size(), c.lines)
            << (c.font ? c.font : "no key") << ", " << c.length << " characters";
}

// With the real faces: every line fits unless it starts with a word wider than the width, and no
// line could have taken the next word.
TEST_F(DawHelp, WrappingWithTheRealFacesFillsEachLineAsFarAsItCan) {
    platform::RecordingGraphics g;
    g.setMeasurer(platform::fontMeasurer());
    const platform::Text style("km-400", 13.0f, kmui::colText);
    std::vector<std::string> paragraphs;
    for (const kmui::Root::TourStep& step : root().tourSteps()) paragraphs.push_back(step.text);
    paragraphs.push_back("Supercalifragilisticexpialidocious-and-more-of-it-without-a-blank then short words after it");
    paragraphs.push_back("a b c Supercalifragilisticexpialidocious-and-more-of-it-without-a-blank d e f");
    for (float width : {364.0f, 250.0f, 120.0f}) {
        for (const std::string& paragraph : paragraphs) {
            const Lines lines = root().wrapParagraph(g, "km-400", 13.0f, paragraph, width);
            std::string joined;
            for (const std::string& line : lines) joined += (joined.empty() ? "" : " ") + line;
            EXPECT_EQ(joined, paragraph) << "nothing lost or added";
            for (std::size_t i = 0; i < lines.size(); ++i) {
                const std::string& line = lines[i];
                const std::string firstWord = line.substr(0, line.find(' '));
                if (g.measureText(style, line) > width) {
                    EXPECT_GT(g.measureText(style, firstWord), width) << "over-long: " << line;
                }
                if (i + 1 == lines.size()) continue;
                // What the rule would have tried next: this line with the next word and its blank.
                const std::string& next = lines[i + 1];
                const std::size_t blank = next.find(' ');
                const std::string tried = line + " " + (blank == std::string::npos ? next : next.substr(0, blank + 1));
                EXPECT_GT(g.measureText(style, tried), width) << "\"" << line << "\" could take more at " << width;
            }
        }
    }
}

// The texts the frame drew in the panel: headings and paragraph lines, in order.
struct HelpLine {
    bool heading;
    Rect rect;
};
std::vector<HelpLine> helpLines(const platform::RecordingGraphics& g) {
    std::vector<HelpLine> lines;
    for (const DrawCall* call : g.callsOf(DrawCall::Kind::Text)) {
        if (call->style.fontKey == "km-600" && call->color == kmui::colTextSecondary) lines.push_back({true, call->rect});
        if (call->style.fontKey == "km-400" && call->color == kmui::colText) lines.push_back({false, call->rect});
    }
    return lines;
}

Rect panelOf(const platform::RecordingGraphics& g) {
    for (const DrawCall* call : g.callsOf(DrawCall::Kind::FillRoundRect))
        if (call->color == kmui::colPanel && call->radius == 10.0f) return call->rect;
    ADD_FAILURE() << "no panel";
    return {};
}

TEST_F(DawHelp, ThePanelIsAsTallAsItsLinesAndALowWindowCutsBetweenLines) {
    const std::vector<HelpLine> all = helpLines(helpFrame(1520.0f));
    int headings = 0;
    for (const HelpLine& line : all) headings += line.heading ? 1 : 0;
    ASSERT_EQ(headings, 4);
    ASSERT_GE(all.size(), 4u + 15u) << "every paragraph has at least one line";
    const float needed = 108.0f + 30.0f * float(headings) + 18.0f * float(all.size() - std::size_t(headings));

    // Tall enough: the panel is centred, as tall as needed, headings 30 and lines 18 apart.
    const float windowHeight = needed + 24.0f;
    const std::vector<HelpLine> shown = helpLines(helpFrame(windowHeight));
    const Rect panel = panelOf(editor().last());
    EXPECT_EQ(panel, Rect(640 - 430, windowHeight / 2 - needed / 2, 640 + 430, windowHeight / 2 + needed / 2));
    ASSERT_EQ(shown.size(), all.size());
    float y = panel.top + 70.0f;
    for (const HelpLine& line : shown) {
        if (line.heading) {
            EXPECT_EQ(line.rect, Rect(panel.left + 28, y + 12, panel.right - 28, y + 30));
            y += 30.0f;
        } else {
            EXPECT_EQ(line.rect, Rect(panel.left + 28, y, panel.right - 28, y + 18));
            y += 18.0f;
        }
    }
    EXPECT_EQ(editor().rectOfText("DAW, MIDI AND MUTE"),
              Rect(panel.left + 42, panel.top + 24, panel.right - 160, panel.top + 56));

    // Lower windows: the panel is the window less 24, and the lines stop before its bottom, whole.
    std::size_t previous = all.size();
    for (float height = needed + 23.0f; height >= 300.0f; height -= 7.0f) {
        const std::vector<HelpLine> cut = helpLines(helpFrame(height));
        const Rect low = panelOf(editor().last());
        EXPECT_EQ(low.height(), height - 24.0f);
        ASSERT_LE(cut.size(), previous) << height;
        previous = cut.size();
        for (std::size_t i = 0; i < cut.size(); ++i) {
            EXPECT_EQ(cut[i].heading, all[i].heading) << "the first lines, in order";
            EXPECT_LE(cut[i].rect.bottom, low.bottom) << height;
        }
        if (cut.size() < all.size()) {
            // The first line left out would have started below the bottom less 30.
            const float next = cut.empty() ? low.top + 70.0f : cut.back().rect.bottom;
            EXPECT_GT(next, low.bottom - 30.0f) << height;
        }
    }
    EXPECT_LT(previous, all.size()) << "a window of 300 cannot show every line";
}

TEST_F(DawHelp, OnlyCloseReactsAndItClosesTheHelp) {
    helpFrame(760.0f);
    const Rect panel = panelOf(editor().last());
    ASSERT_EQ(root().regions.size(), 1u);
    const Rect close(panel.right - 120, panel.top + 24, panel.right - 28, panel.top + 56);
    EXPECT_EQ(root().regions[0].rect, close);
    EXPECT_EQ(editor().rectOfText("Close"), close);

    editor().ui().click(panel.midX(), panel.midY());
    editor().ui().click(20.0f, 20.0f);
    EXPECT_TRUE(root().dawHelpOpen);
    editor().ui().click(close.midX(), close.midY());
    EXPECT_FALSE(root().dawHelpOpen);
    EXPECT_EQ(editor().last().findText("DAW, MIDI AND MUTE"), nullptr) << "the next frame shows the editor";
}

TEST_F(DawHelp, TheTextsAreTheFourSectionsWithTheirParagraphs) {
    helpFrame(1520.0f);
    const platform::RecordingGraphics& g = editor().last();
    for (const char* heading : {"PLAY MODES (THIS BUTTON)", "MUTE IN FL STUDIO", "THE LOOP INTO FL STUDIO'S PIANO ROLL",
                                "NOTES AND MIDI FILES"})
        EXPECT_NE(g.findText(heading), nullptr) << heading;
    std::string all;
    for (const DrawCall* call : g.callsOf(DrawCall::Kind::Text))
        if (call->style.fontKey == "km-400") all += call->text + " ";
    for (const char* piece : {"Plays with DAW: KESTO MAR plays its loop", "across the pattern - then the Channel Rack",
                              "KESTO MAR never changes FL's Piano Roll by itself.", "this menu lists every note."})
        EXPECT_NE(all.find(piece), std::string::npos) << piece;
}

}  // namespace
