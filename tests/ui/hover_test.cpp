// The tooltip and the hover look when a click or a panel changes the frame under a still pointer:
// both belong to the control the pointer is on in the frame drawn, and a control that has gone
// shows none. Each case as a person meets it, through the real frame. In the window's core, with
// the layer's own menus and text entry: no tooltip while one is open over the editor, and once it
// closes the tooltip of the control where the pointer really is.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "generator/generate.h"
#include "platform/gfx/fonts.h"
#include "platform/gfx/window_core.h"
#include "support/draw_list.h"
#include "support/files.h"
#include "support/import_fixtures.h"
#include "support/probe_root.h"
#include "support/temp_dir.h"
#include "ui/kestomar_ui.h"
#include "ui/palette.h"

namespace {

namespace fs = std::filesystem;
using platform::DrawCall;
using platform::Rect;

constexpr std::uint64_t kHoverLoopSeed = 20260215;

// The text of the tooltip box a frame draws; empty when it draws none.
std::string drawnTooltip(const platform::RecordingGraphics& g) {
    std::string tip;
    const DrawCall* box = nullptr;
    for (const DrawCall& call : g.calls()) {
        if (call.kind == DrawCall::Kind::FillRoundRect && call.color == kmui::colNoticeFill && call.radius == 5.0f)
            box = &call;
        else if (call.kind == DrawCall::Kind::Text && box != nullptr && call.rect == box->rect &&
                 call.style.fontKey == "km-500")
            tip = call.text;
    }
    return tip;
}

// Every test starts on one seeded loop, with nothing to undo, nothing playing and no tour.
class Hover : public kmtest::LoopEditorTest {
protected:
    void SetUp() override {
        kmtest::LoopEditorTest::SetUp();
        Kestomar& k = plugin();
        if (!seeded_) {
            const km::Ctx* context = nullptr;
            ASSERT_TRUE(k.CurrentCtx(&context));
            seeded_ = km::generateLoop(*context, kHoverLoopSeed, 0.0f);
        }
        k.project = *seeded_;
        k.asBuilt = k.project;
        k.ResolvePartSounds();
        k.PublishRenderState();
        k.undoStack.clear();
        k.redoStack.clear();
        k.ownPlay = false;
        root().tourStep = -1;
        ui().frame();
    }
    void TearDown() override {
        Kestomar& k = plugin();
        k.CancelImport();
        if (k.loopKitState == km::LoopKitReady) k.DiscardLoopKit();
    }

    kmui::Root& root() { return harness().root(); }
    kmtest::ControlHarness& ui() { return harness().ui(); }

    // The pointer moves onto the centre of `r` and clicks there; it then stays still.
    void clickStill(const Rect& r) {
        pointer_ = {r.midX(), r.midY()};
        ui().hover(pointer_.x, pointer_.y);
        ui().click(pointer_.x, pointer_.y);
    }
    // The frames the window draws next (it redraws while the editor asks, and then for any other
    // reason), and the tooltip of the last one. Its hover look is that of the control under the
    // pointer, or none.
    std::string tooltipNow() {
        ui().settle();
        ui().frame();
        const int hit = root().hitTest(pointer_.x, pointer_.y);
        EXPECT_EQ(root().hoverRectValid, hit >= 0) << "a hover look, but no control under the pointer";
        if (hit >= 0 && root().hoverRectValid) {
            EXPECT_EQ(root().hoverRect, root().regions[std::size_t(hit)].rect);
        }
        return drawnTooltip(harness().last());
    }
    // The tooltip of the control under the pointer in the last frame's regions.
    std::string tooltipUnderPointer() {
        const int hit = root().hitTest(pointer_.x, pointer_.y);
        return hit < 0 ? std::string() : root().regions[std::size_t(hit)].tooltip;
    }
    // The fill of the button whose label is `label` in the last frame; none when not drawn.
    std::optional<platform::Color> buttonFill(const std::string& label) {
        const DrawCall* text = harness().last().findText(label);
        if (text == nullptr) return std::nullopt;
        const DrawCall* fill = kmtest::callAt(harness().last(), DrawCall::Kind::FillRoundRect, text->rect);
        if (fill == nullptr) return std::nullopt;
        return fill->color;
    }
    // A button is drawn hovered exactly when the pointer is on it.
    void expectButtonLook(const std::string& label, bool primary = true) {
        const DrawCall* text = harness().last().findText(label);
        ASSERT_NE(text, nullptr) << label;
        const bool under = text->rect.contains(pointer_.x, pointer_.y);
        const platform::Color hovered = primary ? kmui::colAccentHover : kmui::colControlHover;
        const platform::Color idle = primary ? kmui::colAccent : kmui::colControl;
        EXPECT_EQ(buttonFill(label), under ? hovered : idle) << label;
    }
    // Clicks the control drawn as `label`, keeps still until the work it started is `done`, and
    // expects the tooltip of the control then under the pointer.
    void clickTextAndWait(const std::string& label, const std::function<bool()>& done) {
        const DrawCall* text = harness().last().findText(label);
        ASSERT_NE(text, nullptr) << label;
        clickStill(text->rect);
        ASSERT_TRUE(harness().idleUntil(done));
        EXPECT_EQ(tooltipNow(), tooltipUnderPointer());
    }
    // A folder of `kicks` kicks and a drum loop, dropped on the editor and listed by the import
    // panel.
    void listDroppedFolder(const kmtest::TempDir& dir, int kicks) {
        const fs::path drop = dir / "drop";
        fs::create_directories(drop);
        for (int i = 1; i <= kicks; ++i)
            kmtest::writeFile(drop / ("kick " + std::to_string(i) + ".wav"), kmtest::importWavBytes(std::uint64_t(i)));
        kmtest::writeFile(drop / "groove.wav", kmtest::importLoopWavBytes());
        harness().drop({drop.string()});
        ASSERT_TRUE(harness().idleUntil([this] { return plugin().importJob.state() == km::ImportState::listShown; }));
    }

    kmui::Root::Point pointer_;

private:
    inline static std::optional<km::Loop> seeded_;
};

TEST_F(Hover, AMuteBarClickedOnAFreshLoopKeepsItsOwnTooltipAndLook) {
    ASSERT_FALSE(plugin().project.tracks.empty());
    ASSERT_TRUE(plugin().undoStack.empty());
    const kmui::Root::HitRegion* mute = harness().findTooltip("Click to mute this part");
    ASSERT_NE(mute, nullptr);
    const Rect bar = mute->rect;
    clickStill(bar);
    ASSERT_FALSE(plugin().undoStack.empty()) << "Undo has become clickable";
    EXPECT_EQ(tooltipNow(), "Muted: click to hear this part");
    EXPECT_TRUE(root().isHovered(bar));
    // The hovered bar's outline.
    const Rect outline(33.0f, bar.top + 2.0f, 42.0f, bar.bottom - 2.0f);
    EXPECT_EQ(kmtest::callsAt(harness().last(), DrawCall::Kind::StrokeRoundRect, outline).size(), 1u);
}

TEST_F(Hover, FourBarsClickedShowsNoTooltipOnceItIsNoButton) {
    ASSERT_EQ(plugin().project.bars, 2) << "the seeded loop is two bars long";
    const DrawCall* four = harness().last().findText("4 bars");
    ASSERT_NE(four, nullptr);
    clickStill(four->rect);
    ASSERT_EQ(plugin().project.length_bars, 4);
    EXPECT_EQ(tooltipUnderPointer(), "") << "a chosen length is no button";
    EXPECT_EQ(tooltipNow(), "");
    EXPECT_FALSE(root().hoverRectValid);
}

TEST_F(Hover, AMixerStripsMAfterTwoUndosSaysMute) {
    Kestomar& k = plugin();
    const std::string id = k.project.tracks.front().id;
    for (int i = 0; i < 3; ++i) k.ToggleMute(id);
    k.Undo();
    k.Undo();
    ASSERT_EQ(k.undoStack.size(), 1u);
    ASSERT_EQ(k.redoStack.size(), 2u);
    root().mixerShown = true;
    ui().frame();
    const Rect m = harness().rectOfTooltip("Mute");
    clickStill(m);
    EXPECT_EQ(tooltipNow(), "Mute");
    EXPECT_TRUE(root().isHovered(m));
    root().mixerShown = false;
}

TEST_F(Hover, AfterAddingSoundsTheMainViewsControlUnderThePointerHasTheTooltipAndLook) {
    kmtest::TempDir dir("km-hover-add");
    listDroppedFolder(dir, 3);
    clickTextAndWait("Add 3 sounds", [this] {
        return plugin().importJob.state() == km::ImportState::none && !plugin().LibraryLoading();
    });
}

TEST_F(Hover, AfterARowsLoopToKitTheKitPanelsControlUnderThePointerHasTheTooltipAndLook) {
    kmtest::TempDir dir("km-hover-kit");
    listDroppedFolder(dir, 1);
    clickTextAndWait("Loop to kit", [this] { return plugin().loopKitState == km::LoopKitReady; });
}

TEST_F(Hover, TheToursNextAndThenUpdateNowAreHoveredOnlyUnderThePointer) {
    Kestomar& k = plugin();
    k.prefs.latestVersion = "99.0.0";
    k.prefs.updateDismissed = false;
    root().tourStep = 0;
    ui().frame();
    for (int step = 0; step < 20 && harness().last().findText("Next") != nullptr; ++step) {
        clickStill(harness().rectOfText("Next"));
        tooltipNow();
        if (harness().last().findText("Next") != nullptr)
            expectButtonLook("Next");
        else
            expectButtonLook("Done");
    }
    clickStill(harness().rectOfText("Done"));
    ASSERT_EQ(root().tourStep, -1);
    tooltipNow();
    expectButtonLook("Update now");
    for (const char* label : {"Later", "Skip this version", "Page"}) expectButtonLook(label, false);
    k.prefs.latestVersion.clear();
}

// The same loop in the window's core, which draws the layer's menus and text entry over the
// editor and gives them the pointer first, as the real window does. A test may list an import
// through the harness first; moveIn() then opens the editor in the core.
class HoverInWindow : public Hover {
protected:
    void TearDown() override {
        if (window_.control() != nullptr) {
            window_.detach();
            plugin().DetachEditor();
        }
        Hover::TearDown();
    }

    void moveIn() {
        harness().close();
        KestomarUI::Build(plugin(), window_);
        shown().tourStep = -1;
        draw();
    }
    kmui::Root& shown() { return static_cast<kmui::Root&>(*window_.control()); }
    // A frame, as the window paints one after each event.
    void draw() {
        g_.clear();
        window_.drawFrame(g_, seconds_);
    }
    void moveTo(float x, float y) {
        at_ = {x, y};
        window_.mouseMove(x, y, platform::MouseMod{});
        draw();
    }
    void click(float x, float y, const platform::MouseMod& mod = kmtest::ControlHarness::kLeft) {
        at_ = {x, y};
        seconds_ += 1.0;  // never a double-click with the press before
        window_.mouseDown(x, y, mod, seconds_);
        window_.mouseUp(x, y, mod);
        draw();
    }
    void pressKey(int vk) {
        platform::KeyPress key;
        key.vk = vk;
        window_.key(key, false);
        draw();
    }
    std::string tooltipDrawn() const { return drawnTooltip(g_); }
    // The tooltip of the control at the pointer in the regions of the frame drawn last.
    std::string tooltipAtPointer() {
        const int hit = shown().hitTest(at_.x, at_.y);
        return hit < 0 ? std::string() : shown().regions[std::size_t(hit)].tooltip;
    }
    // The topmost region of the frame drawn last whose tooltip `fits`.
    Rect regionWhere(const std::function<bool(const std::string&)>& fits) {
        const auto& regions = shown().regions;
        for (auto r = regions.rbegin(); r != regions.rend(); ++r)
            if (fits(r->tooltip)) return r->rect;
        ADD_FAILURE() << "no such region";
        return Rect();
    }
    Rect regionOf(const std::string& tooltip) {
        return regionWhere([&tooltip](const std::string& tip) { return tip == tooltip; });
    }

    platform::WindowCore window_{1280.0f, 760.0f, platform::fontMeasurer()};
    platform::RecordingGraphics g_;
    double seconds_ = 100.0;
    kmui::Root::Point at_;
};

TEST_F(HoverInWindow, NoTooltipIsDrawnWhileAMenuIsOpenAndEscapeLeavesTheOneWhereThePointerIs) {
    moveIn();
    const auto pump = [](const std::string& tip) {
        return tip.find("PUMP") != std::string::npos && tip.find("Right-click") != std::string::npos;
    };
    const struct {
        const char* what;
        std::function<bool(const std::string&)> opener;
        platform::MouseMod button;
    } cases[] = {
        {"library button", [](const std::string& tip) { return tip == "Add your own sounds, or pick another library folder"; },
         kmtest::ControlHarness::kLeft},
        {"Use a loop", [](const std::string& tip) { return tip.rfind("Match a loop:", 0) == 0; },
         kmtest::ControlHarness::kLeft},
        {"PUMP", pump, kmtest::ControlHarness::kRight},
        {"KEY", [](const std::string& tip) { return tip.rfind("Tune the kick", 0) == 0; },
         kmtest::ControlHarness::kLeft},
    };
    for (const auto& c : cases) {
        const Rect opener = regionWhere(c.opener);
        moveTo(opener.midX(), opener.midY());
        const std::string tip = tooltipAtPointer();
        ASSERT_EQ(tooltipDrawn(), tip) << c.what << ": the opener's own tooltip before its menu opens";
        ASSERT_FALSE(tip.empty()) << c.what;
        click(opener.midX(), opener.midY(), c.button);
        ASSERT_TRUE(window_.menu().isOpen()) << c.what;
        EXPECT_EQ(tooltipDrawn(), "") << c.what << ": drawn with the menu open";
        // The pointer onto the menu's first item and away from it: the menu has it, not the editor.
        const Rect item = window_.menu().itemRect(0, 0);
        moveTo(item.midX(), item.midY());
        EXPECT_EQ(tooltipDrawn(), "") << c.what << ": over the menu";
        moveTo(opener.midX(), opener.midY());
        EXPECT_EQ(tooltipDrawn(), "") << c.what << ": over the opener, the menu open";
        moveTo(item.midX(), item.midY());
        pressKey(platform::vk::kEscape);
        ASSERT_FALSE(window_.menu().isOpen()) << c.what;
        EXPECT_EQ(tooltipDrawn(), tooltipAtPointer()) << c.what << ": after Escape, at the pointer";
        window_.mouseLeave();
        draw();
    }
}

TEST_F(HoverInWindow, AMenuClosedByAClickElsewhereLeavesTheTooltipOfTheControlClicked) {
    moveIn();
    const Rect useLoop = regionWhere([](const std::string& tip) { return tip.rfind("Match a loop:", 0) == 0; });
    click(useLoop.midX(), useLoop.midY());
    ASSERT_TRUE(window_.menu().isOpen());
    // A step of the grid, clear of the menu.
    const Rect step = regionWhere([](const std::string& tip) { return tip == "Click to add a hit"; });
    ASSERT_FALSE(window_.menu().box(0).contains(step.midX(), step.midY()));
    click(step.midX(), step.midY());
    ASSERT_FALSE(window_.menu().isOpen());
    EXPECT_EQ(tooltipDrawn(), "Click to add a hit") << "the tooltip of the step under the pointer";
    EXPECT_EQ(tooltipDrawn(), tooltipAtPointer());
}

TEST_F(HoverInWindow, AGenreMenuClosedOnTheNextRowsTypeButtonLeavesThatButtonsTooltip) {
    kmtest::TempDir dir("km-hover-menus");
    listDroppedFolder(dir, 2);
    moveIn();
    const std::string genresTip = "Where this sound may play. A red dot: set by you";
    std::vector<Rect> genres;
    for (const kmui::Root::HitRegion& region : shown().regions)
        if (region.tooltip == genresTip) genres.push_back(region.rect);
    ASSERT_GE(genres.size(), 2u);
    std::sort(genres.begin(), genres.end(), [](const Rect& a, const Rect& b) { return a.top < b.top; });
    moveTo(genres[0].midX(), genres[0].midY());
    ASSERT_EQ(tooltipDrawn(), genresTip);
    click(genres[0].midX(), genres[0].midY());
    ASSERT_TRUE(window_.menu().isOpen());
    // The next row's type button lies left of its genre button.
    const float typeX = genres[1].left - 100.0f, typeY = genres[1].midY();
    ASSERT_FALSE(window_.menu().box(0).contains(typeX, typeY));
    click(typeX, typeY);
    ASSERT_FALSE(window_.menu().isOpen());
    EXPECT_EQ(tooltipAtPointer(), "") << "a type button has no tooltip";
    EXPECT_EQ(tooltipDrawn(), "") << "the genre button's tooltip stayed";
}

TEST_F(HoverInWindow, NoTooltipIsDrawnWhileTheTextEntryIsOpen) {
    moveIn();
    const Rect tempo = regionOf("Drag up or down to change the tempo, double-click to type it");
    const Rect mute = regionOf("Click to mute this part");
    seconds_ += 1.0;
    window_.mouseDown(tempo.midX(), tempo.midY(), kmtest::ControlHarness::kLeft, seconds_);
    window_.mouseUp(tempo.midX(), tempo.midY(), kmtest::ControlHarness::kLeft);
    window_.mouseDown(tempo.midX(), tempo.midY(), kmtest::ControlHarness::kLeft, seconds_ + 0.1);
    window_.mouseUp(tempo.midX(), tempo.midY(), kmtest::ControlHarness::kLeft);
    draw();
    ASSERT_TRUE(window_.entry().isOpen());
    EXPECT_EQ(tooltipDrawn(), "") << "over the entry";
    moveTo(mute.midX(), mute.midY());
    EXPECT_EQ(tooltipDrawn(), "") << "over a mute bar, the entry open";
    pressKey(platform::vk::kEscape);
    ASSERT_FALSE(window_.entry().isOpen());
    EXPECT_EQ(tooltipDrawn(), "Click to mute this part");
}

}  // namespace
