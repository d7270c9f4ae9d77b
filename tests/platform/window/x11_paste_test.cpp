// Ctrl+V in the real window's text entry against a clipboard owner of the test's own, served on
// the test's thread between rounds of the window's events: a text sent whole, a long text sent
// in steps as GTK sends it (taken whole by the protocol, cut at a whole character to what the
// entry holds, and said so), and an answer that is no text (refused with a notice, never put
// into the entry as bytes).
#include <gtest/gtest.h>

#include "platform/gfx/text_entry_overlay.h"
#include "platform/window/x11_window.h"
#include "support/clipboard_peer.h"
#include "support/probe_window.h"
#include "support/xvfb_display.h"

namespace {

using kmtest::ClipboardOwner;
using platform::TextEntryOverlay;

std::string repeated(const std::string& piece, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) out += piece;
    return out;
}

TEST(X11Paste, TextComesWholeOrInStepsAndAnythingElseIsRefused) {
    std::string why;
    ASSERT_FALSE(kmtest::xvfbDisplay(&why).empty()) << why;
    // The first line of each is what the entry takes; after it, enough to need steps.
    const std::string tail = "\n" + repeated("0123456789", 40000);
    const std::string umlauts = "a" + repeated("\xc3\xa4", 3000);  // 6001 bytes: the limit falls inside an ä
    const struct {
        const char* what;
        std::string clipboard;
        ClipboardOwner::Answer answer;
        std::size_t step;
        std::string entry;   // the entry's text afterwards
        std::string notice;  // a part of the notice shown, empty: none
    } cases[] = {
        {"whole", "Kick 01\nsecond line", ClipboardOwner::Answer::Whole, 0, "Kick 01", ""},
        {"in steps", "Hat Open 2" + tail, ClipboardOwner::Answer::InSteps, 65536, "Hat Open 2", ""},
        // Parts of an odd size split the two bytes of an ä between them.
        {"in steps, longer than the entry holds", umlauts + tail, ClipboardOwner::Answer::InSteps, 4097,
         umlauts.substr(0, TextEntryOverlay::kMaxBytes - 1), "cut"},
        {"no text", "\x89PNG\r\n\x1a\n", ClipboardOwner::Answer::NotText, 0, "120", "Not pasted"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        const kmtest::ProbeWindow opened = kmtest::ProbeWindow::open(platform::WindowSpec{}, error);
        ASSERT_TRUE(opened.window) << error;
        platform::X11Window* window = opened.window.get();
        // The probe's entry opens on a double-click, holding "120".
        const platform::MouseMod left{true, false, false, false, false};
        for (int i = 0; i < 2; ++i) {
            window->mouseDown(300, 300, left, 1.0 + 0.1 * i);
            window->mouseUp(300, 300, left);
        }
        ASSERT_TRUE(window->entry().isOpen());
        ClipboardOwner owner(c.clipboard, c.answer, c.step);
        platform::KeyPress paste;
        paste.vk = platform::vk::kV;
        paste.ctrl = true;
        ASSERT_TRUE(window->key(paste, false));
        // Until the owner has given all and the window has taken it.
        kmtest::pumpUntil(*window, [&] {
            owner.serve();
            return owner.finished() && (window->entry().text() != "120" || !window->notice().empty());
        });
        EXPECT_TRUE(owner.finished()) << "the owner's last part was never asked for";
        EXPECT_EQ(window->entry().text(), c.entry);
        if (c.notice.empty()) {
            EXPECT_EQ(window->notice(), "");
        } else {
            EXPECT_NE(window->notice().find(c.notice), std::string::npos) << window->notice();
        }
        if (c.answer == ClipboardOwner::Answer::InSteps) {
            EXPECT_EQ(owner.parts(), int((c.clipboard.size() + c.step - 1) / c.step) + 1) << "every part, then the empty one";
        }
    }
}

}  // namespace
