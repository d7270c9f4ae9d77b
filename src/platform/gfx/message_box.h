// A message box's content as a control: lines of text and an OK button, or Yes and No. It answers
// by mouse (a click on a button), Enter (OK or Yes) and Escape (OK, or No). The window shows it
// in a small window of its own (X11Window::messageBox).
#pragma once

#include <string>
#include <vector>

#include "platform/gfx/control.h"

namespace platform {

class MessageBoxView : public Control {
public:
    enum class Buttons { Ok, YesNo };
    enum class Answer { None, Ok, Yes, No };
    static constexpr float kWidth = 460.0f;

    MessageBoxView(std::string text, Buttons buttons);

    // The box's height for its text.
    float height() const;
    Answer answer() const { return answer_; }
    // The key handler its window installs.
    bool key(const KeyPress& key, bool keyUp);
    // The buttons' rectangles, left to right.
    std::vector<Rect> buttonRects() const;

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
