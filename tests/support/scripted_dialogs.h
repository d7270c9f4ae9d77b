// Choosers for tests: every request is recorded, and the test answers the open one with a path
// or a cancel. The answer runs at the next poll, as a real chooser's would on the next idle.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/gfx/dialogs.h"

namespace kmtest {

class ScriptedDialogs : public platform::Dialogs {
public:
    bool choose(const Request& request, Done done) override;
    void poll() override;
    bool busy() const override { return open_.has_value() || answered_.has_value(); }

    // The open request; null when none.
    const Request* open() const { return open_ ? &open_->request : nullptr; }
    // Answers the open request with `path` (its file name is the last component); an empty path
    // is a cancel. False when none is open.
    bool answer(const std::string& path);
    // Answers with a choice as given (a chooser may report a file name without a path).
    bool answerWith(const platform::FileChoice& choice);
    bool cancel() { return answer(""); }
    // Every request made, refused ones included, in order.
    std::vector<Request> requests;
    int refused = 0;
    // As when no chooser program can start: every request is refused.
    bool failsToOpen = false;

private:
    struct Open {
        Request request;
        Done done;
    };
    std::optional<Open> open_;
    std::optional<std::pair<Done, platform::FileChoice>> answered_;
};

}  // namespace kmtest
