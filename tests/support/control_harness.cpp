/*
 * Drives one control with mouse, key and drop input and plays its host. Input goes to the overlay
 * menu if one is open, for the calls that check it, and otherwise to the control; then settle()
 * redraws if the control is dirty. What the control asks of its host (a menu, a text entry, a drag
 * out) is kept as state until the test answers it with choose(), type() or endDragOut(), and the
 * answer goes back through the control's callbacks.
 */
#include "support/control_harness.h"

#include <utility>

namespace kmtest {

ControlHarness::ControlHarness(platform::Control& control, float width, float height)
    : control_(control),
      graphics_(width, height),
      overlay_([this](const platform::Text& style, std::string_view text) { return graphics_.measureText(style, text); }) {
    control_.setHost(this);
}

ControlHarness::~ControlHarness() { control_.setHost(nullptr); }

platform::RecordingGraphics& ControlHarness::frame() {
    graphics_.clear();
    // Cleared before drawing, so a control that marks itself dirty while it draws stays dirty for
    // the next settle().
    control_.clearDirty();
    control_.draw(graphics_);
    overlay_.draw(graphics_);
    ++framesDrawn_;
    return graphics_;
}

void ControlHarness::settle() {
    if (control_.isDirty()) frame();
}

void ControlHarness::pump() {
    dialogs_.poll();
    settle();
}

void ControlHarness::press(float x, float y, platform::MouseMod mod) {
    // An open overlay takes the press and the control hears nothing. The frame is drawn without
    // asking isDirty(), which speaks only for the control.
    if (overlay_.isOpen()) {
        overlay_.mouseDown(x, y);
        frame();
        return;
    }
    control_.onMouseDown(x, y, mod);
    settle();
}

// x and y are where the pointer was; the control gets the new place plus the step that led there.
void ControlHarness::dragBy(float x, float y, float dx, float dy, platform::MouseMod mod) {
    control_.onMouseDrag(x + dx, y + dy, dx, dy, mod);
    settle();
}

void ControlHarness::release(float x, float y, platform::MouseMod mod) {
    // Asked afresh, not remembered from the press: when a press opens an overlay menu, its release
    // goes to that menu.
    if (overlay_.isOpen()) {
        overlay_.mouseUp(x, y);
        frame();
        return;
    }
    control_.onMouseUp(x, y, mod);
    settle();
}

void ControlHarness::click(float x, float y, platform::MouseMod mod) {
    press(x, y, mod);
    release(x, y, mod);
}

void ControlHarness::doubleClick(float x, float y, platform::MouseMod mod) {
    // As a window reports it: a press and release, then the second press as a double-click.
    press(x, y, mod);
    release(x, y, mod);
    control_.onMouseDoubleClick(x, y, mod);
    settle();
    release(x, y, mod);
}

void ControlHarness::drag(float x, float y, float dx, float dy, int steps, platform::MouseMod mod) {
    press(x, y, mod);
    const int n = steps < 1 ? 1 : steps;
    float px = x, py = y;
    for (int i = 1; i <= n; ++i) {
        // Reckoned from the start point, not added up, so rounding does not pile up: dx = 10 in 4
        // steps gives offsets 2.5, 5, 7.5 and 10.
        const float nx = x + dx * float(i) / float(n);
        const float ny = y + dy * float(i) / float(n);
        dragBy(px, py, nx - px, ny - py, mod);
        px = nx;
        py = ny;
    }
    release(px, py, mod);
}

void ControlHarness::wheel(float x, float y, float notches) {
    control_.onMouseWheel(x, y, platform::MouseMod{}, notches);
    settle();
}

void ControlHarness::hover(float x, float y) {
    if (overlay_.isOpen()) {
        overlay_.mouseMove(x, y);
        frame();
        return;
    }
    control_.onMouseOver(x, y, platform::MouseMod{});
    settle();
}

void ControlHarness::leave() {
    control_.onMouseOut();
    settle();
}

bool ControlHarness::key(int vk, bool keyUp, bool shift, bool ctrl, bool alt) {
    if (!keyHandler_) return false;
    platform::KeyPress press;
    press.vk = vk;
    press.shift = shift;
    press.ctrl = ctrl;
    press.alt = alt;
    // Letter codes equal the ASCII capitals: 'Q' is 81, and without shift 81 - 65 + 97 = 113,
    // which is 'q'. Other keys, and letters with ctrl or alt held, get no text here.
    if (vk >= platform::vk::kA && vk <= platform::vk::kZ && !ctrl && !alt)
        press.utf8[0] = char(shift ? vk : vk - 'A' + 'a');
    const bool used = keyHandler_(press, keyUp);
    settle();
    return used;
}

void ControlHarness::drop(const std::vector<std::string>& paths) {
    if (paths.size() == 1)
        control_.onDrop(paths.front());
    else
        control_.onDropMultiple(paths);
    settle();
}

std::vector<std::string> ControlHarness::menuTexts() const {
    std::vector<std::string> texts;
    const platform::PopupMenu* menu = openMenu();
    if (!menu) return texts;
    for (int i = 0; i < menu->size(); ++i)
        texts.push_back(menu->item(i).separator ? std::string("-") : menu->item(i).text);
    return texts;
}

void ControlHarness::dismissMenu() {
    if (overlay_.isOpen()) {
        overlay_.dismiss();
        frame();
    }
    menu_ = nullptr;
}

bool ControlHarness::chooseInOverlay(std::initializer_list<std::string> path) {
    int level = 0;
    std::size_t depth = 0;
    for (const std::string& text : path) {
        // The hover of the round before should have opened this level; if the item has no submenu,
        // the path fails here.
        if (level >= overlay_.levels()) return false;
        const platform::PopupMenu* menu = overlay_.menuAt(level);
        int index = -1;
        for (int i = 0; i < menu->size() && index < 0; ++i)
            if (!menu->item(i).separator && menu->item(i).text == text) index = i;
        if (index < 0) return false;
        const platform::Rect r = overlay_.itemRect(level, index);
        // An all-zero rect gives no point to aim at, so the choice fails.
        if (r.allZero()) return false;
        hover(r.midX(), r.midY());
        if (++depth == path.size()) {
            if (!menu->choosable(index)) return false;
            press(r.midX(), r.midY());
            release(r.midX(), r.midY());
            return true;
        }
        ++level;
    }
    return false;
}

bool ControlHarness::choose(std::initializer_list<std::string> path) {
    if (overlayMenus_) return chooseInOverlay(path);
    platform::PopupMenu* menu = menu_;
    std::size_t depth = 0;
    for (const std::string& text : path) {
        if (!menu) return false;
        int index = -1;
        for (int i = 0; i < menu->size() && index < 0; ++i)
            if (!menu->item(i).separator && menu->item(i).text == text) index = i;
        if (index < 0) return false;
        if (++depth == path.size()) {
            if (!menu->choosable(index)) return false;
            // Cleared before the call, so a menu the control opens while handling the choice is
            // not wiped.
            menu_ = nullptr;
            // menu is the submenu that holds the item, and index counts within it.
            control_.onPopupMenuSelection(menu, index);
            settle();
            return true;
        }
        // Null for an item without a submenu, which the check at the top of the next round turns
        // into false.
        menu = menu->item(index).submenu.get();
    }
    return false;
}

void ControlHarness::chooseIndex(int index) {
    // Fetched before the two resets below, which would lose it. The index is passed on without
    // asking choosable().
    platform::PopupMenu* menu = openMenu();
    menu_ = nullptr;
    overlay_.dismiss();
    control_.onPopupMenuSelection(menu, index);
    settle();
}

bool ControlHarness::type(const std::string& text) {
    if (!entryOpen_) return false;
    // Closed before the completion, so an entry the control opens in answer stays open.
    entryOpen_ = false;
    control_.onTextEntryCompletion(text);
    settle();
    return true;
}

bool ControlHarness::answerChooser(const std::string& path) {
    if (!dialogs_.answer(path)) return false;
    pump();
    return true;
}

void ControlHarness::openPopupMenu(platform::Control&, platform::PopupMenu& menu, const platform::Rect& anchor) {
    menuAnchor_ = anchor;
    if (!overlayMenus_) {
        // Only the address is kept, so the menu must live until a choice or dismissMenu().
        menu_ = &menu;
        return;
    }
    overlay_.open(menu, anchor, graphics_.width(), graphics_.height(), [this](platform::PopupMenu* chosen, int index) {
        control_.onPopupMenuSelection(chosen, index);
        control_.setDirty();
    });
}

void ControlHarness::openTextEntry(platform::Control&, const platform::Rect& r, const platform::Text& style,
                                   const std::string& initial) {
    entryOpen_ = true;
    entryRect_ = r;
    entryStyle_ = style;
    entryInitial_ = initial;
}

bool ControlHarness::openUrl(const std::string& url) {
    openedUrls.push_back(url);
    // rfind from position 0 is a prefix test, and case counts. The URL is recorded even when
    // refused.
    return url.rfind("https://", 0) == 0 || url.rfind("http://", 0) == 0;
}

void ControlHarness::dragFileOut(platform::Control&, std::shared_ptr<const platform::FileInMaking> file,
                                 const platform::Rect&, platform::DragDone done) {
    draggedOut.push_back(file->path());
    lastDraggedFile = std::move(file);
    // When held, the drag stays open until endDragOut(); otherwise done runs before this call
    // returns.
    if (holdDragOut) heldDrag_ = std::move(done);
    else if (done) done(dragOutEnd);
}

bool ControlHarness::endDragOut(platform::DragEnd end) {
    // Emptied before done runs, so a drag begun inside the callback is held as a new one, and a
    // repeated endDragOut() with nothing held returns false.
    const platform::DragDone done = std::exchange(heldDrag_, nullptr);
    if (!done) return false;
    done(end);
    settle();
    return true;
}

}  // namespace kmtest
