// A clipboard owner as a toolkit's program is one, for the window's paste: it owns CLIPBOARD with
// a window of its own and answers a request with its text as UTF8_STRING in one property, or as
// GTK sends a large text: in steps (INCR), first the size, then parts of `step` bytes, each
// written once the requestor deleted the one before, and an empty part last. Or it answers with
// a type that is no text. It runs on the test's own thread: serve() handles what has arrived,
// between rounds of the window's events. Xlib stays inside the source file.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace kmtest {

class ClipboardOwner {
public:
    enum class Answer { Whole, InSteps, NotText };

    ClipboardOwner(std::string text, Answer answer, std::size_t step = 65536);
    ~ClipboardOwner();
    ClipboardOwner(const ClipboardOwner&) = delete;
    ClipboardOwner& operator=(const ClipboardOwner&) = delete;

    // Answers what the X server has brought since the last call.
    void serve();
    // The answer is all given: sent whole, or its empty last part written.
    bool finished() const { return finished_; }
    // The parts written so far, the empty last one included.
    int parts() const { return parts_; }

private:
    struct X;
    void writeNextPart();

    std::string text_;
    Answer answer_;
    std::size_t step_;
    std::unique_ptr<X> x_;
    std::size_t sent_ = 0;
    int parts_ = 0;
    bool finished_ = false;
};

}  // namespace kmtest
