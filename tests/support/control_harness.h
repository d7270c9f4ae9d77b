// A window without a window, for tests: one control attached to a host that records what the
// control asks of it (menus, a text entry, choosers, web pages, drags out, a key handler), drawn
// into a recording back end, and driven by scripted mouse, wheel, keys, menu choices, typing,
// chooser answers and drops. Like a real window, it draws a new frame after any event that left
// the control dirty, so the next event meets the regions of an up-to-date frame.
#pragma once

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/control.h"
#include "platform/gfx/menu_overlay.h"
#include "platform/gfx/recording_graphics.h"
#include "support/scripted_dialogs.h"

namespace kmtest {

class ControlHarness : public platform::ControlHost {
public:
    static constexpr platform::MouseMod kLeft{true, false, false, false, false};
    static constexpr platform::MouseMod kRight{false, true, false, false, false};
    static constexpr platform::MouseMod kShiftLeft{true, false, true, false, false};

    explicit ControlHarness(platform::Control& control, float width = 1280.0f, float height = 760.0f);
    ~ControlHarness() override;

    // ---- Frames -------------------------------------------------------------------------------
    // Draws a frame now, whether or not the control is dirty, and returns it.
    platform::RecordingGraphics& frame();
    // The last frame drawn.
    platform::RecordingGraphics& last() { return graphics_; }
    int framesDrawn() const { return framesDrawn_; }
    // Draws a frame when the control is dirty (as the window's next paint would).
    void settle();
    // Runs due chooser answers, then settles.
    void pump();

    // ---- Mouse, in editor coordinates ---------------------------------------------------------
    void press(float x, float y, platform::MouseMod mod = kLeft);
    // One drag event: the mouse moved by (dx, dy) to (x + dx, y + dy) from (x, y).
    void dragBy(float x, float y, float dx, float dy, platform::MouseMod mod = kLeft);
    void release(float x, float y, platform::MouseMod mod = kLeft);
    void click(float x, float y, platform::MouseMod mod = kLeft);
    void rightClick(float x, float y) { click(x, y, kRight); }
    void doubleClick(float x, float y, platform::MouseMod mod = kLeft);
    // Press at (x, y), `steps` equal drag events that add up to (dx, dy), release at the end.
    void drag(float x, float y, float dx, float dy, int steps = 4, platform::MouseMod mod = kLeft);
    void wheel(float x, float y, float notches);
    void hover(float x, float y);
    void leave();

    // ---- Keys ---------------------------------------------------------------------------------
    // Sends a key to the installed key handler; what it returned (false without a handler).
    bool key(int vk, bool keyUp = false, bool shift = false, bool ctrl = false, bool alt = false);
    bool hasKeyHandler() const { return bool(keyHandler_); }

    // ---- Drops --------------------------------------------------------------------------------
    void drop(const std::vector<std::string>& paths);

    // ---- Menus --------------------------------------------------------------------------------
    // From now on menus open in the layer's real overlay, as in the window: drawn over the
    // control in every frame, taking presses, releases and hovers first; choose() then clicks
    // its items where they are drawn.
    void useMenuOverlay() { overlayMenus_ = true; }
    const platform::MenuOverlay& menuOverlay() const { return overlay_; }
    bool menuOpen() const { return overlayMenus_ ? overlay_.isOpen() : menu_ != nullptr; }
    platform::PopupMenu* openMenu() const {
        return overlayMenus_ ? (overlay_.isOpen() ? overlay_.menuAt(0) : nullptr) : menu_;
    }
    const platform::Rect& menuAnchor() const { return menuAnchor_; }
    // The texts of the open menu's items (separators as "-").
    std::vector<std::string> menuTexts() const;
    // Chooses the item reached through the open menu by these item texts (submenu texts first),
    // as a click on it would: the menu closes and the control gets the (sub)menu and index.
    // False, and the menu stays open, when no such choosable item exists.
    bool choose(std::initializer_list<std::string> path);
    bool choose(const std::string& text) { return choose({text}); }
    // Chooses item `index` of the open (top) menu, choosable or not, as the layer would report it.
    void chooseIndex(int index);
    // Closes the menu as a click elsewhere would: nothing is reported.
    void dismissMenu();

    // ---- Text entry ---------------------------------------------------------------------------
    bool entryOpen() const { return entryOpen_; }
    const platform::Rect& entryRect() const { return entryRect_; }
    const std::string& entryInitial() const { return entryInitial_; }
    const platform::Text& entryStyle() const { return entryStyle_; }
    // Types `text` into the open entry and presses Enter. False when none is open.
    bool type(const std::string& text);
    void cancelEntry() { entryOpen_ = false; }

    // ---- Choosers, pages, drags out -----------------------------------------------------------
    ScriptedDialogs& chooser() { return dialogs_; }
    // Answers the open chooser and runs its completion (cancel with an empty path).
    bool answerChooser(const std::string& path);
    std::vector<std::string> openedUrls;
    std::vector<std::string> draggedOut;
    std::shared_ptr<const platform::FileInMaking> lastDraggedFile;
    // How a drag out ends: at once as given; or, while held, only when the test says.
    platform::DragEnd dragOutEnd = platform::DragEnd::Taken;
    bool holdDragOut = false;
    // Ends the drag out that is held; false when none is.
    bool endDragOut(platform::DragEnd end);

    // ---- ControlHost --------------------------------------------------------------------------
    void openPopupMenu(platform::Control& control, platform::PopupMenu& menu, const platform::Rect& anchor) override;
    void openTextEntry(platform::Control& control, const platform::Rect& r, const platform::Text& style,
                       const std::string& initial) override;
    platform::Dialogs& dialogs() override { return dialogs_; }
    bool openUrl(const std::string& url) override;
    void dragFileOut(platform::Control& control, std::shared_ptr<const platform::FileInMaking> file,
                     const platform::Rect& from, platform::DragDone done) override;
    void setKeyHandler(platform::KeyHandler handler) override { keyHandler_ = std::move(handler); }

    platform::Control& control() { return control_; }

private:
    platform::Control& control_;
    platform::RecordingGraphics graphics_;
    int framesDrawn_ = 0;
    bool chooseInOverlay(std::initializer_list<std::string> path);

    platform::PopupMenu* menu_ = nullptr;
    bool overlayMenus_ = false;
    platform::MenuOverlay overlay_;
    platform::Rect menuAnchor_;
    bool entryOpen_ = false;
    platform::Rect entryRect_;
    platform::Text entryStyle_;
    std::string entryInitial_;
    ScriptedDialogs dialogs_;
    platform::KeyHandler keyHandler_;
    platform::DragDone heldDrag_;
};

}  // namespace kmtest
