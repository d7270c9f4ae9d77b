/*
 * Holds one chooser request at a time: choose() opens it, an answer sets its callback aside, and
 * poll() delivers it.
 */
#include "support/scripted_dialogs.h"

namespace kmtest {

bool ScriptedDialogs::choose(const Request& request, Done done) {
    requests.push_back(request);
    // An answer not yet polled still counts as busy.
    if (busy() || failsToOpen) {
        ++refused;
        return false;
    }
    open_ = Open{request, std::move(done)};
    return true;
}

bool ScriptedDialogs::answer(const std::string& path) {
    platform::FileChoice choice;
    choice.path = path;
    const std::size_t slash = path.find_last_of('/');
    choice.fileName = slash == std::string::npos ? path : path.substr(slash + 1);
    return answerWith(choice);
}

bool ScriptedDialogs::answerWith(const platform::FileChoice& choice) {
    if (!open_) return false;
    answered_.emplace(std::move(open_->done), choice);
    open_.reset();
    return true;
}

void ScriptedDialogs::poll() {
    if (!answered_) return;
    auto [done, choice] = std::move(*answered_);
    // Cleared before the callback runs, so the callback can open another request.
    answered_.reset();
    if (done) done(choice);
}

}  // namespace kmtest
