// The one-line text entry the layer draws over a rectangle of the editor. Enter, or a press
// outside it, completes it and reports the text (that press goes no further); Escape cancels,
// reporting nothing. Ctrl+V pastes the first line of the clipboard, which the window fetches when
// asked; the entry is the clipboard's only user. It holds at most kMaxBytes.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "platform/gfx/geometry.h"
#include "platform/gfx/graphics.h"
#include "platform/gfx/text.h"

namespace platform {

class TextEntryOverlay {
public:
    using Measure = std::function<float(const Text& style, std::string_view text)>;
    using Done = std::function<void(const std::string& text)>;
    static constexpr std::size_t kMaxBytes = 4096;

    TextEntryOverlay(Measure measure, std::function<void()> requestPaste);

    // Opens over `r` with `initial` selected whole; an entry already open is cancelled.
    void open(const Rect& r, const Text& style, const std::string& initial, Done done);
    void cancel();
    bool isOpen() const { return open_; }
    const std::string& text() const { return text_; }
    const Rect& rect() const { return rect_; }

    // True when the entry took the event: while open, every press (one outside completes it).
    bool mouseDown(float x, float y);
    bool mouseDrag(float x, float y);
    bool mouseUp();
    // Every key is taken while open.
    bool key(const KeyPress& key);
    // The clipboard's text, after requestPaste: its first line replaces the selection, cut by whole
    // characters to what the entry still holds. True when it was cut.
    bool paste(std::string_view clipboard);

    void draw(Graphics& g);

private:
    bool insert(std::string_view text);
    void erase(bool forward);
    void complete();
    std::size_t offsetAt(float x) const;
    float textX(std::size_t offset) const;
    bool hasSelection() const { return anchor_ != caret_; }

    Measure measure_;
    std::function<void()> requestPaste_;
    bool open_ = false;
    Rect rect_;
    Text style_;
    std::string text_;
    std::size_t caret_ = 0;
    std::size_t anchor_ = 0;  // the other end of the selection
    float scrollX_ = 0.0f;
    bool selecting_ = false;
    Done done_;
};

}  // namespace platform
