/*
 * Routes window input to the popup menu, the text entry or the attached control, and composes the
 * frame from all three plus a notice bar. An open menu is asked first, then the entry, then the
 * control. pressTaken_ keeps the rest of a press with the overlay that took it. hovering_ and
 * pointerStale_ record what the control has been told about the pointer, and followPointer catches
 * up on that at each frame. overlayChanged_ asks for a frame when something other than the control
 * has changed.
 */
#include "platform/gfx/window_core.h"

#include <cmath>
#include <utility>

#include "platform/gfx/open_url.h"

namespace platform {

namespace {

const Text kNoticeStyle("", 12.0f, Color::rgb(0xededef), Align::Center, VAlign::Middle);
const Text kPromptStyle("", 13.0f, Color::rgb(0xededef), Align::Near, VAlign::Middle);

}  // namespace

WindowCore::WindowCore(float width, float height, MenuOverlay::Measure measure)
    : width_(width),
      height_(height),
      menu_(measure),
      entry_(measure, [this] { requestPaste(); }),
      dialogs_(std::make_unique<ProcessDialogs>()) {
    dialogs_->setFallback(
        [this](const Dialogs::Request& request, Dialogs::Done done) {
            openFallbackEntry(request, std::move(done));
            return true;
        });
}

// Detaching here lets the control hear of the lost host while the other members still exist.
WindowCore::~WindowCore() { detach(); }

void WindowCore::attach(std::unique_ptr<Control> control) {
    detach();
    control_ = std::move(control);
    if (!control_) return;
    control_->setHost(this);
    control_->setDirty();
}

// The overlays close first, then the control loses its host, and only then is it destroyed.
// dragging_ is left alone: a drag under way still counts until fileDragEnded, so a new control
// can't start a second one before that.
void WindowCore::detach() {
    menu_.dismiss();
    entry_.cancel();
    if (control_) control_->setHost(nullptr);
    control_.reset();
    keyHandler_ = nullptr;
    hovering_ = false;  // a control attached later has been told nothing
    dragDone_ = nullptr;
}

void WindowCore::openPopupMenu(Control& control, PopupMenu& menu, const Rect& anchor) {
    Control* target = &control;
    menu_.open(menu, anchor, width_, height_, [this, target](PopupMenu* chosen, int index) {
        // The choice is passed on only while target is still the attached control.
        if (target == control_.get()) target->onPopupMenuSelection(chosen, index);
    });
    overlayChanged_ = true;
}

void WindowCore::openWindowMenu(PopupMenu& menu, const Rect& anchor, MenuOverlay::Chosen chosen) {
    menu_.open(menu, anchor, width_, height_, std::move(chosen));
    overlayChanged_ = true;
}

void WindowCore::openTextEntry(Control& control, const Rect& r, const Text& style, const std::string& initial) {
    Control* target = &control;
    entry_.open(r, style, initial, [this, target](const std::string& text) {
        if (target == control_.get()) target->onTextEntryCompletion(text);
    });
    overlayChanged_ = true;
}

void WindowCore::openFallbackEntry(const Dialogs::Request& request, Dialogs::Done done) {
    // A path typed into the window's own entry, when no chooser program is installed.
    std::string initial = request.startFolder;
    // A folder /home/user and a name a.txt give /home/user/a.txt; a folder that already ends in a
    // slash gets no second one.
    if (!initial.empty() && initial.back() != '/') initial += '/';
    initial += request.startName;
    // The middle 60 percent of the width and 28 units high: a width of 500 gives 100 to 400.
    const Rect r{width_ * 0.2f, height_ * 0.5f - 14.0f, width_ * 0.8f, height_ * 0.5f + 14.0f};
    entry_.open(r, kPromptStyle, initial, [done = std::move(done)](const std::string& text) {
        if (done) done(ProcessDialogs::choiceFromOutput(0, text));
    });
    overlayChanged_ = true;
}

bool WindowCore::openUrl(const std::string& url) { return openWebAddress(url); }

void WindowCore::dragFileOut(Control& control, std::shared_ptr<const FileInMaking> file, const Rect& from,
                             DragDone done) {
    buttonHeld_ = false;  // the drag takes the rest of the press
    // One drag at a time: the last one's target may still be reading its file.
    if (!dragging_ && &control == control_.get() && file) {
        dragging_ = true;
        // State and callback are in place before the start, so fileDragEnded finds them even if it
        // is called from within startFileDrag.
        dragDone_ = std::move(done);
        if (startFileDrag(std::move(file), from)) return;
        dragging_ = false;
        // done was moved from above, so it is taken back to report NotStarted. If the drag's end
        // has already been reported, this is empty and nothing is reported twice.
        done = std::exchange(dragDone_, nullptr);
    }
    if (done) done(DragEnd::NotStarted);
}

void WindowCore::fileDragEnded(DragEnd end) {
    dragging_ = false;
    // Taken out before the call, so the callback may start another drag and store its own.
    const DragDone done = std::exchange(dragDone_, nullptr);
    if (done) done(end);
}

void WindowCore::mouseDown(float x, float y, const MouseMod& mod, double seconds) {
    lastX_ = x, lastY_ = y;
    pointerInside_ = true;
    buttonHeld_ = true;
    pressTaken_ = false;
    if (menu_.isOpen()) {
        menu_.mouseDown(x, y);
        pressTaken_ = true;
        // The control has not heard of this position, so it is told at a frame once the overlay
        // has closed.
        pointerStale_ = true;
        overlayChanged_ = true;
        return;
    }
    if (entry_.isOpen()) {
        // The entry takes every press while open: one outside it commits the typed text, and
        // what lies under it is not touched.
        overlayChanged_ = true;
        if (entry_.mouseDown(x, y)) {
            pressTaken_ = true;
            pointerStale_ = true;
            return;
        }
    }
    // A negative time means there is no earlier press to pair with. The distance is tested on each
    // axis by itself, and both presses must be of the same button.
    const bool doubleClick = lastPressSeconds_ >= 0.0 && seconds - lastPressSeconds_ <= kDoubleClickSeconds &&
                             std::abs(x - lastPressX_) <= kDoubleClickDistance &&
                             std::abs(y - lastPressY_) <= kDoubleClickDistance && lastPressRight_ == mod.right;
    // A third press starts counting again.
    lastPressSeconds_ = doubleClick ? -1.0 : seconds;
    lastPressX_ = x, lastPressY_ = y;
    lastPressRight_ = mod.right;
    if (!control_) return;
    hovering_ = true, pointerStale_ = false;  // a press tells the control where the pointer is
    if (doubleClick) control_->onMouseDoubleClick(x, y, mod);
    else control_->onMouseDown(x, y, mod);
}

void WindowCore::mouseUp(float x, float y, const MouseMod& mod) {
    // Read before it is cleared: a release whose press was not seen here, or was taken over by a
    // file drag, does not reach the control.
    const bool held = buttonHeld_;
    buttonHeld_ = false;
    lastX_ = x, lastY_ = y;
    // pressTaken_ covers the press that has just closed its overlay; without it the control would
    // get a release for a press it never saw.
    if (pressTaken_ || menu_.isOpen()) {
        if (menu_.isOpen()) menu_.mouseUp(x, y);
        entry_.mouseUp();
        pressTaken_ = false;
        pointerStale_ = true;
        overlayChanged_ = true;
        return;
    }
    if (!control_ || !held) return;
    hovering_ = true, pointerStale_ = false;
    control_->onMouseUp(x, y, mod);
}

void WindowCore::mouseMove(float x, float y, const MouseMod& mod) {
    // The deltas need the previous position, so they are taken before it is overwritten.
    const float dx = x - lastX_, dy = y - lastY_;
    lastX_ = x, lastY_ = y;
    pointerInside_ = true;
    pointerStale_ = true;  // until the control is told below
    if (menu_.isOpen()) {
        menu_.mouseMove(x, y);
        overlayChanged_ = true;
        return;
    }
    if (pressTaken_) {
        if (entry_.mouseDrag(x, y)) overlayChanged_ = true;
        return;
    }
    if (!control_) return;
    // Both the recorded press and the reported button are needed; otherwise the move counts as
    // hovering.
    const bool drag = buttonHeld_ && (mod.left || mod.right);
    if (!drag && entry_.isOpen()) return;  // an open entry has the pointer: no hover beneath it
    hovering_ = true, pointerStale_ = false;
    if (drag) control_->onMouseDrag(x, y, dx, dy, mod);
    else control_->onMouseOver(x, y, mod);
}

void WindowCore::mouseLeave() {
    pointerInside_ = false;
    // Only a control that was told of the pointer is told that it left.
    if (control_ && hovering_) control_->onMouseOut();
    hovering_ = false;
}

// Records the position without calling the control; needsFrame sees the stale flag, and the frame
// passes the position on.
void WindowCore::pointerMovedUnder(bool inside, float x, float y) {
    pointerInside_ = inside;
    if (!inside) return;
    lastX_ = x, lastY_ = y;
    pointerStale_ = true;
}

// Sends onMouseOut when an overlay or a departure has taken the pointer away, or onMouseOver when
// the control has not heard the latest position. The move carries no buttons or modifiers.
void WindowCore::followPointer() {
    if (!control_) return;
    if (!controlSeesPointer()) {
        if (hovering_) control_->onMouseOut();
        hovering_ = false;
        return;
    }
    if (hovering_ && !pointerStale_) return;
    hovering_ = true, pointerStale_ = false;
    control_->onMouseOver(lastX_, lastY_, MouseMod{});
}

void WindowCore::wheel(float x, float y, const MouseMod& mod, float notches) {
    lastX_ = x, lastY_ = y;
    pointerInside_ = true;
    if (menu_.isOpen()) {
        menu_.wheel(x, y, notches);
        pointerStale_ = true;
        overlayChanged_ = true;
        return;
    }
    if (!control_) return;
    hovering_ = true, pointerStale_ = false;
    control_->onMouseWheel(x, y, mod, notches);
}

bool WindowCore::key(const KeyPress& key, bool keyUp) {
    // Releases are swallowed along with presses, so neither the accelerators nor the key handler
    // sees them while an overlay is open.
    if (menu_.isOpen() || entry_.isOpen()) {
        if (!keyUp) {
            if (menu_.isOpen()) menu_.key(key.vk);
            else entry_.key(key);
        }
        overlayChanged_ = true;
        return true;
    }
    if (accelerators_ && accelerators_(key, keyUp)) return true;
    return keyHandler_ && control_ ? keyHandler_(key, keyUp) : false;
}

void WindowCore::drop(const std::vector<std::string>& paths) {
    if (!control_ || paths.empty()) return;
    if (paths.size() == 1) control_->onDrop(paths.front());
    else control_->onDropMultiple(paths);
}

// Paste brings no time of its own, so the notice counts from now_, set by the latest idle.
void WindowCore::paste(const std::string& text) {
    overlayChanged_ = true;
    if (entry_.paste(text))
        showNotice("The pasted text was cut: an entry holds " + std::to_string(TextEntryOverlay::kMaxBytes) +
                       " bytes at most.",
                   now_);
}

void WindowCore::showNotice(std::string text, double seconds) {
    notice_ = std::move(text);
    noticeUntil_ = seconds + kNoticeSeconds;
    overlayChanged_ = true;
}

bool WindowCore::needsFrame() const {
    if (overlayChanged_) return true;
    if (!control_) return false;
    const bool sees = controlSeesPointer();
    // True in just the cases where followPointer would call the control; the two conditions have
    // to be changed together.
    return control_->isDirty() || hovering_ != sees || (sees && pointerStale_);
}

void WindowCore::drawFrame(Graphics& g, double seconds) {
    // Cleared first, so a change made while drawing asks for another frame.
    overlayChanged_ = false;
    // The frame shows the hover of where the pointer is now, and none under a menu or an entry.
    followPointer();
    if (control_) {
        // Comes after followPointer, so this frame covers what the hover changed, and before draw,
        // so a control that marks itself dirty while drawing is drawn again.
        control_->clearDirty();
        control_->draw(g);
    }
    // Later drawing lies on top: the entry over the control, the menu over the entry, the notice
    // over both.
    entry_.draw(g);
    menu_.draw(g);
    if (!notice_.empty() && seconds < noticeUntil_) {
        const Rect bar{8.0f, height_ - 40.0f, width_ - 8.0f, height_ - 8.0f};
        g.fillRoundRect(Color::rgb(0x2e2e36), bar, 6.0f);
        g.text(kNoticeStyle, notice_, bar);
    }
}

void WindowCore::idle(double seconds) {
    now_ = seconds;
    dialogs_->poll();
    // drawFrame only stops showing an expired notice; clearing it here asks for the frame that
    // removes it from the screen.
    if (!notice_.empty() && seconds >= noticeUntil_) {
        notice_.clear();
        overlayChanged_ = true;
    }
}

}  // namespace platform
