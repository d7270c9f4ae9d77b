// The test harness speaks to a control as a window would: menus, text entry, choosers, keys.
#include <gtest/gtest.h>

#include "platform/gfx/control.h"
#include "support/control_harness.h"

namespace {

using platform::Rect;

// Checks that the test harness drives a control the way a window does, with a probe control that
// asks its host for a menu or a text entry and records what comes back. A right click on the probe
// opens its menu and a left click opens an entry; the host's answers arrive through the two
// callbacks and stay in public fields for the tests to read. Menu choices run both scripted and
// through the real overlay. The last test leaves the probe idle and follows a file chooser from
// request to answer.
class ProbeControl : public platform::Control {
public:
    ProbeControl() : platform::Control(Rect(0, 0, 1280, 760)) {
        menu.addItem("First");
        platform::PopupMenu& sub = menu.addSubmenu("More");
        sub.addItem("Inner");
        // The two flags are checked and enabled, so this item is visible but cannot be chosen.
        sub.addItem("Off", false, false);
    }
    void draw(platform::Graphics& g) override { g.fillRect(platform::Color::rgb(0x0b0b0d), bounds()); }
    void onMouseDown(float, float, const platform::MouseMod& mod) override {
        if (mod.right) host()->openPopupMenu(*this, menu, Rect(10, 10, 50, 30));
        else host()->openTextEntry(*this, Rect(1, 2, 3, 4), platform::Text(), "124");
        setDirty();
    }
    void onPopupMenuSelection(platform::PopupMenu* chosen, int index) override {
        chosenMenu = chosen;
        chosenIndex = index;
    }
    void onTextEntryCompletion(const std::string& text) override { typed = text; }

    platform::PopupMenu menu;
    platform::PopupMenu* chosenMenu = nullptr;
    // Neither an item index nor the usual -1 for none, so a test can tell that the callback never
    // ran.
    int chosenIndex = -2;
    std::string typed;
};

TEST(ControlHarness, AMenuChoiceNamesItsSubmenuAndIndex) {
  // Both routes must give the same results, otherwise tests that use the scripted menu would say
  // little about the real one.
  for (const bool throughOverlay : {false, true}) {
    SCOPED_TRACE(throughOverlay ? "through the real overlay" : "scripted");
    ProbeControl probe;
    kmtest::ControlHarness harness(probe);
    if (throughOverlay) harness.useMenuOverlay();
    harness.rightClick(20, 20);
    ASSERT_TRUE(harness.menuOpen());
    // Only the top level is listed; "Inner" and "Off" belong to the submenu.
    EXPECT_EQ(harness.menuTexts(), (std::vector<std::string>{"First", "More"}));
    EXPECT_FALSE(harness.choose({"More", "Off"}));  // disabled: the menu stays open
    EXPECT_FALSE(harness.choose("More"));           // a submenu opener is not a choice
    ASSERT_TRUE(harness.choose({"More", "Inner"}));
    EXPECT_FALSE(harness.menuOpen());
    // The callback gets the submenu that holds the item, not the menu that was opened, and the
    // index counts within that submenu: "Inner" is its item 0.
    EXPECT_EQ(probe.chosenMenu, probe.menu.item(1).submenu.get());
    EXPECT_EQ(probe.chosenIndex, 0);
  }
}

TEST(ControlHarness, TheOverlayMenuIsDrawnInFramesAndAClickElsewhereDismissesIt) {
    ProbeControl probe;
    kmtest::ControlHarness harness(probe);
    harness.useMenuOverlay();
    harness.rightClick(20, 20);
    const platform::DrawCall* first = harness.frame().findText("First");
    ASSERT_NE(first, nullptr);
    EXPECT_GE(first->rect.top, 30.0f) << "below its anchor";
    // Far from the menu but inside the probe's 1280 x 760 bounds. If the click were passed on, the
    // probe would take it as a left press and open a text entry.
    harness.click(900, 700);
    EXPECT_FALSE(harness.menuOpen());
    EXPECT_EQ(probe.chosenIndex, -2) << "dismissing reports nothing";
    EXPECT_FALSE(harness.entryOpen()) << "the click that dismissed went no further";
}

TEST(ControlHarness, TypingCompletesTheOpenEntryOnce) {
    ProbeControl probe;
    kmtest::ControlHarness harness(probe);
    harness.click(5, 5);
    ASSERT_TRUE(harness.entryOpen());
    EXPECT_EQ(harness.entryInitial(), "124");
    EXPECT_TRUE(harness.type("128 bpm"));
    EXPECT_EQ(probe.typed, "128 bpm");
    // The first text closed the entry, so there is nothing left to type into.
    EXPECT_FALSE(harness.type("again"));
}

TEST(ControlHarness, AChooserAnswersAtTheNextPollAndRefusesASecondRequest) {
    ProbeControl probe;
    kmtest::ControlHarness harness(probe);
    std::string got = "unset";
    platform::Dialogs::Request request;
    request.kind = platform::Dialogs::Kind::Folder;
    ASSERT_TRUE(harness.dialogs().choose(request, [&](const platform::FileChoice& c) { got = c.path; }));
    // The first request is still waiting, so this one is turned down; its callback would set
    // "second" if it were ever kept.
    EXPECT_FALSE(harness.dialogs().choose(request, [&](const platform::FileChoice&) { got = "second"; }));
    ASSERT_TRUE(harness.chooser().answer("/tmp/a b/c"));
    // Answering only stores the result. The callback runs in pump, so code that asks for a file
    // must not expect the path before the next poll.
    EXPECT_EQ(got, "unset");
    harness.pump();
    EXPECT_EQ(got, "/tmp/a b/c");
    EXPECT_EQ(harness.chooser().refused, 1);
}

}  // namespace
