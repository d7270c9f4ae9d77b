/*
 * Wraps the text into lines once, at construction; the number of lines then gives the height and
 * the place of the buttons. A button is known by its index in buttonRects(), and hit testing,
 * drawing and answerOf() rely on that one order. Keys and mouse set answer_, which starts as None
 * and is there for the owner to read; nothing here closes a window.
 */
#include "platform/gfx/message_box.h"

#include <algorithm>

#include "platform/gfx/utf8.h"

namespace platform {

namespace {

constexpr float kLineHeight = 20.0f;
constexpr float kTextTop = 20.0f;
constexpr float kTextLeft = 20.0f;
constexpr float kButtonWidth = 96.0f;
constexpr float kButtonHeight = 30.0f;
const Text kButtonStyle("", 13.0f, Color::rgb(0xededef), Align::Center, VAlign::Middle);

// The end of the first line of `text` (one paragraph, too wide for `width` as a whole) and where
// the next line starts: after the last blank that lets the line fit, else after the last '/'
// (a path), else after the last whole character that fits (at least one, so a line is never
// empty).
std::pair<std::size_t, std::size_t> firstLineOf(std::string_view text, float width,
                                                const MessageBoxView::Measure& measure) {
    const Text& style = MessageBoxView::lineStyle();
    // The character ends; the most of them that fit are found by halving (the whole is too wide).
    std::vector<std::size_t> ends;
    for (std::size_t i = 0; i < text.size();) ends.push_back(i = nextUtf8Boundary(text, i));
    // The prefix ending at `fitting` fits and the one ending at `tooWide` does not. -1 stands for
    // the empty prefix; the last end starts as too wide because the caller has measured the whole.
    std::ptrdiff_t fitting = -1, tooWide = std::ptrdiff_t(ends.size()) - 1;
    while (tooWide - fitting > 1) {
        const std::ptrdiff_t middle = (fitting + tooWide) / 2;
        if (measure(style, text.substr(0, ends[std::size_t(middle)])) <= width) fitting = middle;
        else tooWide = middle;
    }
    // Not even one character fits, so it is taken anyway: otherwise the text would never shrink
    // and the constructor's loop would not end.
    if (fitting < 0) return {ends[0], ends[0]};
    const std::size_t fits = ends[std::size_t(fitting)];
    // A blank right after the part that fits ends the line there too.
    const std::size_t blank = text.substr(0, fits + 1).find_last_of(' ');
    // The blank itself is dropped: for "ab cd" with "ab" fitting, blank is 2, the line is "ab" and
    // the next starts at 3. A blank at 0 is passed over, as it would give an empty line.
    if (blank != std::string_view::npos && blank > 0) return {blank, blank + 1};
    // A '/' stays on the line it ends, so unlike a blank it must lie within the part that fits.
    const std::size_t slash = text.substr(0, fits).find_last_of('/');
    if (slash != std::string_view::npos && slash > 0) return {slash + 1, slash + 1};
    return {fits, fits};
}

}  // namespace

const Text& MessageBoxView::lineStyle() {
    static const Text style("", 13.0f, Color::rgb(0xededef), Align::Near, VAlign::Middle);
    return style;
}

MessageBoxView::MessageBoxView(const std::string& text, Buttons buttons, const Measure& measure)
    : Control(Rect(0.0f, 0.0f, kWidth, 0.0f)), buttons_(buttons) {
    std::size_t start = 0;
    // With `<=` an empty text, or the part after a final line break, still gives a line.
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        std::string_view rest = std::string_view(text).substr(start, end - start);
        // An empty paragraph is an empty line.
        do {
            if (measure(lineStyle(), rest) <= kTextWidth) {
                lines_.emplace_back(rest);
                break;
            }
            const auto [lineEnd, next] = firstLineOf(rest, kTextWidth, measure);
            lines_.emplace_back(rest.substr(0, lineEnd));
            rest.remove_prefix(next);
        } while (!rest.empty());
        start = end + 1;
    }
    // Only now is the number of lines known, on which height() depends; the base was built with
    // height 0.
    setBounds({0.0f, 0.0f, kWidth, height()});
}

float MessageBoxView::height() const {
    // One line gives 20 + 20 + 24 + 30 + 16 = 110; each further line adds 20.
    return kTextTop + kLineHeight * float(lines_.size()) + 24.0f + kButtonHeight + 16.0f;
}

std::vector<Rect> MessageBoxView::buttonRects() const {
    const float bottom = height() - 16.0f, top = bottom - kButtonHeight;
    const float right = kWidth - 16.0f;
    // With right at 444, OK spans 348 to 444; of two buttons, No takes that place and Yes spans
    // 242 to 338.
    if (buttons_ == Buttons::Ok) return {{right - kButtonWidth, top, right, bottom}};
    return {{right - 2.0f * kButtonWidth - 10.0f, top, right - kButtonWidth - 10.0f, bottom},
            {right - kButtonWidth, top, right, bottom}};
}

MessageBoxView::Answer MessageBoxView::answerOf(int button) const {
    if (buttons_ == Buttons::Ok) return Answer::Ok;
    return button == 0 ? Answer::Yes : Answer::No;
}

int MessageBoxView::buttonAt(float x, float y) const {
    const std::vector<Rect> rects = buttonRects();
    for (std::size_t i = 0; i < rects.size(); ++i)
        if (rects[i].contains(x, y)) return int(i);
    return -1;
}

bool MessageBoxView::key(const KeyPress& key, bool keyUp) {
    // Once there is an answer, no further key can change it.
    if (keyUp || answer_ != Answer::None) return false;
    if (key.vk == vk::kReturn || key.vk == vk::kSpace) answer_ = answerOf(0);
    else if (key.vk == vk::kEscape) answer_ = answerOf(buttons_ == Buttons::Ok ? 0 : 1);
    else return false;
    setDirty();
    return true;
}

void MessageBoxView::onMouseDown(float x, float y, const MouseMod&) {
    pressed_ = buttonAt(x, y);
    setDirty();
}

void MessageBoxView::onMouseUp(float x, float y, const MouseMod&) {
    // A press counts only when released over the same button; dragging off it cancels.
    if (pressed_ >= 0 && buttonAt(x, y) == pressed_) answer_ = answerOf(pressed_);
    pressed_ = -1;
    setDirty();
}

void MessageBoxView::draw(Graphics& g) {
    g.fillRect(Color::rgb(0x1a1a1f), {0.0f, 0.0f, kWidth, height()});
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        const float top = kTextTop + kLineHeight * float(i);
        g.text(lineStyle(), lines_[i], {kTextLeft, top, kTextLeft + kTextWidth, top + kLineHeight});
    }
    const std::vector<Rect> rects = buttonRects();
    static const char* const kOk[] = {"OK"};
    static const char* const kYesNo[] = {"Yes", "No"};
    for (std::size_t i = 0; i < rects.size(); ++i) {
        const bool first = i == 0;
        g.fillRoundRect(first ? Color::rgb(0xe10600) : Color::rgb(0x26262c), rects[i], 6.0f);
        if (pressed_ == int(i)) g.strokeRoundRect(Color::rgb(0xededef), rects[i].inset(0.5f), 6.0f, 1.0f);
        g.text(kButtonStyle, buttons_ == Buttons::Ok ? kOk[0] : kYesNo[i], rects[i]);
    }
}

}  // namespace platform
