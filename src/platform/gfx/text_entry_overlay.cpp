/*
 * Edits one line of UTF-8 text, with the selection held as two byte offsets, anchor_ and caret_,
 * which are equal when nothing is selected. Typing and pasting go through insert, deleting through
 * erase, and both leave the offsets together on a character boundary. textX and offsetAt translate
 * between offsets and x positions, with scrollX_ taken into account. draw settles the scroll
 * before it paints.
 */
#include "platform/gfx/text_entry_overlay.h"

#include <algorithm>
#include <cmath>

#include "platform/gfx/utf8.h"

namespace platform {

namespace {

constexpr float kInnerPad = 4.0f;

// The text of one line: up to the first line break, control characters left out.
std::string oneLine(std::string_view text) {
    std::string line;
    for (char c : text) {
        if (c == '\n' || c == '\r') break;
        // The cast keeps bytes from 0x80 up, which a signed char would make negative and so drop
        // from multi-byte characters.
        if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) line += c;
    }
    return replaceInvalidUtf8(line);
}

}  // namespace

TextEntryOverlay::TextEntryOverlay(Measure measure, std::function<void()> requestPaste)
    : measure_(std::move(measure)), requestPaste_(std::move(requestPaste)) {}

// The callback of an entry still open is overwritten without being called. With the anchor at 0
// and the caret at the end, the first typed character replaces the whole initial text.
void TextEntryOverlay::open(const Rect& r, const Text& style, const std::string& initial, Done done) {
    open_ = true;
    rect_ = r;
    style_ = style;
    text_ = oneLine(initial);
    anchor_ = 0;
    caret_ = text_.size();
    scrollX_ = 0.0f;
    selecting_ = false;
    done_ = std::move(done);
}

void TextEntryOverlay::cancel() {
    open_ = false;
    selecting_ = false;
    done_ = nullptr;
}

void TextEntryOverlay::complete() {
    // Callback and text are taken out before cancel clears the state, and the callback runs last,
    // so it may open a new entry without having it closed again.
    Done done = std::move(done_);
    const std::string text = text_;
    cancel();
    if (done) done(text);
}

float TextEntryOverlay::textX(std::size_t offset) const {
    const float width = measure_ ? measure_(style_, std::string_view(text_).substr(0, offset)) : 0.0f;
    // With rect_.left 100, a prefix 30 wide and a scroll of 10, the result is 100 + 4 + 30 - 10 =
    // 124.
    return rect_.left + kInnerPad + width - scrollX_;
}

std::size_t TextEntryOverlay::offsetAt(float x) const {
    std::size_t best = 0;
    float bestDistance = 1e30f;
    // Tries every character boundary, the end of the text included, and measures the prefix for
    // each. On a tie the earlier offset wins.
    for (std::size_t i = 0;; i = nextUtf8Boundary(text_, i)) {
        const float distance = std::abs(textX(i) - x);
        if (distance < bestDistance) bestDistance = distance, best = i;
        if (i >= text_.size()) break;
    }
    return best;
}

bool TextEntryOverlay::mouseDown(float x, float y) {
    if (!open_) return false;
    if (!rect_.contains(x, y)) {
        // A press away keeps what was typed, as Enter does, and does nothing else.
        complete();
        return true;
    }
    caret_ = anchor_ = offsetAt(x);
    selecting_ = true;
    return true;
}

bool TextEntryOverlay::mouseDrag(float x, float) {
    if (!open_ || !selecting_) return false;
    // Only the caret follows the pointer; the anchor stays where the press put it.
    caret_ = offsetAt(x);
    return true;
}

bool TextEntryOverlay::mouseUp() {
    if (!open_ || !selecting_) return false;
    selecting_ = false;
    return true;
}

bool TextEntryOverlay::insert(std::string_view text) {
    // The selection goes first, so the bytes it held count as room for the new text.
    if (hasSelection()) erase(false);
    const std::string valid = oneLine(text);
    // What does not fit is left out by whole characters.
    const std::size_t room = kMaxBytes - std::min(text_.size(), kMaxBytes);
    std::size_t end = 0;
    while (end < valid.size() && nextUtf8Boundary(valid, end) <= room) end = nextUtf8Boundary(valid, end);
    text_.insert(caret_, valid, 0, end);
    caret_ += end;
    anchor_ = caret_;
    return end < valid.size();
}

void TextEntryOverlay::erase(bool forward) {
    std::size_t from = std::min(anchor_, caret_), to = std::max(anchor_, caret_);
    // Without a selection the range grows by one character to the side asked for. At either end of
    // the text the boundary does not move, and nothing is erased.
    if (from == to) {
        if (forward) to = nextUtf8Boundary(text_, caret_);
        else from = previousUtf8Boundary(text_, caret_);
    }
    text_.erase(from, to - from);
    caret_ = anchor_ = from;
}

bool TextEntryOverlay::key(const KeyPress& key) {
    if (!open_) return false;
    const bool extend = key.shift;
    auto moveTo = [&](std::size_t offset) {
        caret_ = offset;
        // Without Shift the anchor joins the caret, which drops the selection.
        if (!extend) anchor_ = caret_;
    };
    switch (key.vk) {
    case vk::kReturn: complete(); return true;
    case vk::kEscape: cancel(); return true;
    case vk::kBack: erase(false); return true;
    case vk::kDelete: erase(true); return true;
    case vk::kLeft:
        // A plain Left with a selection goes to its start instead of moving by a character; Right
        // likewise goes to its end.
        moveTo(hasSelection() && !extend ? std::min(anchor_, caret_) : previousUtf8Boundary(text_, caret_));
        return true;
    case vk::kRight:
        moveTo(hasSelection() && !extend ? std::max(anchor_, caret_) : nextUtf8Boundary(text_, caret_));
        return true;
    case vk::kHome: moveTo(0); return true;
    case vk::kEnd: moveTo(text_.size()); return true;
    default: break;
    }
    if (key.ctrl && !key.alt) {
        if (key.vk == vk::kV && requestPaste_) requestPaste_();
        if (key.vk == vk::kA) anchor_ = 0, caret_ = text_.size();
        // Other Ctrl combinations are swallowed here, so their characters are not typed.
        return true;
    }
    if (!key.alt && key.utf8[0] != '\0') insert(key.utf8);
    return true;
}

// A paste that arrives after the entry has closed changes nothing and reports no cut.
bool TextEntryOverlay::paste(std::string_view clipboard) { return open_ && insert(clipboard); }

void TextEntryOverlay::draw(Graphics& g) {
    if (!open_) return;
    // Keep the caret in view.
    const float inner = rect_.width() - 2.0f * kInnerPad;
    // Adding the scroll back gives the caret's distance from the start of the text. With inner
    // 100, a caret at 130 sets the scroll to 30; moving it to 20 then sets the scroll to 20.
    const float caretX = textX(caret_) + scrollX_ - rect_.left - kInnerPad;
    if (caretX - scrollX_ > inner) scrollX_ = caretX - inner;
    if (caretX < scrollX_) scrollX_ = caretX;

    g.fillRect(style_.entryBackground, rect_);
    g.pushClip(rect_);
    const float left = textX(0);
    if (hasSelection()) {
        const float a = textX(std::min(anchor_, caret_)), b = textX(std::max(anchor_, caret_));
        g.fillRect(style_.entryText.withAlpha(60), {a, rect_.top + 3.0f, b, rect_.bottom - 3.0f});
    }
    Text style = style_;
    style.color = style_.entryText;
    style.align = Align::Near;
    // The box is widened to hold the whole text when that exceeds the entry; the clip cuts off
    // what lies outside.
    g.text(style, text_, {left, rect_.top, left + std::max(inner, measure_ ? measure_(style, text_) : 0.0f) + 1.0f,
                          rect_.bottom});
    const float x = textX(caret_);
    g.line(style_.entryText, x, rect_.top + 3.0f, x, rect_.bottom - 3.0f, 1.0f);
    g.popClip();
}

}  // namespace platform
