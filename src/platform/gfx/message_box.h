// A message box's content as a control: lines of text and an OK button, or Yes and No. It answers
// by mouse (a click on a button), Enter (OK or Yes) and Escape (OK, or No). The window shows it
// in a small window of its own (X11Window::messageBox). The text keeps its line breaks and is
// wrapped to the box's width: at blanks, else after a '/' (paths), else between two characters.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gfx/control.h"
#include "platform/gfx/fonts.h"

namespace platform {

class MessageBoxView : public Control {
public:
    enum class Buttons { Ok, YesNo };
    enum class Answer { None, Ok, Yes, No };
    using Measure = std::function<float(const Text& style, std::string_view text)>;
    static constexpr float kWidth = 460.0f;
    // The width the text's lines are wrapped to, and the style they are drawn in.
    static constexpr float kTextWidth = kWidth - 40.0f;
    static const Text& lineStyle();

    // `measure` measures as the box will be drawn: the real faces unless a test says otherwise.
    MessageBoxView(const std::string& text, Buttons buttons, const Measure& measure = fontMeasurer());

    // The box's height for its text.
    float height() const;
    Answer answer() const { return answer_; }
    // The key handler its window installs.
    bool key(const KeyPress& key, bool keyUp);
    // The buttons' rectangles, left to right.
    std::vector<Rect> buttonRects() const;
    // The text as drawn, a line each.
    const std::vector<std::string>& lines() const { return lines_; }

    void draw(Graphics& g) override;
    void onMouseDown(float x, float y, const MouseMod& mod) override;
    void onMouseUp(float x, float y, const MouseMod& mod) override;

private:
    int buttonAt(float x, float y) const;
    Answer answerOf(int button) const;

    std::vector<std::string> lines_;
    Buttons buttons_;
    Answer answer_ = Answer::None;
    int pressed_ = -1;
};

}  // namespace platform
