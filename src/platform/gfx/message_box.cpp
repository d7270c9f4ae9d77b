#include "platform/gfx/message_box.h"

#include <algorithm>

namespace platform {

namespace {

constexpr float kLineHeight = 20.0f;
constexpr float kTextTop = 20.0f;
constexpr float kButtonWidth = 96.0f;
constexpr float kButtonHeight = 30.0f;
const Text kLineStyle("", 13.0f, Color::rgb(0xededef), Align::Near, VAlign::Middle);
const Text kButtonStyle("", 13.0f, Color::rgb(0xededef), Align::Center, VAlign::Middle);

}  // namespace

MessageBoxView::MessageBoxView(std::string text, Buttons buttons)
    : Control(Rect(0.0f, 0.0f, kWidth, 0.0f)), buttons_(buttons) {
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        lines_.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    setBounds({0.0f, 0.0f, kWidth, height()});
}

float MessageBoxView::height() const {
    return kTextTop + kLineHeight * float(lines_.size()) + 24.0f + kButtonHeight + 16.0f;
}

std::vector<Rect> MessageBoxView::buttonRects() const {
    const float bottom = height() - 16.0f, top = bottom - kButtonHeight;
    const float right = kWidth - 16.0f;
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
    if (pressed_ >= 0 && buttonAt(x, y) == pressed_) answer_ = answerOf(pressed_);
    pressed_ = -1;
    setDirty();
}

void MessageBoxView::draw(Graphics& g) {
    g.fillRect(Color::rgb(0x1a1a1f), {0.0f, 0.0f, kWidth, height()});
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        const float top = kTextTop + kLineHeight * float(i);
        g.text(kLineStyle, lines_[i], {20.0f, top, kWidth - 20.0f, top + kLineHeight});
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
