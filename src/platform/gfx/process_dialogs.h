// The real choosers: zenity, else kdialog, started from an argument vector (never a shell) on a
// background process, so the user-interface thread keeps drawing while a chooser is open. The
// choice is handed to the completion by poll() on the user-interface thread. Without either
// program a fallback (the window's own text entry for a path) is asked, when one is set.
#pragma once

#include <memory>
#include <optional>

#include "platform/gfx/dialogs.h"
#include "platform/os/background_program.h"

namespace platform {

class ProcessDialogs : public Dialogs {
public:
    using Fallback = std::function<bool(const Request& request, Done done)>;

    ProcessDialogs() = default;
    bool choose(const Request& request, Done done) override;
    void poll() override;
    bool busy() const override { return program_.running() || open_.has_value(); }

    void setFallback(Fallback fallback) { fallback_ = std::move(fallback); }

    // The argument vectors of the two programs for a request (what is run).
    static std::vector<std::string> zenityArguments(const Request& request);
    static std::vector<std::string> kdialogArguments(const Request& request);
    // A program's output as a choice: the first line; empty when cancelled or empty.
    static FileChoice choiceFromOutput(int exitCode, const std::string& output);

private:
    BackgroundProgram program_;
    std::optional<Done> open_;
    Fallback fallback_;
};

// The full path of `name` on PATH, empty when it is not there or not executable.
std::string findOnPath(const std::string& name);

}  // namespace platform
