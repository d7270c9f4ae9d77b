// The window's input rules without a window system: double-clicks from two presses, drags with
// their deltas, overlays that take input first, the text entry's keys and paste, drops, and the
// message box's answers.
#include <gtest/gtest.h>

#include "platform/gfx/message_box.h"
#include "platform/gfx/recording_graphics.h"
#include "platform/gfx/window_core.h"
#include "support/probe_control.h"

namespace {

using platform::MouseMod;
using platform::WindowCore;

// The first flag marks the left button and the second the right; the other three stay false in
// both constants.
constexpr MouseMod kLeftButton{true, false, false, false, false};
constexpr MouseMod kRightButton{false, true, false, false, false};

// A window whose clipboard is a plain string. requestPaste answers at once by calling paste, all
// inside the key() call that asked, so a test can read the entry's text straight after Ctrl+V. The
// counter shows how often the core asked.
class PasteWindow : public WindowCore {
public:
    PasteWindow() : WindowCore(1280, 760, platform::RecordingGraphics::fixedAdvance()) {}
    std::string clipboard;
    int pasteRequests = 0;

protected:
    void requestPaste() override {
        ++pasteRequests;
        paste(clipboard);
    }
};

// The window owns the control once it is attached; probe is a borrowed pointer into it, for
// reading the log, and must not be used after the window is gone.
struct CoreFixture {
    PasteWindow window;
    kmtest::ProbeControl* probe = nullptr;
    CoreFixture() {
        auto control = std::make_unique<kmtest::ProbeControl>();
        // The raw pointer has to be taken before the move, which leaves control empty.
        probe = control.get();
        window.attach(std::move(control));
        probe->installKeyHandler();
    }
    // Only the press carries a time, so the gap that decides a double-click runs from press to
    // press, whatever the release does.
    void click(float x, float y, double t, MouseMod mod = kLeftButton) {
        window.mouseDown(x, y, mod, t);
        window.mouseUp(x, y, mod);
    }
    // Sends one byte per key press, so the text must be ASCII: a longer UTF-8 character would
    // arrive in pieces. The result is true only if the window used every key.
    bool type(const char* text) {
        bool used = true;
        for (const char* c = text; *c; ++c) {
            // key() stands before used in the condition, so a refused character doesn't keep the
            // later ones from being sent.
            platform::KeyPress key;
            key.utf8[0] = *c;
            used = window.key(key, false) && used;
        }
        return used;
    }
    // Sends a key code without setting any text, and returns whether the window used the key.
    bool press(int vk, bool ctrl = false) {
        platform::KeyPress key;
        key.vk = vk;
        key.ctrl = ctrl;
        return window.key(key, false);
    }
};

TEST(WindowCore, TwoQuickPressesInOnePlaceMakeADoubleClick) {
    // The second press is measured from the first at x = 100, 1.0 s. A gap of 0.39 s and 3 units
    // still doubles, while 0.5 s or 10 units doesn't, so the limits lie somewhere between; the
    // last row shows that both presses need the same button.
    const struct {
        float x2;
        double t2;
        bool rightSecond;
        bool doubled;
        const char* what;
    } cases[] = {{100, 1.30, false, true, "close in time and place"},
                 {103, 1.39, false, true, "3 units away"},
                 {110, 1.30, false, false, "10 units away"},
                 {100, 1.50, false, false, "0.5 s later"},
                 {100, 1.30, true, false, "another button"}};
    for (const auto& c : cases) {
        CoreFixture f;
        f.click(100, 100, 1.0);
        f.click(c.x2, 100, c.t2, c.rightSecond ? kRightButton : kLeftButton);
        EXPECT_EQ(f.probe->lines("double").size(), c.doubled ? 1u : 0u) << c.what;
        // A double-click opens the probe's text entry, so it is cancelled before the fixture goes.
        if (f.window.entry().isOpen()) f.press(platform::vk::kEscape);
    }
    CoreFixture f;
    f.click(100, 100, 1.0);
    f.click(100, 100, 1.1);
    f.click(100, 100, 1.2);  // a third press is a press again
    // The first press logs "down", the second logs "double" in its place, and the third goes to
    // the entry. Both counts therefore stay at one.
    EXPECT_EQ(f.probe->lines("double").size(), 1u);
    EXPECT_EQ(f.probe->lines("down").size(), 1u) << "the entry opened by the double-click took the third press";
}

TEST(WindowCore, MovesWithAButtonHeldAreDragsWithTheirDeltas) {
    CoreFixture f;
    f.window.mouseMove(10, 10, MouseMod{});
    f.window.mouseDown(10, 10, kLeftButton, 1.0);
    f.window.mouseMove(14, 7, kLeftButton);
    f.window.mouseMove(20, 7, kLeftButton);
    f.window.mouseUp(20, 7, kLeftButton);
    f.window.mouseMove(25, 7, MouseMod{});
    // Each delta is taken from the move or press before it, not from where the drag began: 14 - 10
    // = 4 and 7 - 10 = -3, then 20 - 14 = 6 and 7 - 7 = 0.
    EXPECT_EQ(f.probe->lines("drag"), (std::vector<std::string>{"drag 14 7 4 -3", "drag 20 7 6 0"}));
    // The moves before the press and after the release have no button held, so these two are
    // hovers and the two between are not.
    EXPECT_EQ(f.probe->hovers, 2);
    f.window.mouseLeave();
    EXPECT_EQ(f.probe->lines("out").size(), 1u);
}

TEST(WindowCore, AnOpenMenuTakesTheMouseAndKeysFirst) {
    CoreFixture f;
    f.click(300, 300, 1.0, kRightButton);
    ASSERT_TRUE(f.window.menu().isOpen());
    // The wheel turns at (10, 10), far from the right click at (300, 300), and still the open menu
    // keeps it from the control.
    f.window.wheel(10, 10, MouseMod{}, 1.0f);
    EXPECT_TRUE(f.press(platform::vk::kDown)) << "keys go to the menu";
    EXPECT_TRUE(f.probe->lines("wheel").empty());
    EXPECT_TRUE(f.probe->lines("key").empty());
    const platform::Rect family = f.window.menu().itemRect(0, 0);
    f.window.mouseMove(family.midX(), family.midY(), MouseMod{});
    // The submenu's rectangle is asked for only after the pointer has moved onto its parent item.
    // The first argument is the menu level and the second the item, both counted from 0.
    const platform::Rect techno = f.window.menu().itemRect(1, 1);
    f.window.mouseMove(techno.midX(), techno.midY(), MouseMod{});
    f.click(techno.midX(), techno.midY(), 2.0);
    EXPECT_EQ(f.probe->lines("menu"), (std::vector<std::string>{"menu family 1"}));
    // The one "down" is the right press that opened the menu.
    EXPECT_EQ(f.probe->lines("down").size(), 1u) << "the menu's click never reached the control";
    platform::RecordingGraphics g;
    f.window.drawFrame(g, 2.0);
    EXPECT_EQ(g.findText("Techno"), nullptr) << "closed";
}

TEST(WindowCore, TheTextEntryCompletesOnEnterOrAClickElsewhereAndCancelsOnEscape) {
    CoreFixture f;
    f.click(100, 100, 1.0);
    f.click(100, 100, 1.1);
    ASSERT_TRUE(f.window.entry().isOpen());
    EXPECT_EQ(f.window.entry().text(), "120");
    f.type("128 bpm");  // replaces the selected initial text
    // Backspace takes the "m", which leaves "128 bp" for Enter to hand over.
    f.press(platform::vk::kBack);
    f.press(platform::vk::kReturn);
    EXPECT_EQ(f.probe->lines("typed"), (std::vector<std::string>{"typed 128 bp"}));

    f.click(200, 200, 3.0);
    f.click(200, 200, 3.1);
    f.type("99");
    // Escape drops the "99": it is missing from the full list of typed texts checked further down.
    f.press(platform::vk::kEscape);
    EXPECT_FALSE(f.window.entry().isOpen());

    f.click(300, 300, 5.0);
    f.click(300, 300, 5.1);
    f.type("77");
    // Counted after the double-click that opened the entry, so that the click outside can be shown
    // to add nothing.
    const std::size_t downs = f.probe->lines("down").size();
    f.click(900, 50, 6.0);  // elsewhere: completes as Enter does, and the press goes no further
    EXPECT_FALSE(f.window.entry().isOpen());
    EXPECT_EQ(f.probe->lines("typed"), (std::vector<std::string>{"typed 128 bp", "typed 77"}));
    EXPECT_EQ(f.probe->log.back(), "typed 77") << "neither the press nor its release reached the control";
    EXPECT_EQ(f.probe->lines("down").size(), downs);
    f.click(900, 50, 7.0);  // with the entry closed, a press is a press again
    EXPECT_EQ(f.probe->log.back(), "up 900 50");
}

TEST(WindowCore, CtrlVPastesTheClipboardsFirstLine) {
    CoreFixture f;
    f.window.clipboard = "  140.5\nsecond line";
    f.click(100, 100, 1.0);
    f.click(100, 100, 1.1);
    // The entry opens with "120" selected. End drops the selection and puts the caret behind it,
    // so the paste is appended instead of replacing the text.
    f.press(platform::vk::kEnd);
    f.press(platform::vk::kV, true);
    EXPECT_EQ(f.window.pasteRequests, 1);
    // The paste stops at the line break but keeps the two leading spaces.
    EXPECT_EQ(f.window.entry().text(), "120  140.5");
    f.press(platform::vk::kA, true);
    f.window.clipboard = "\xce\xbb\xff";  // invalid bytes become U+FFFD
    f.press(platform::vk::kV, true);
    // After the paste the caret stands behind U+FFFD. Left steps over its three bytes as one
    // character, so Backspace meets the lambda and EF BF BD alone remains.
    f.press(platform::vk::kLeft);
    f.press(platform::vk::kBack);  // removes the two-byte lambda whole
    f.press(platform::vk::kReturn);
    EXPECT_EQ(f.probe->lines("typed"), (std::vector<std::string>{"typed \xEF\xBF\xBD"}));
}

TEST(WindowCore, APasteCutToFitTheEntrySaysSo) {
    // The limit counts bytes, not characters, which is why a two-byte character can straddle it.
    const std::size_t most = platform::TextEntryOverlay::kMaxBytes;
    CoreFixture f;
    f.click(100, 100, 1.0);
    f.click(100, 100, 1.1);  // the initial text is selected whole: the paste replaces it
    f.window.clipboard = std::string(most - 1, '1') + "\xce\xbb" + "tail";  // the lambda would end past the last byte
    f.press(platform::vk::kV, true);
    // The lambda would need bytes most and most + 1. It is left out whole, and the "tail" behind
    // it isn't pulled forward into the free byte.
    EXPECT_EQ(f.window.entry().text(), std::string(most - 1, '1')) << "cut by whole characters";
    // The notice has to say that text was cut and name the limit in bytes.
    EXPECT_NE(f.window.notice().find("cut"), std::string::npos) << f.window.notice();
    EXPECT_NE(f.window.notice().find(std::to_string(most)), std::string::npos) << f.window.notice();
    platform::RecordingGraphics g;
    f.window.drawFrame(g, 1.2);
    EXPECT_NE(g.findText(f.window.notice()), nullptr);
    f.press(platform::vk::kV, true);  // the one byte left takes a "1"; the rest is cut again
    EXPECT_EQ(f.window.entry().text(), std::string(most, '1'));

    CoreFixture fits;
    fits.window.clipboard = std::string(most - 3, '2');
    fits.click(100, 100, 1.0);
    fits.click(100, 100, 1.1);
    fits.press(platform::vk::kEnd);
    // Three bytes of "120" and most - 3 pasted ones make exactly most, so nothing is cut and no
    // notice appears.
    fits.press(platform::vk::kV, true);  // "120" and the paste: exactly full
    EXPECT_EQ(fits.window.entry().text().size(), most);
    EXPECT_EQ(fits.window.notice(), "");
}

TEST(WindowCore, KeysGoToTheHandlerWhichMayDeclineThem) {
    CoreFixture f;
    EXPECT_TRUE(f.press(platform::vk::kZ));
    EXPECT_FALSE(f.press(platform::vk::kQ)) << "declined: the window passes it on";
    f.probe->useKeys = false;
    // The same Z was used a moment ago, so the answer comes from the handler and not from a fixed
    // list in the window.
    EXPECT_FALSE(f.press(platform::vk::kZ));
}

TEST(WindowCore, DropsReachTheControlAsOneOrMany) {
    CoreFixture f;
    f.window.drop({"/tmp/a b.wav"});
    f.window.drop({"/tmp/1.wav", "/tmp/2.wav"});
    // An empty drop leaves no line in the log, neither as one file nor as many.
    f.window.drop({});
    EXPECT_EQ(f.probe->lines("drop"), (std::vector<std::string>{"drop /tmp/a b.wav", "drops 2 /tmp/1.wav"}));
}

TEST(WindowCore, FramesDrawTheControlThenTheOverlaysAndANotice) {
    CoreFixture f;
    platform::RecordingGraphics g;
    EXPECT_TRUE(f.window.needsFrame());
    f.window.drawFrame(g, 1.0);
    // Drawing settles the request for a frame; the notice then raises it again.
    EXPECT_FALSE(f.window.needsFrame());
    f.window.showNotice("Not opened: x", 1.0);
    EXPECT_TRUE(f.window.needsFrame());
    // Cleared before each frame, so that findText sees the text of the latest one alone.
    g.clear();
    f.window.drawFrame(g, 1.0);
    EXPECT_NE(g.findText("Not opened: x"), nullptr);
    // The notice was shown at 1.0, so this is the exact moment its time is up, and idle already
    // ends it there.
    f.window.idle(1.0 + WindowCore::kNoticeSeconds);
    g.clear();
    f.window.drawFrame(g, 8.0);
    EXPECT_EQ(g.findText("Not opened: x"), nullptr);
}

TEST(MessageBoxView, AnswersByMouseEnterAndEscape) {
    using platform::MessageBoxView;
    // Enter gives the agreeing answer. Escape gives No where there is one, and Ok in a box that
    // has no other button. Rows that answer by click leave vk at 0, and clickButton is an index
    // into buttonRects.
    const struct {
        MessageBoxView::Buttons buttons;
        int vk;
        int clickButton;  // -1: answer by key
        MessageBoxView::Answer answer;
    } cases[] = {
        {MessageBoxView::Buttons::Ok, platform::vk::kReturn, -1, MessageBoxView::Answer::Ok},
        {MessageBoxView::Buttons::Ok, platform::vk::kEscape, -1, MessageBoxView::Answer::Ok},
        {MessageBoxView::Buttons::YesNo, platform::vk::kReturn, -1, MessageBoxView::Answer::Yes},
        {MessageBoxView::Buttons::YesNo, platform::vk::kEscape, -1, MessageBoxView::Answer::No},
        {MessageBoxView::Buttons::YesNo, 0, 0, MessageBoxView::Answer::Yes},
        {MessageBoxView::Buttons::YesNo, 0, 1, MessageBoxView::Answer::No},
        {MessageBoxView::Buttons::Ok, 0, 0, MessageBoxView::Answer::Ok},
    };
    for (const auto& c : cases) {
        MessageBoxView box("Screenshot saved to:\n/tmp/a.png\n\nOpen it?", c.buttons);
        if (c.clickButton < 0) {
            platform::KeyPress key;
            key.vk = c.vk;
            EXPECT_TRUE(box.key(key, false));
        } else {
            const platform::Rect r = box.buttonRects().at(std::size_t(c.clickButton));
            box.onMouseDown(r.midX(), r.midY(), kLeftButton);
            EXPECT_EQ(box.answer(), MessageBoxView::Answer::None) << "not before the release";
            box.onMouseUp(r.midX(), r.midY(), kLeftButton);
        }
        EXPECT_EQ(box.answer(), c.answer);
    }
    MessageBoxView box("x", MessageBoxView::Buttons::YesNo);
    const platform::Rect yes = box.buttonRects()[0];
    box.onMouseDown(yes.midX(), yes.midY(), kLeftButton);
    // A press on Yes counts only if the release is on it too; here it comes 300 units away on both
    // axes.
    box.onMouseUp(yes.midX() + 300, yes.midY() - 300, kLeftButton);
    EXPECT_EQ(box.answer(), MessageBoxView::Answer::None) << "released off the button";
    platform::RecordingGraphics g;
    box.draw(g);
    EXPECT_NE(g.findText("Yes"), nullptr);
    EXPECT_NE(g.findText("No"), nullptr);
    EXPECT_NE(g.findText("x"), nullptr);
}

}  // namespace
